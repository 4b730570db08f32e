// TKRVVariant: one typed engine value with a NULL state.
//
// The value's bytes (FData, FDataSize) are in the encoding of its storage type (types.h);
// string values include their terminator. The bytes are either owned (from the engine
// memory manager, freed when the value is cleared, reassigned or destroyed) or borrowed
// (FIsReference: they point into a record buffer or another value that must outlive the
// borrowing). A value is NULL when its null flag is set or it has no bytes; a new value has
// its type, no bytes and is NULL.
//
// Typed setters (SetAsInteger, SetAsString, ...) keep the value's type when it has one and
// convert the native value into it; a value without a type takes the setter's type. An
// empty string sets NULL. A setter on a value that owns bytes of the same fixed-size type
// overwrites them in place. A failed setter leaves the value NULL and raises.
// Typed getters read the value as the getter's type, converting when the types differ;
// reading NULL raises 30016 "Value is Null", except the string getters, which give "".
//
// Conversions and the text of numbers and dates follow the engine settings passed in
// (DefaultEngineSettings() by default). The floating-point text parse always takes "." as
// decimal separator, while floating-point text is written with the settings' separator.
//
// Stream form: storage type (1 byte), null flag (1 byte), and when the flag is 0 the data
// size (int32) and that many bytes. A NULL value is 2 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/common/little_endian.h"
#include "engine/common/stream.h"
#include "engine/core/engine_settings.h"
#include "engine/core/types.h"
#include "engine/core/value_compare.h"
#include "platform/db/variant.h"

namespace korvel {

// A date-time as the engine stores it: day number and milliseconds since midnight.
struct TKRVTimeStamp {
  int32_t Date = 0;
  int32_t Time = 0;
  friend bool operator==(const TKRVTimeStamp&, const TKRVTimeStamp&) = default;
};

class TKRVVariant {
 public:
  explicit TKRVVariant(TKRVStorageType dataType = stNone) noexcept : FDataType(dataType) {}
  // Copies own their bytes (Assign with CopyData).
  TKRVVariant(const TKRVVariant& other);
  TKRVVariant& operator=(const TKRVVariant& other);
  TKRVVariant(TKRVVariant&& other) noexcept;
  TKRVVariant& operator=(TKRVVariant&& other) noexcept;
  ~TKRVVariant();

  TKRVStorageType DataType() const noexcept { return FDataType; }
  int32_t DataSize() const noexcept { return FDataSize; }
  const uint8_t* Data() const noexcept { return FData; }
  bool IsReference() const noexcept { return FIsReference; }
  // A view of the value for CompareValues.
  TKRVValueRef Ref() const noexcept { return TKRVValueRef{FData, FDataSize, FDataType, IsNull()}; }

  // Frees owned bytes; the value gets `newType`, no bytes, owned, NULL.
  void Clear(TKRVStorageType newType = stNone) noexcept;
  // Sets the null flag; type and bytes stay.
  void SetNull() noexcept { FIsNullFlag = 255; }
  bool IsNull() const noexcept { return FIsNullFlag != 0 || FData == nullptr; }
  // 30016 "Value is Null" when NULL.
  void CheckNotNull() const;

  // A NULL value takes the type; any other is converted in place. A failed conversion
  // leaves a NULL value of the new type and raises nothing.
  void SetDataType(TKRVStorageType newType, const TKRVEngineSettings& settings = DefaultEngineSettings()) noexcept;
  // Nothing when the type is already `newType`; a NULL value is cleared to it; a stMemo
  // value becoming stString gets a terminator appended; any other value is replaced by
  // ConvertValue's result (30051/30052 on failure, the value then unchanged).
  void ConvertTo(TKRVStorageType newType, const TKRVEngineSettings& settings = DefaultEngineSettings());

  // Takes type, size and null flag of `source`; copies its bytes into owned memory or, with
  // copyData false, borrows them.
  void Assign(const TKRVVariant& source, bool copyData = true);
  // Takes `size` bytes as the value of type `dataType` (copied or borrowed); not NULL
  // unless size is 0.
  void SetData(const void* buffer, int32_t size, TKRVStorageType dataType, bool copyData);
  // Takes a copy of `size` bytes of the fixed-size type `dataType`, like SetData with
  // copyData; bytes the value owns of that type and size are overwritten in place.
  void SetFixedData(const void* buffer, int32_t size, TKRVStorageType dataType);
  // The same for a value of any type: a column read row after row into one value allocates
  // only when its type or size changes.
  void SetCopiedData(const void* buffer, int32_t size, TKRVStorageType dataType);
  // Reads the value as the fixed-size type `type` into `out` (16 bytes, zero past the
  // value's bytes), converting when the types differ (ConvertValueToFixed's errors); 30016
  // "Value is Null" when NULL.
  void ReadFixed(TKRVStorageType type, uint8_t* out, const TKRVEngineSettings& s) const;
  // Writes the bytes to `buffer`. False and nothing written when NULL or when a string
  // value is empty: size 1 or less for 1254 text, 2 or less for wide text (whose empty
  // value is its 2-byte terminator). With a capacity other than -1, 20056 "Buffer size
  // exceeded" when it is smaller than the size.
  bool CopyTo(void* buffer, int32_t capacity = -1) const;
  // Characters of a string value without terminator; -1 when NULL or not a string type.
  int32_t StringLength() const noexcept;

