/*
 * Implements the number fields. TWholeNumberField does every conversion and range check in int64
 * and leaves only ReadValue and WriteValue, the native-buffer access, to its subclasses.
 * TIntegerField chooses a 2- or 4-byte layout from DataType(), and TLargeintField uses 8 bytes.
 * TFloatField stores a double and turns it into integers by rounding half to even. In both
 * families a blank text makes the field NULL, while an unparsable text raises EConvertError rather
 * than a range error.
 */
#include "platform/db/numeric_fields.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/db/data_set.h"
#include "platform/db/db_errors.h"
#include "platform/db/field_text.h"
#include "platform/text/number_text.h"

namespace platform {

namespace {

constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();

// memcpy reads from the raw byte buffer without alignment or aliasing concerns, in native byte
// order.
template <class T>
T LoadNative(const uint8_t* buffer) {
  T value;
  std::memcpy(&value, buffer, sizeof value);
  return value;
}

template <class T>
void StoreNative(uint8_t* buffer, T value) {
  std::memcpy(buffer, &value, sizeof value);
}

// Blank means empty, or only spaces and tabs.
bool IsBlankText(std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; }

}  // namespace

// ---- Whole numbers ----------------------------------------------------------------------

TWholeNumberField::TWholeNumberField(TComponent* owner, TFieldType dataType, int64_t typeMin, int64_t typeMax)
    : TNumericField(owner, dataType), typeMin_(typeMin), typeMax_(typeMax) {}

// Either bound being nonzero switches the message to the custom limits. With MaxValue 100 and
// MinValue 0 it reports "0 to 100"; otherwise it reports the type limits. Both bounds being 0
// means no custom limit at all.
void TWholeNumberField::RangeError(std::string_view valueText) const {
  const bool limited = minValue_ != 0 || maxValue_ != 0;
  DatabaseErrorFmt(texts::kFieldRangeError, {valueText, DisplayName(), IntToStr(limited ? minValue_ : typeMin_),
                                              IntToStr(limited ? maxValue_ : typeMax_)});
}

void TWholeNumberField::Store(int64_t value) {
  const bool limited = minValue_ != 0 || maxValue_ != 0;
  // The type range always applies, and the custom range applies in addition. On a TSmallintField
  // with MaxValue 100, storing 40000 fails the type check, and storing 150 fails the custom one.
  if (value < typeMin_ || value > typeMax_ || (limited && (value < minValue_ || value > maxValue_)))
    RangeError(IntToStr(value));
  WriteValue(value);
}

// NULL reads as an empty string.
std::string TWholeNumberField::GetAsString() const {
  int64_t value = 0;
  return ReadValue(value) ? IntToStr(value) : std::string();
}

void TWholeNumberField::SetAsStringValue(std::string_view text) {
  if (IsBlankText(text)) {
    Clear();
    return;
  }
  int64_t value = 0;
  if (!TryStrToInt64(text, value)) throw EConvertError(korvel::DelphiFormat(texts::kInvalidIntegerValue, {text}));
  Store(value);
}

// NULL reads as 0. A stored value outside the 32-bit range, possible on TLargeintField, raises
// through RangeError instead of being truncated.
int32_t TWholeNumberField::GetAsInteger() const {
  int64_t value = 0;
  if (!ReadValue(value)) return 0;
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    RangeError(IntToStr(value));
  return static_cast<int32_t>(value);
}

int64_t TWholeNumberField::GetAsLargeInt() const {
  int64_t value = 0;
  return ReadValue(value) ? value : 0;
}

// The value goes through int64, so magnitudes above 2^53 can lose precision.
double TWholeNumberField::GetAsFloat() const { return static_cast<double>(GetAsLargeInt()); }

void TWholeNumberField::SetAsFloatValue(double value) {
  int64_t rounded = 0;
  // 2.5 rounds to 2 and 3.5 to 4. NaN, infinities and values beyond int64 raise at once, and Store
  // then applies the type and custom ranges.
  if (!TryRoundHalfEvenToInt64(value, rounded)) RangeError(FloatToStr(value, Format()));
  Store(rounded);
}

// ---- TIntegerField and its kinds ---------------------------------------------------------

TIntegerField::TIntegerField(TComponent* owner)
    : TIntegerField(owner, ftInteger, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()) {}

TIntegerField::TIntegerField(TComponent* owner, TFieldType dataType, int64_t typeMin, int64_t typeMax)
    : TWholeNumberField(owner, dataType, typeMin, typeMax) {}

// ftAutoInc and ftInteger use 4 bytes.
int TIntegerField::DataSize() const { return DataType() == ftSmallint || DataType() == ftWord ? 2 : 4; }

bool TIntegerField::ReadValue(int64_t& value) const {
  uint8_t* buffer = ValueBuffer();
  if (!GetData(buffer)) return false;
  switch (DataType()) {
    case ftSmallint: value = LoadNative<int16_t>(buffer); break;
    // ftWord is read as unsigned, so its 16 set bits read as 65535, not -1.
    case ftWord: value = LoadNative<uint16_t>(buffer); break;
    default: value = LoadNative<int32_t>(buffer); break;
  }
  return true;
}

void TIntegerField::WriteValue(int64_t value) {
  uint8_t* buffer = ValueBuffer();
  // Store has already checked the range, so these narrowing casts keep the value.
  switch (DataType()) {
    case ftSmallint: StoreNative(buffer, static_cast<int16_t>(value)); break;
    case ftWord: StoreNative(buffer, static_cast<uint16_t>(value)); break;
    default: StoreNative(buffer, static_cast<int32_t>(value)); break;
  }
  SetData(buffer);
}

// The variant kind follows DataType(), so a Word field gives a Word variant.
Variant TIntegerField::GetAsVariant() const {
  switch (DataType()) {
    case ftSmallint: return Variant::FromSmallint(static_cast<int16_t>(AsLargeInt()));
    case ftWord: return Variant::FromWord(static_cast<uint16_t>(AsLargeInt()));
    default: return Variant::FromInteger(AsInteger());
  }
}

TSmallintField::TSmallintField(TComponent* owner)
    : TIntegerField(owner, ftSmallint, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()) {}

// A word field accepts 0 to 65535.
TWordField::TWordField(TComponent* owner) : TIntegerField(owner, ftWord, 0, std::numeric_limits<uint16_t>::max()) {}

TAutoIncField::TAutoIncField(TComponent* owner)
    : TIntegerField(owner, ftAutoInc, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()) {}

TLargeintField::TLargeintField(TComponent* owner) : TWholeNumberField(owner, ftLargeint, kInt64Min, kInt64Max) {}

bool TLargeintField::ReadValue(int64_t& value) const {
  uint8_t* buffer = ValueBuffer();
  if (!GetData(buffer)) return false;
  value = LoadNative<int64_t>(buffer);
  return true;
}

void TLargeintField::WriteValue(int64_t value) {
  uint8_t* buffer = ValueBuffer();
  StoreNative(buffer, value);
  SetData(buffer);
}

// ---- Fractions --------------------------------------------------------------------------

TFloatField::TFloatField(TComponent* owner) : TFloatField(owner, ftFloat, false) {}

TFloatField::TFloatField(TComponent* owner, TFieldType dataType, bool currency)
    : TNumericField(owner, dataType), currency_(currency) {}

double TFloatField::GetAsFloat() const {
  uint8_t* buffer = ValueBuffer();
  return GetData(buffer) ? LoadNative<double>(buffer) : 0.0;
}

// Non-finite values are always rejected. With no custom limits, the message shows plus and minus
// the largest double as the range.
void TFloatField::SetAsFloatValue(double value) {
  const bool limited = minValue_ != 0 || maxValue_ != 0;
  if (!std::isfinite(value) || (limited && (value < minValue_ || value > maxValue_))) {
    const FormatSettings& s = Format();
    DatabaseErrorFmt(texts::kFieldRangeError, {FloatToStr(value, s), DisplayName(),
                                                FloatToStr(limited ? minValue_ : -std::numeric_limits<double>::max(), s),
                                                FloatToStr(limited ? maxValue_ : std::numeric_limits<double>::max(), s)});
  }
  uint8_t* buffer = ValueBuffer();
  StoreNative(buffer, value);
  SetData(buffer);
}

// Goes through GetAsLargeInt, so 2147483647.6 rounds to 2147483648 and then fails the 32-bit
// check.
int32_t TFloatField::GetAsInteger() const {
  const int64_t value = GetAsLargeInt();
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    DatabaseErrorFmt(texts::kFieldRangeError,
                     {IntToStr(value), DisplayName(), IntToStr(std::numeric_limits<int32_t>::min()),
                      IntToStr(std::numeric_limits<int32_t>::max())});
  return static_cast<int32_t>(value);
}

int64_t TFloatField::GetAsLargeInt() const {
  int64_t rounded = 0;
  // NULL reads as 0.0 and so converts to 0.
  const double value = GetAsFloat();
  if (!TryRoundHalfEvenToInt64(value, rounded))
    DatabaseErrorFmt(texts::kFieldRangeError,
                     {FloatToStr(value, Format()), DisplayName(), IntToStr(kInt64Min), IntToStr(kInt64Max)});
  return rounded;
}

std::string TFloatField::GetAsString() const {
  uint8_t* buffer = ValueBuffer();
  return GetData(buffer) ? FloatToStr(LoadNative<double>(buffer), Format()) : std::string();
}

void TFloatField::SetAsStringValue(std::string_view text) {
  if (IsBlankText(text)) {
    Clear();
    return;
  }
  double value = 0;
  // The text is parsed with the dataset's format settings, then stored through the same range
  // check as a float.
  if (!ParseFloatText(text, Format(), value)) throw EConvertError(korvel::DelphiFormat(texts::kInvalidFloatValue, {text}));
  SetAsFloatValue(value);
}

Variant TFloatField::GetAsVariant() const {
  // TBCDField has the currency flag off but still gives a Currency variant because of ftBCD.
  return currency_ || DataType() == ftBCD ? Variant::FromCurrency(AsFloat()) : Variant::FromDouble(AsFloat());
}

void TFloatField::GetText(std::string& text, bool displayText) const {
  uint8_t* buffer = ValueBuffer();
  if (!GetData(buffer)) {
    text.clear();
    return;
  }
  const double value = LoadNative<double>(buffer);
  // Only display text of a currency field uses CurrToStr; edit text always uses FloatToStr.
  text = displayText && currency_ ? CurrToStr(value, Format()) : FloatToStr(value, Format());
}

TCurrencyField::TCurrencyField(TComponent* owner) : TFloatField(owner, ftCurrency, true) {}

TBCDField::TBCDField(TComponent* owner) : TFloatField(owner, ftBCD, false) {}

}  // namespace platform
