/*
 * Implements the text fields declared in string_fields.h over the field's value buffer.
 * TStringField stores code page 1254 bytes zero-padded to DataSize, converts to and from UTF-8 at
 * AsString, and parses numbers, dates and booleans out of that text. TWideStringField stores
 * UTF-16 code units the same way. Both fields store empty text as NULL through Clear, and both
 * truncate to Size.
 */
#include "platform/db/string_fields.h"

#include <cstring>

#include "platform/db/data_set.h"
#include "platform/db/db_errors.h"
#include "platform/db/field_text.h"
#include "platform/db/text_boundary.h"
#include "platform/db/variant_text.h"
#include "platform/text/code_page_1254.h"
#include "platform/text/date_text.h"
#include "platform/text/number_text.h"
#include "platform/text/unicode_text.h"

namespace platform {

// ---- TStringField -----------------------------------------------------------------------

TStringField::TStringField(TComponent* owner) : TStringField(owner, ftString, 20) {}

// Size counts characters. DataSize adds one byte for the terminating zero.
TStringField::TStringField(TComponent* owner, TFieldType dataType, int size) : TField(owner, dataType) {
  SetSize(size);
}

// CheckInactive runs before the type changes, so switching between ftFixedChar and ftString is
// checked against the field's state first.
void TStringField::SetFixedChar(bool fixedChar) {
  CheckInactive();
  SetDataType(fixedChar ? ftFixedChar : ftString);
}

// GetData fills ValueBuffer and returns false for NULL, which gives an empty view. strnlen caps
// the length at Size even when no zero byte comes sooner. The view points into the shared buffer,
// so callers copy it before any later read reuses that buffer.
std::string_view TStringField::Raw() const {
  char* buffer = reinterpret_cast<char*>(ValueBuffer());
  if (!GetData(buffer)) return {};
  return std::string_view(buffer, strnlen(buffer, static_cast<size_t>(Size())));
}

std::string TStringField::AsCp1254() const { return std::string(Raw()); }

// Empty text becomes NULL through Clear rather than a stored empty string.
void TStringField::SetAsCp1254(std::string_view text) {
  if (text.empty()) {
    Clear();
    return;
  }
  // With Size 20, a 25-byte text keeps 20 bytes and a 5-byte text keeps 5. The memset then zeroes
  // the remaining DataSize bytes (1 and 16), so a terminator always follows the text.
  const size_t length = std::min(text.size(), static_cast<size_t>(Size()));
  uint8_t* buffer = ValueBuffer();
  std::memcpy(buffer, text.data(), length);
  std::memset(buffer + length, 0, static_cast<size_t>(DataSize()) - length);
  SetData(buffer);
}

std::string TStringField::GetAsString() const { return Cp1254ToUtf8(Raw()); }

// ToEngineText converts UTF-8 to code page 1254. The "Field" kind and the display name are passed
// in to build the refusal message shown in the header.
void TStringField::SetAsStringValue(std::string_view text) {
  SetAsCp1254(ToEngineText(text, "Field", DisplayName(), DataSet()));
}

// Parses through GetAsLargeInt and then range-checks. A text such as "3000000000" parses, but then
// raises an integer error naming the number.
int32_t TStringField::GetAsInteger() const {
  const int64_t value = GetAsLargeInt();
  if (value < INT32_MIN || value > INT32_MAX)
    throw EConvertError(korvel::DelphiFormat(texts::kInvalidIntegerValue, {IntToStr(value)}));
  return static_cast<int32_t>(value);
}

void TStringField::SetAsIntegerValue(int32_t value) { SetAsString(IntToStr(value)); }

int64_t TStringField::GetAsLargeInt() const {
  const std::string text = GetAsString();
  int64_t value = 0;
  if (!TryStrToInt64(text, value)) throw EConvertError(korvel::DelphiFormat(texts::kInvalidIntegerValue, {text}));
  return value;
}

void TStringField::SetAsLargeIntValue(int64_t value) { SetAsString(IntToStr(value)); }

// Format() supplies the dataset's number settings, so the decimal separator follows them.
double TStringField::GetAsFloat() const {
  const std::string text = GetAsString();
  double value = 0;
  if (!ParseFloatText(text, Format(), value)) throw EConvertError(korvel::DelphiFormat(texts::kInvalidFloatValue, {text}));
  return value;
}

void TStringField::SetAsFloatValue(double value) { SetAsString(FloatToStr(value, Format())); }

// Reads the first raw byte, so "yes" and "True" are true, while "False", empty text and NULL are
// false.
bool TStringField::GetAsBoolean() const {
  const std::string_view text = Raw();
  return !text.empty() && (text[0] == 'T' || text[0] == 't' || text[0] == 'Y' || text[0] == 'y');
}

// Writes the bytes directly, skipping ToEngineText, since "T" and "F" need no conversion.
void TStringField::SetAsBooleanValue(bool value) { SetAsCp1254(value ? "T" : "F"); }

double TStringField::GetAsDateTime() const {
  const std::string text = GetAsString();
  int32_t day = 0;
  int32_t ms = 0;
  if (!ParseDateTimeText(text, Format(), day, ms))
    throw EConvertError(korvel::DelphiFormat(texts::kInvalidDateTime, {text}));
  return PartsToDateTime(day, ms);
}

void TStringField::SetAsDateTimeValue(double value) { SetAsString(VarToStr(Variant::FromDate(value), Format())); }

// The variant carries the raw 1254 bytes as varString, not UTF-8, matching how a parameter keeps
// its text.
Variant TStringField::GetAsVariant() const { return Variant::FromString(std::string(Raw())); }

// A varString value is taken as bytes already in 1254 and stored unchanged. Any other variant type
// is converted by the base field.
void TStringField::SetVariantValue(const Variant& value) {
  if (value.VarType() == varString) {
    SetAsCp1254(value.StringValue());
  } else {
    TField::SetVariantValue(value);
  }
}

TGuidField::TGuidField(TComponent* owner) : TStringField(owner, ftGuid, 38) {}

// ---- TWideStringField -------------------------------------------------------------------

TWideStringField::TWideStringField(TComponent* owner) : TField(owner, ftWideString) { SetSize(20); }

// Counts code units up to Size or the first zero, whichever comes first.
std::string TWideStringField::GetAsString() const {
  auto* buffer = reinterpret_cast<char16_t*>(ValueBuffer());
  if (!GetData(buffer)) return {};
  size_t length = 0;
  while (length < static_cast<size_t>(Size()) && buffer[length] != 0) ++length;
  return Utf16ToUtf8(std::u16string_view(buffer, length));
}

void TWideStringField::StoreUtf16(std::u16string_view text) {
  if (text.empty()) {
    Clear();
    return;
  }
  // With Size 3, a text of "ab" followed by a surrogate pair has 4 units. The cut at 3 would end
  // on the high surrogate, so length drops to 2.
  size_t length = std::min(text.size(), static_cast<size_t>(Size()));
  // Never keep half of a surrogate pair.
  if (length > 0 && length < text.size() && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF) --length;
  auto* buffer = reinterpret_cast<char16_t*>(ValueBuffer());
  std::memcpy(buffer, text.data(), length * sizeof(char16_t));
  // DataSize is (Size+1)*2 bytes, so at least one zero code unit always follows the text.
  std::memset(buffer + length, 0, static_cast<size_t>(DataSize()) - length * sizeof(char16_t));
  SetData(buffer);
}

void TWideStringField::SetAsStringValue(std::string_view text) { StoreUtf16(Utf8ToUtf16(text)); }

// Round-trips through UTF-8 to build the UTF-16 variant from the stored text.
Variant TWideStringField::GetAsVariant() const { return Variant::FromOleStr(Utf8ToUtf16(GetAsString())); }

void TWideStringField::SetVariantValue(const Variant& value) {
  if (value.VarType() == varOleStr) {
    StoreUtf16(value.OleStrValue());
  } else {
    TField::SetVariantValue(value);
  }
}

}  // namespace platform