  // Typed getters.
  int8_t AsShortInt(const TKRVEngineSettings& s = DefaultEngineSettings()) const;
  int16_t AsSmallInt(const TKRVEngineSettings& s = DefaultEngineSettings()) const;
  int32_t AsInteger(const TKRVEngineSettings& s = DefaultEngineSettings()) const;
  int64_t AsLargeInt(const TKRVEngineSettings& s = DefaultEngineSettings()) const;
  uint8_t AsByte(const TKRVEngineSettings& s = DefaultEngineSettings()) const;
  uint16_t AsWord(const TKRVEngineSettings& s = DefaultEngineSettings()) const;
  uint32_t AsCardinal(const TKRVEngineSettings& s = DefaultEngineSettings()) const;
  std::string AsString(const TKRVEngineSettings& s = DefaultEngineSettings()) const;
  std::u16string AsWideString(const TKRVEngineSettings& s = DefaultEngineSettings()) const;
  float AsSingle(const TKRVEngineSettings& s = DefaultEngineSettings()) const;
  double AsDouble(const TKRVEngineSettings& s = DefaultEngineSettings()) const;
  long double AsExtended(const TKRVEngineSettings& s = DefaultEngineSettings()) const;
  int32_t AsDate(const TKRVEngineSettings& s = DefaultEngineSettings()) const;  // day number
  int32_t AsTime(const TKRVEngineSettings& s = DefaultEngineSettings()) const;  // milliseconds
  TKRVTimeStamp AsTimeStamp(const TKRVEngineSettings& s = DefaultEngineSettings()) const;
  bool AsBoolean(const TKRVEngineSettings& s = DefaultEngineSettings()) const;
  double AsCurrency(const TKRVEngineSettings& s = DefaultEngineSettings()) const;
  // Platform date-time (days since 30 December 1899) through stDateTime, stDate, stTime.
  double AsDateTime(const TKRVEngineSettings& s = DefaultEngineSettings()) const;
  double AsDateAsDateTime(const TKRVEngineSettings& s = DefaultEngineSettings()) const;
  double AsTimeAsDateTime(const TKRVEngineSettings& s = DefaultEngineSettings()) const;
  // The bytes read as stBlob: a stBlob value gives its bytes without the last one (the
  // terminator that text converted to stBlob carries); text is converted; "" when NULL.
  std::string AsBlob(const TKRVEngineSettings& s = DefaultEngineSettings()) const;
  // NULL gives Null; see the .cpp for the type mapping. 30114 for a type without one.
  platform::Variant AsVariant(const TKRVEngineSettings& s = DefaultEngineSettings()) const;

  // Typed setters.
  void SetAsShortInt(int8_t v, const TKRVEngineSettings& s = DefaultEngineSettings());
  void SetAsSmallInt(int16_t v, const TKRVEngineSettings& s = DefaultEngineSettings());
  void SetAsInteger(int32_t v, const TKRVEngineSettings& s = DefaultEngineSettings());
  void SetAsLargeInt(int64_t v, const TKRVEngineSettings& s = DefaultEngineSettings());
  void SetAsByte(uint8_t v, const TKRVEngineSettings& s = DefaultEngineSettings());
  void SetAsWord(uint16_t v, const TKRVEngineSettings& s = DefaultEngineSettings());
  void SetAsCardinal(uint32_t v, const TKRVEngineSettings& s = DefaultEngineSettings());
  void SetAsString(std::string_view v, const TKRVEngineSettings& s = DefaultEngineSettings());
  void SetAsWideString(std::u16string_view v, const TKRVEngineSettings& s = DefaultEngineSettings());
  void SetAsSingle(float v, const TKRVEngineSettings& s = DefaultEngineSettings());
  void SetAsDouble(double v, const TKRVEngineSettings& s = DefaultEngineSettings());
  void SetAsExtended(long double v, const TKRVEngineSettings& s = DefaultEngineSettings());
  void SetAsDate(int32_t dayNumber, const TKRVEngineSettings& s = DefaultEngineSettings());
  void SetAsTime(int32_t ms, const TKRVEngineSettings& s = DefaultEngineSettings());
  void SetAsTimeStamp(TKRVTimeStamp v, const TKRVEngineSettings& s = DefaultEngineSettings());
  void SetAsBoolean(bool v, const TKRVEngineSettings& s = DefaultEngineSettings());
  void SetAsCurrency(double v, const TKRVEngineSettings& s = DefaultEngineSettings());
  void SetAsDateTime(double dateTime, const TKRVEngineSettings& s = DefaultEngineSettings());
  void SetAsDateAsDateTime(double dateTime, const TKRVEngineSettings& s = DefaultEngineSettings());
  void SetAsTimeAsDateTime(double dateTime, const TKRVEngineSettings& s = DefaultEngineSettings());
  // Empty and Null make the value NULL (its type stays); each platform type goes through
  // the matching setter; 30113 "Unsupported Variant Type %s" with the type number otherwise.
  void SetAsVariant(const platform::Variant& v, const TKRVEngineSettings& s = DefaultEngineSettings());

