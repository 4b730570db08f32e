// Collecting the shell's input into requests: SQL text is gathered line by line until it
// ends a statement, a ";" outside quotes and comments, as the shell's users type it.
#pragma once

#include <string_view>

namespace korvel::shell {

// Whether `text` ends with a complete statement: its last token outside '...' and "..."
// strings, [...] and `...` names, "--" line comments and "/* */" comments is ";".
bool EndsStatement(std::string_view text);

}  // namespace korvel::shell
