// Text conversions shared by the field classes: numbers and dates parsed from a program's
// UTF-8 text with the dataset's settings. Each answers false for text that does not parse.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/text/format_settings.h"

namespace platform {

// Digits with the settings' decimal separator (or "." when that is the separator), an
// optional sign and exponent; blanks around it allowed.
bool ParseFloatText(std::string_view text, const FormatSettings& settings, double& value);
bool ParseDateText(std::string_view text, const FormatSettings& settings, int32_t& dayNumber);
bool ParseTimeText(std::string_view text, const FormatSettings& settings, int32_t& ms);
bool ParseDateTimeText(std::string_view text, const FormatSettings& settings, int32_t& dayNumber, int32_t& ms);

}  // namespace platform
