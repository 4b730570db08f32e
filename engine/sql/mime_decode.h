// Base64 as MIME uses it: the bytes that a text of the 64 letters encodes. Line breaks and
// every other character outside the alphabet are ignored, as MIME asks of decoders; "="
// ends the data. A final group of one letter carries no whole byte and adds nothing.
#pragma once

#include <string>
#include <string_view>

namespace korvel {

std::string MimeDecode(std::string_view text);

}  // namespace korvel