  // Arithmetic in place (value_arithmetic.cpp). The result has the common type of the two
  // operands; integers are computed exactly, and a result that the common type cannot hold
  // raises 40017 "Integer overflow" (inside Divide 30128 "Division error: Integer
  // overflow") instead of wrapping.
  // Negate keeps the value's type: signed integers wrap at their width, and stByte and
  // stWord keep the bits of the negated number (1 becomes 255 or 65535).
  void Negate();
  void Add(const TKRVVariant& other, const TKRVEngineSettings& s = DefaultEngineSettings());
  // The value minus `other`: what adding a negated copy of `other` gives, except that a
  // number, a date or a Boolean is subtracted directly, so that stWord 5 minus stWord 2 is
  // 3 (a negated stWord 2 would be 65534, and 5 + 65534 does not fit a stWord). Expressions
  // subtract through it.
  void Subtract(const TKRVVariant& other, const TKRVEngineSettings& s = DefaultEngineSettings());
  void Multiply(const TKRVVariant& other, const TKRVEngineSettings& s = DefaultEngineSettings());
  void Divide(const TKRVVariant& other, const TKRVEngineSettings& s = DefaultEngineSettings());

  // CompareValues of this value (left) and `other` (right). With partialLength only the
  // first other.StringLength() characters count (a prefix match). Without rawResult the
  // NULL codes are mapped 3 -> 1, 4 -> 2, 5 -> 0.
  int Compare(const TKRVVariant& other, bool rawResult, bool partialLength, bool caseInsensitive,
              const TKRVEngineSettings& s = DefaultEngineSettings()) const;

  bool IsNumeric() const noexcept { return IsNumericType(FDataType); }
  bool IsString() const noexcept { return IsStringType(FDataType); }
  bool IsWideString() const noexcept { return IsWideStringType(FDataType); }
  bool IsDateTime() const noexcept { return IsDateTimeType(FDataType); }
  bool IsBlob() const noexcept { return IsBlobType(FDataType); }

  void SaveToStream(TKRVStream& stream) const;
  // Clears, then reads the stream form. A type outside 0..24, a negative size, a size
  // beyond the stream's end or a size that does not fit a fixed-size type raise 40010.
  void LoadFromStream(TKRVStream& stream);

 private:
  // Stores the native bytes of type `type` by the setter rules.
  void SetNative(const void* bytes, int32_t size, TKRVStorageType type, const TKRVEngineSettings& s);
  template <class T>
  void SetNativeValue(T v, TKRVStorageType type, const TKRVEngineSettings& s) {
    uint8_t b[sizeof(T)];
    StoreLE<T>(b, v);
    SetNative(b, static_cast<int32_t>(sizeof(T)), type, s);
  }
  template <class T>
  T ReadAs(TKRVStorageType type, T (*load)(const void*) noexcept, const TKRVEngineSettings& s) const {
    uint8_t b[16];
    ReadFixed(type, b, s);
    return load(b);
  }
  TKRVTimeStamp DateTimeParts(double dateTime, TKRVStorageType target);
  // Overwrites owned bytes of the fixed-size `type` and `size` in place and clears the null
  // flag; false (nothing changed) when the value holds no such bytes.
  bool OverwriteFixed(const void* bytes, int32_t size, TKRVStorageType type) noexcept;
  // The same for owned bytes of any type.
  bool OverwriteOwned(const void* bytes, int32_t size, TKRVStorageType type) noexcept;
  void TakeOwned(uint8_t* bytes, int32_t size, TKRVStorageType type) noexcept;
  void FreeOwned() noexcept;

  TKRVStorageType FDataType = stNone;
  int32_t FDataSize = 0;
  uint8_t* FData = nullptr;
  bool FIsReference = false;
  uint8_t FIsNullFlag = 255;
};

}  // namespace korvel
