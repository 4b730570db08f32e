/*
 * Converts the two-byte native flag to and from bool, text and variants. All text goes through
 * ValueText, which splits DisplayValues at its first semicolon or, when DisplayValues is empty,
 * takes the format settings' true and false strings converted from code page 1254 to UTF-8.
 */
#include "platform/db/boolean_field.h"

#include <cstring>

#include "platform/db/db_errors.h"
#include "platform/db/names.h"
#include "platform/text/code_page_1254.h"

namespace platform {

TBooleanField::TBooleanField(TComponent* owner) : TField(owner, ftBoolean) {}

std::string TBooleanField::ValueText(bool value) const {
  if (displayValues_.empty()) return Cp1254ToUtf8(value ? Format().TrueBoolStr : Format().FalseBoolStr);
  const size_t separator = displayValues_.find(';');
  // Without a semicolon the whole of DisplayValues is the true text and the false text is empty.
  if (separator == std::string::npos) return value ? displayValues_ : std::string();
  return value ? displayValues_.substr(0, separator) : displayValues_.substr(separator + 1);
}

bool TBooleanField::GetAsBoolean() const {
  uint8_t* buffer = ValueBuffer();
  if (!GetData(buffer)) return false;
  uint16_t flag = 0;
  std::memcpy(&flag, buffer, sizeof flag);
  return flag != 0;
}

void TBooleanField::SetAsBooleanValue(bool value) {
  const uint16_t flag = value ? 0xFFFF : 0;
  uint8_t* buffer = ValueBuffer();
  std::memcpy(buffer, &flag, sizeof flag);
  SetData(buffer);
}

std::string TBooleanField::GetAsString() const { return IsNull() ? std::string() : ValueText(AsBoolean()); }

void TBooleanField::SetAsStringValue(std::string_view text) {
  if (text.empty()) {
    Clear();
    return;
  }
  // A candidate matches when the text is no longer than it and equals its first text.size()
  // characters without regard to letter case. True is tried first, so with "Yes;Yeah" the text
  // "ye" gives true. An empty candidate can never match, because empty text was already handled.
  for (bool value : {true, false}) {
    const std::string candidate = ValueText(value);
    if (text.size() <= candidate.size() && SameName(text, std::string_view(candidate).substr(0, text.size()))) {
      SetAsBoolean(value);
      return;
    }
  }
  throw EConvertError(korvel::DelphiFormat(texts::kInvalidBoolValue, {text, DisplayName()}));
}

void TBooleanField::SetVariantValue(const Variant& value) {
  // Any integer variant counts: zero is false and every other value is true.
  if (value.IsInteger()) {
    SetAsBoolean(value.IntegerValue() != 0);
  } else {
    TField::SetVariantValue(value);
  }
}

}  // namespace platform
