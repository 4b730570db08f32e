#include "platform/db/field_text.h"

#include <string>

#include "platform/text/code_page_1254.h"
#include "platform/text/date_text.h"
#include "platform/text/number_text.h"

namespace platform {

bool ParseFloatText(std::string_view text, const FormatSettings& settings, double& value) {
  if (settings.DecimalSeparator == '.') return TryStrToFloat(text, value);
  // The number parser reads "." only: the settings' separator stands in for it, and a "."
  // of its own is not a decimal point here.
  if (text.find('.') != std::string_view::npos) return false;
  std::string copy(text);
  for (char& c : copy)
    if (c == settings.DecimalSeparator) c = '.';
  return TryStrToFloat(copy, value);
}

// Date and time text is parsed in the engine's code page, where the settings' month and day
// names are.
bool ParseDateText(std::string_view text, const FormatSettings& settings, int32_t& dayNumber) {
  return TryStrToDate(Utf8ToCp1254(text), settings, dayNumber);
}

bool ParseTimeText(std::string_view text, const FormatSettings& settings, int32_t& ms) {
  return TryStrToTime(Utf8ToCp1254(text), settings, ms);
}

bool ParseDateTimeText(std::string_view text, const FormatSettings& settings, int32_t& dayNumber, int32_t& ms) {
  return TryStrToDateTime(Utf8ToCp1254(text), settings, dayNumber, ms);
}

}  // namespace platform
