/*
 * Maps each Variant type code to one text routine and brings every result into UTF-8, converting
 * code page 1254 texts (stored strings, date text, boolean texts) on the way out.
 */
#include "platform/db/variant_text.h"

#include "platform/text/code_page_1254.h"
#include "platform/text/date_text.h"
#include "platform/text/number_text.h"
#include "platform/text/unicode_text.h"

namespace platform {

std::string VarToStr(const Variant& value, const FormatSettings& settings) {
  // Checked before the switch so that all integer widths and varError share the one decimal path.
  if (value.IsInteger() || value.VarType() == varError) return IntToStr(value.IntegerValue());
  switch (value.VarType()) {
    case varEmpty:
    case varNull: return std::string();
    case varSingle:
    case varDouble: return FloatToStr(value.FloatValue(), settings);
    case varCurrency: return CurrToStr(value.CurrencyValue(), settings);
    case varDate: {
      int32_t day = 0;
      int32_t ms = 0;
      // A date value that DateTimeToParts cannot split into day and milliseconds is written as its
      // plain number instead.
      if (!DateTimeToParts(value.FloatValue(), day, ms)) return FloatToStr(value.FloatValue(), settings);
      return Cp1254ToUtf8(DateTimeToStr(day, ms, settings));
    }
    case varBoolean: return Cp1254ToUtf8(value.BooleanValue() ? settings.TrueBoolStr : settings.FalseBoolStr);
    case varOleStr: return Utf16ToUtf8(value.OleStrValue());
    case varString: return Cp1254ToUtf8(value.StringValue());
    default: return std::string();
  }
}

}  // namespace platform
