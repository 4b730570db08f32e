// The boundary between the framework's UTF-8 text and the engine's code page 1254 text.
// String fields and string parameters hold 1254 bytes; what a program stores in them is
// converted exactly, and a character the code page cannot hold is refused with an error
// that names the field or parameter, the character and its code point, instead of being
// replaced by a question mark.
#pragma once

#include <string>
#include <string_view>

namespace platform {

class TComponent;

// `kind` is "Field" or "Parameter"; `component` (may be null) prefixes the error.
std::string ToEngineText(std::string_view utf8, std::string_view kind, std::string_view name,
                         const TComponent* component);

}  // namespace platform
