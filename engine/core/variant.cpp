/*
 * Keeps one typed engine value as raw bytes in its storage type's encoding, either owned from the
 * engine memory manager or borrowed from another buffer, plus a null flag. Data enters through
 * SetData, Assign and the typed setters. The setters funnel into SetNative, which overwrites
 * same-type fixed bytes in place or converts into the value's type. Data leaves through ReadFixed
 * and the typed getters, AsString/AsWideString/AsBlob, AsVariant and the stream form. Every path
 * that replaces bytes goes through FreeOwned, so borrowed bytes are never freed and owned bytes
 * are freed exactly once.
 */
#include "engine/core/variant.h"

#include <algorithm>
#include <cstring>

#include "engine/common/exception.h"
#include "engine/common/little_endian.h"
#include "engine/common/memory_manager.h"
#include "engine/core/extended_real.h"
#include "engine/core/native_value.h"
#include "engine/core/value_conversion.h"
#include "platform/text/date_text.h"

namespace korvel {

namespace {

TKRVMemoryManager& Memory() { return TKRVMemoryManager::Instance(); }

// Callers pass a size above zero and a non-null source; with size 0 the allocation and copy would
// be of nothing.
uint8_t* CopyBytes(const void* source, int32_t size) {
  auto* p = static_cast<uint8_t*>(Memory().GetMem(static_cast<size_t>(size)));
  std::memcpy(p, source, static_cast<size_t>(size));
  return p;
}

}  // namespace

TKRVVariant::TKRVVariant(const TKRVVariant& other) { Assign(other, true); }

TKRVVariant& TKRVVariant::operator=(const TKRVVariant& other) {
  if (this != &other) Assign(other, true);
  return *this;
}

// Steals the bytes and ownership; `other` keeps its type but ends with no bytes, owned and NULL,
// so its destructor frees nothing.
TKRVVariant::TKRVVariant(TKRVVariant&& other) noexcept
    : FDataType(other.FDataType),
      FDataSize(other.FDataSize),
      FData(other.FData),
      FIsReference(other.FIsReference),
      FIsNullFlag(other.FIsNullFlag) {
  other.FData = nullptr;
  other.FDataSize = 0;
  other.FIsReference = false;
  other.FIsNullFlag = 255;
}

// Frees this value's own bytes before taking `other`'s, so nothing leaks; `other` is left NULL
// like after the move constructor.
TKRVVariant& TKRVVariant::operator=(TKRVVariant&& other) noexcept {
  if (this != &other) {
    FreeOwned();
    FDataType = other.FDataType;
    FDataSize = other.FDataSize;
    FData = other.FData;
    FIsReference = other.FIsReference;
    FIsNullFlag = other.FIsNullFlag;
    other.FData = nullptr;
    other.FDataSize = 0;
    other.FIsReference = false;
    other.FIsNullFlag = 255;
  }
  return *this;
}

TKRVVariant::~TKRVVariant() { FreeOwned(); }

// Only owned bytes go back to the memory manager; borrowed ones are just dropped. The null flag is
// untouched, but with FData null IsNull is true anyway.
void TKRVVariant::FreeOwned() noexcept {
  if (FData && !FIsReference) {
    void* p = FData;
    Memory().FreeMemNoThrow(p);
  }
  FData = nullptr;
  FDataSize = 0;
  FIsReference = false;
}

// A null `bytes` yields a NULL value of `type` with size 0, so ConvertValue or CopyValueData
// results without data need no special case.
void TKRVVariant::TakeOwned(uint8_t* bytes, int32_t size, TKRVStorageType type) noexcept {
  FreeOwned();
  FDataType = type;
  FData = bytes;
  FDataSize = bytes ? size : 0;
  FIsNullFlag = bytes ? 0 : 255;
}

void TKRVVariant::Clear(TKRVStorageType newType) noexcept {
  FreeOwned();
  FDataType = newType;
  FIsNullFlag = 255;
}

void TKRVVariant::CheckNotNull() const {
  if (IsNull()) throw KRVError(30016);
}

// Never throws. Any conversion error is swallowed and the value becomes NULL of the new type,
// losing the old content.
void TKRVVariant::SetDataType(TKRVStorageType newType, const TKRVEngineSettings& settings) noexcept {
  if (IsNull()) {
    Clear(newType);
    return;
  }
  try {
    ConvertTo(newType, settings);
  } catch (...) {
    Clear(newType);
  }
}

void TKRVVariant::ConvertTo(TKRVStorageType newType, const TKRVEngineSettings& settings) {
  if (FDataType == newType) return;
  if (IsNull()) {
    Clear(newType);
    return;
  }
  int32_t size = 0;
  // ConvertValue reports the new byte size through `size`; TakeOwned then frees the old bytes.
  // Until that point a throw leaves the value unchanged.
  KRVBuffer converted = ConvertValue(FData, FDataSize, FDataType, size, newType, settings);
  TakeOwned(converted.Release(), size, newType);
}

void TKRVVariant::Assign(const TKRVVariant& source, bool copyData) {
  if (&source == this) return;
  uint8_t* bytes = nullptr;
  // The copy is made before FreeOwned so that the value is left untouched if allocation throws. It
  // also keeps the source readable when it borrows this value's own bytes.
  if (source.FData && source.FDataSize > 0 && copyData) bytes = CopyBytes(source.FData, source.FDataSize);
  FreeOwned();
  FDataType = source.FDataType;
  FIsNullFlag = source.FIsNullFlag;
  if (bytes) {
    FData = bytes;
    FDataSize = source.FDataSize;
  } else if (source.FData && !copyData) {
    FData = source.FData;
    FDataSize = source.FDataSize;
    FIsReference = true;
  }
}

void TKRVVariant::SetData(const void* buffer, int32_t size, TKRVStorageType dataType, bool copyData) {
  uint8_t* bytes = nullptr;
  // Copy first for the same reason as Assign: `buffer` may point into this value's own bytes,
  // which FreeOwned is about to release.
  if (buffer && size > 0 && copyData) bytes = CopyBytes(buffer, size);
  FreeOwned();
  FDataType = dataType;
  // The flag is cleared even for a null buffer or size 0, but with no bytes attached IsNull still
  // reports NULL.
  FIsNullFlag = 0;
  if (bytes) {
    FData = bytes;
    FDataSize = size;
  } else if (buffer && size > 0) {
    FData = static_cast<uint8_t*>(const_cast<void*>(buffer));
    FDataSize = size;
    FIsReference = true;
  }
}

// In-place reuse requires the same type, the same size and owned bytes. For example, a 12-byte
// stString value takes another 12-byte stString, while an 11-byte one returns false and makes the
// caller allocate.
bool TKRVVariant::OverwriteOwned(const void* bytes, int32_t size, TKRVStorageType type) noexcept {
  if (FDataType != type || !FData || FIsReference || FDataSize != size || size <= 0) return false;
  // memmove rather than memcpy, because `bytes` may overlap the value's own buffer.
  std::memmove(FData, bytes, static_cast<size_t>(size));
  FIsNullFlag = 0;
  return true;
}

bool TKRVVariant::OverwriteFixed(const void* bytes, int32_t size, TKRVStorageType type) noexcept {
  return IsFixedSizeType(type) && OverwriteOwned(bytes, size, type);
}

void TKRVVariant::SetFixedData(const void* buffer, int32_t size, TKRVStorageType dataType) {
  if (!OverwriteFixed(buffer, size, dataType)) SetData(buffer, size, dataType, true);
}

void TKRVVariant::SetCopiedData(const void* buffer, int32_t size, TKRVStorageType dataType) {
  // A null buffer skips the overwrite attempt, so SetData makes the value NULL instead of copying
  // from nothing.
  if (buffer == nullptr || !OverwriteOwned(buffer, size, dataType)) SetData(buffer, size, dataType, true);
}

bool TKRVVariant::CopyTo(void* buffer, int32_t capacity) const {
  if (IsNull()) return false;
  // An empty string still has its terminator, so a 1-byte 1254 string or a 2-byte wide string
  // counts as no text.
  if (IsStringType(FDataType) && FDataSize <= (IsWideStringType(FDataType) ? 2 : 1)) return false;
  // A capacity of -1 skips the bounds check entirely; the caller must then know `buffer` holds
  // FDataSize bytes.
  if (capacity != -1 && capacity < FDataSize) throw KRVError(20056);
  std::memcpy(buffer, FData, static_cast<size_t>(FDataSize));
  return true;
}

int32_t TKRVVariant::StringLength() const noexcept {
  if (IsNull() || !IsStringType(FDataType)) return -1;
  return static_cast<int32_t>(SlotTextLength(FData, static_cast<size_t>(FDataSize), IsWideStringType(FDataType)));
}

// ---- reading ----

void TKRVVariant::ReadFixed(TKRVStorageType type, uint8_t* out, const TKRVEngineSettings& s) const {
  if (IsNull()) throw KRVError(30016);
  // Same type: copies at most the fixed size, so a shorter stored buffer leaves zeros behind it.
  // The 16-byte clear matches the buffer size ReadAs and AsTimeStamp pass in.
  if (FDataType == type) {
    const int32_t need = FixedStorageTypeSize(type);
    std::memset(out, 0, 16);
    std::memcpy(out, FData, static_cast<size_t>(std::min(need, FDataSize)));
    return;
  }
  ConvertValueToFixed(FData, FDataSize, FDataType, out, type, s);
}

// Every fixed-size getter reads through ReadFixed into a local buffer and decodes it.
int8_t TKRVVariant::AsShortInt(const TKRVEngineSettings& s) const { return ReadAs(stShortInt, LoadI8, s); }
int16_t TKRVVariant::AsSmallInt(const TKRVEngineSettings& s) const { return ReadAs(stSmallInt, LoadI16, s); }
int32_t TKRVVariant::AsInteger(const TKRVEngineSettings& s) const { return ReadAs(stInteger, LoadI32, s); }
int64_t TKRVVariant::AsLargeInt(const TKRVEngineSettings& s) const { return ReadAs(stLargeInt, LoadI64, s); }
uint8_t TKRVVariant::AsByte(const TKRVEngineSettings& s) const { return ReadAs(stByte, LoadU8, s); }
uint16_t TKRVVariant::AsWord(const TKRVEngineSettings& s) const { return ReadAs(stWord, LoadU16, s); }
uint32_t TKRVVariant::AsCardinal(const TKRVEngineSettings& s) const { return ReadAs(stCardinal, LoadU32, s); }
float TKRVVariant::AsSingle(const TKRVEngineSettings& s) const { return ReadAs(stSingle, LoadF32, s); }
double TKRVVariant::AsDouble(const TKRVEngineSettings& s) const { return ReadAs(stDouble, LoadF64, s); }
long double TKRVVariant::AsExtended(const TKRVEngineSettings& s) const { return ReadAs(stExtended, LoadExtended, s); }
int32_t TKRVVariant::AsDate(const TKRVEngineSettings& s) const { return ReadAs(stDate, LoadI32, s); }
int32_t TKRVVariant::AsTime(const TKRVEngineSettings& s) const { return ReadAs(stTime, LoadI32, s); }
// Any non-zero 16-bit pattern reads as true; SetAsBoolean writes 0xFFFF for true.
bool TKRVVariant::AsBoolean(const TKRVEngineSettings& s) const { return ReadAs(stBoolean, LoadU16, s) != 0; }
double TKRVVariant::AsCurrency(const TKRVEngineSettings& s) const { return ReadAs(stCurrency, LoadF64, s); }
TKRVTimeStamp TKRVVariant::AsTimeStamp(const TKRVEngineSettings& s) const {
  uint8_t b[16];
  ReadFixed(stDateTime, b, s);
  // stDateTime bytes are the day number followed by the milliseconds, each a little-endian int32,
  // as SetAsTimeStamp writes them.
  return TKRVTimeStamp{LoadI32(b), LoadI32(b + 4)};
}

namespace {
// A platform date-time of engine parts; the no-date day stands for the platform's day 0.
double ToPlatformDateTime(int32_t day, int32_t ms) {
  return platform::PartsToDateTime(day == kNoDate ? platform::kDateDelta : day, ms);
}
}  // namespace

double TKRVVariant::AsDateTime(const TKRVEngineSettings& s) const {
  const TKRVTimeStamp ts = AsTimeStamp(s);
  return ToPlatformDateTime(ts.Date, ts.Time);
}
double TKRVVariant::AsDateAsDateTime(const TKRVEngineSettings& s) const { return ToPlatformDateTime(AsDate(s), 0); }
double TKRVVariant::AsTimeAsDateTime(const TKRVEngineSettings& s) const {
  // Only the fraction of a day is produced; a time has no date part, so the result never carries a
  // day offset.
  return static_cast<double>(AsTime(s)) / platform::kMsPerDay;
}

std::string TKRVVariant::AsString(const TKRVEngineSettings& s) const {
  if (IsNull()) return std::string();
  // 1254 text is read in place, up to the length SlotTextLength finds within FDataSize, so the
  // terminator is left out.
  if (IsAnsiStringType(FDataType))
    return std::string(reinterpret_cast<const char*>(FData), SlotTextLength(FData, static_cast<size_t>(FDataSize), false));
  int32_t size = 0;
  const KRVBuffer b = ConvertValue(FData, FDataSize, FDataType, size, stString, s);
  // The converted text carries its terminator, which size - 1 drops. For example, 42 converted
  // gives "42" plus terminator, size 3, and the result has 2 characters.
  return std::string(reinterpret_cast<const char*>(b.data()), static_cast<size_t>(size - 1));
}

std::u16string TKRVVariant::AsWideString(const TKRVEngineSettings& s) const {
  if (IsNull()) return std::u16string();
  // Negative sizes are clamped to 0 before the length scan. The bytes are decoded unit by unit
  // into a fresh string rather than aliased.
  auto decode = [](const uint8_t* p, int32_t size) {
    std::u16string out(SlotTextLength(p, static_cast<size_t>(std::max(size, 0)), true), u'\0');
    LoadWideUnits(p, out.size(), out.data());
    return out;
  };
  if (IsWideStringType(FDataType)) return decode(FData, FDataSize);
  int32_t size = 0;
  const KRVBuffer b = ConvertValue(FData, FDataSize, FDataType, size, stWideString, s);
  return decode(b.data(), size);
}

std::string TKRVVariant::AsBlob(const TKRVEngineSettings& s) const {
  if (IsNull()) return std::string();
  // A stBlob value's last byte is dropped as a terminator, per the header, so a blob of size 5
  // yields 4 characters.
  if (FDataType == stBlob) return std::string(reinterpret_cast<const char*>(FData), static_cast<size_t>(FDataSize - 1));
  int32_t size = 0;
  const KRVBuffer b = ConvertValue(FData, FDataSize, FDataType, size, stBlob, s);
  return std::string(reinterpret_cast<const char*>(b.data()), static_cast<size_t>(size - 1));
}

// ---- setting ----

void TKRVVariant::SetNative(const void* bytes, int32_t size, TKRVStorageType type, const TKRVEngineSettings& s) {
  // Succeeds only when the value already owns bytes of this same fixed type and size; strings and
  // type changes fall through.
  if (OverwriteFixed(bytes, size, type)) return;
  FreeOwned();
  // The value is made NULL before converting, so a throw from ConvertValue or CopyValueData leaves
  // it NULL, as the header promises for a failed setter.
  FIsNullFlag = 255;
  // An untyped value adopts the setter's type; a typed one keeps its type. For example,
  // SetAsString("12") on a stInteger value converts the text into stInteger.
  if (FDataType == stNone) FDataType = type;
  if (IsStringType(type) && size <= 0) return;  // an empty string is NULL
  int32_t resultSize = 0;
  // For the same type the bytes are copied in the form CopyValueData gives; otherwise they are
  // converted from the setter's type into the value's type.
  KRVBuffer result = FDataType == type ? CopyValueData(type, bytes, size, resultSize)
                                       : ConvertValue(bytes, size, type, resultSize, FDataType, s);
  TakeOwned(result.Release(), resultSize, FDataType);
}

void TKRVVariant::SetAsShortInt(int8_t v, const TKRVEngineSettings& s) { SetNativeValue(v, stShortInt, s); }
void TKRVVariant::SetAsSmallInt(int16_t v, const TKRVEngineSettings& s) { SetNativeValue(v, stSmallInt, s); }
void TKRVVariant::SetAsInteger(int32_t v, const TKRVEngineSettings& s) { SetNativeValue(v, stInteger, s); }
void TKRVVariant::SetAsLargeInt(int64_t v, const TKRVEngineSettings& s) { SetNativeValue(v, stLargeInt, s); }
void TKRVVariant::SetAsByte(uint8_t v, const TKRVEngineSettings& s) { SetNativeValue(v, stByte, s); }
void TKRVVariant::SetAsWord(uint16_t v, const TKRVEngineSettings& s) { SetNativeValue(v, stWord, s); }
void TKRVVariant::SetAsCardinal(uint32_t v, const TKRVEngineSettings& s) { SetNativeValue(v, stCardinal, s); }
void TKRVVariant::SetAsString(std::string_view v, const TKRVEngineSettings& s) {
  SetNative(v.data(), static_cast<int32_t>(v.size()), stString, s);
}
void TKRVVariant::SetAsWideString(std::u16string_view v, const TKRVEngineSettings& s) {
  // The host is little-endian (little_endian.h): the code units already are stWideString bytes.
  SetNative(v.data(), static_cast<int32_t>(v.size() * 2), stWideString, s);
}
void TKRVVariant::SetAsSingle(float v, const TKRVEngineSettings& s) { SetNativeValue(v, stSingle, s); }
void TKRVVariant::SetAsDouble(double v, const TKRVEngineSettings& s) { SetNativeValue(v, stDouble, s); }
void TKRVVariant::SetAsExtended(long double v, const TKRVEngineSettings& s) {
  uint8_t b[kExtendedSize];
  StoreExtended(b, v);
  SetNative(b, kExtendedSize, stExtended, s);
}
void TKRVVariant::SetAsDate(int32_t dayNumber, const TKRVEngineSettings& s) { SetNativeValue(dayNumber, stDate, s); }
void TKRVVariant::SetAsTime(int32_t ms, const TKRVEngineSettings& s) { SetNativeValue(ms, stTime, s); }
void TKRVVariant::SetAsTimeStamp(TKRVTimeStamp v, const TKRVEngineSettings& s) {
  uint8_t b[8];
  StoreI32(b, v.Date);
  StoreI32(b + 4, v.Time);
  SetNative(b, 8, stDateTime, s);
}
void TKRVVariant::SetAsBoolean(bool v, const TKRVEngineSettings& s) {
  uint8_t b[2];
  // Booleans are stored as a 16-bit word with all bits set for true and zero for false.
  StoreU16(b, v ? 0xFFFF : 0);
  SetNative(b, 2, stBoolean, s);
}
void TKRVVariant::SetAsCurrency(double v, const TKRVEngineSettings& s) { SetNativeValue(v, stCurrency, s); }
// The parts of a platform date-time; a value that is no date (NaN, infinite, beyond the day
// numbers) leaves the value NULL and raises 30051 for the cast to `target`.
TKRVTimeStamp TKRVVariant::DateTimeParts(double dateTime, TKRVStorageType target) {
  TKRVTimeStamp ts;
  if (!platform::DateTimeToParts(dateTime, ts.Date, ts.Time)) {
    // The type is kept but the value becomes NULL before raising, so a bad date-time never leaves
    // a partial value.
    Clear(FDataType);
    throw KRVError(30051, StorageTypeName(stDouble), StorageTypeName(target));
  }
  return ts;
}
void TKRVVariant::SetAsDateTime(double dateTime, const TKRVEngineSettings& s) {
  SetAsTimeStamp(DateTimeParts(dateTime, stDateTime), s);
}
void TKRVVariant::SetAsDateAsDateTime(double dateTime, const TKRVEngineSettings& s) {
  SetAsDate(DateTimeParts(dateTime, stDate).Date, s);
}
void TKRVVariant::SetAsTimeAsDateTime(double dateTime, const TKRVEngineSettings& s) {
  SetAsTime(DateTimeParts(dateTime, stTime).Time, s);
}

// ---- platform Variant ----

void TKRVVariant::SetAsVariant(const platform::Variant& v, const TKRVEngineSettings& s) {
  using namespace platform;
  switch (v.VarType()) {
    case varEmpty:
    // Empty and Null keep the current type; only the bytes and flag go.
    case varNull: Clear(FDataType); return;
    case varSmallint: SetAsSmallInt(static_cast<int16_t>(v.IntegerValue()), s); return;
    case varInteger: SetAsInteger(static_cast<int32_t>(v.IntegerValue()), s); return;
    case varSingle: SetAsSingle(static_cast<float>(v.FloatValue()), s); return;
    case varDouble: SetAsDouble(v.FloatValue(), s); return;
    case varCurrency: SetAsCurrency(v.CurrencyValue(), s); return;
    // A platform date goes through SetAsDateTime, so an impossible date raises 30051 and leaves
    // the value NULL.
    case varDate: SetAsDateTime(v.FloatValue(), s); return;
    case varOleStr: SetAsWideString(v.OleStrValue(), s); return;
    case varBoolean: SetAsBoolean(v.BooleanValue(), s); return;
    case varShortInt: SetAsShortInt(static_cast<int8_t>(v.IntegerValue()), s); return;
    case varByte: SetAsByte(static_cast<uint8_t>(v.IntegerValue()), s); return;
    case varWord: SetAsWord(static_cast<uint16_t>(v.IntegerValue()), s); return;
    case varLongWord: SetAsCardinal(static_cast<uint32_t>(v.IntegerValue()), s); return;
    case varInt64: SetAsLargeInt(v.IntegerValue(), s); return;
    case varString: SetAsString(v.StringValue(), s); return;
    default: throw KRVError(30113, std::to_string(v.VarType()));
  }
}

// NULL gives Null; the 1254 string types a string, and stBlob goes through the same string
// getter (it has no conversion to text: 30052); the wide string types a UTF-16 string; each
// integer type the Variant integer of its width and signedness; floats and currency a
// Double; dates and times a Date; stBoolean a Boolean; anything else, the memo types
// included, 30114. A dataset's memo field reads its text through the BLOB stream, not
// through a value.
platform::Variant TKRVVariant::AsVariant(const TKRVEngineSettings& s) const {
  using platform::Variant;
  // NULL is checked first, so the getters below never raise 30016.
  if (IsNull()) return Variant::Null();
  switch (FDataType) {
    case stFixedChar:
    case stString:
    case stBlob: return Variant::FromString(AsString(s));
    case stFixedWideChar:
    case stWideString: return Variant::FromOleStr(AsWideString(s));
    case stShortInt: return Variant::FromShortInt(AsShortInt(s));
    case stSmallInt: return Variant::FromSmallint(AsSmallInt(s));
    case stInteger: return Variant::FromInteger(AsInteger(s));
    case stLargeInt: return Variant::FromInt64(AsLargeInt(s));
    case stByte: return Variant::FromByte(AsByte(s));
    case stWord: return Variant::FromWord(AsWord(s));
    case stCardinal: return Variant::FromLongWord(AsCardinal(s));
    case stSingle:
    case stDouble:
    case stExtended:
    case stCurrency: return Variant::FromDouble(AsDouble(s));
    case stDate: return Variant::FromDate(AsDateAsDateTime(s));
    case stTime: return Variant::FromDate(AsTimeAsDateTime(s));
    case stDateTime: return Variant::FromDate(AsDateTime(s));
    case stBoolean: return Variant::FromBoolean(AsBoolean(s));
    default: throw KRVError(30114, StorageTypeName(FDataType));
  }
}

// ---- comparison ----

int TKRVVariant::Compare(const TKRVVariant& other, bool rawResult, bool partialLength, bool caseInsensitive,
                         const TKRVEngineSettings& s) const {
  // Without partialLength the length is -1. StringLength also gives -1 when `other` is NULL or not
  // a string.
  const int32_t length = partialLength ? other.StringLength() : -1;
  const int code = CompareValues(Ref(), other.Ref(), caseInsensitive, length, s);
  if (rawResult) return code;
  switch (code) {
    // A NULL left side sorts before everything and a NULL right side after it; two NULLs count as
    // equal.
    case kCompareLeftNull: return kCompareLess;
    case kCompareRightNull: return kCompareGreater;
    case kCompareBothNull: return kCompareEqual;
    default: return code;
  }
}

// ---- stream form ----

void TKRVVariant::SaveToStream(TKRVStream& stream) const {
  stream.WriteByte(FDataType);
  if (IsNull()) {
    // A value that is NULL only because it lacks bytes, with flag 0, is written with flag 255.
    // Otherwise a reader would expect a size and bytes that were never written.
    stream.WriteByte(FIsNullFlag != 0 ? FIsNullFlag : 255);
    return;
  }
  stream.WriteByte(0);
  stream.WriteInt32(FDataSize);
  stream.WriteBuffer(FData, FDataSize);
}

void TKRVVariant::LoadFromStream(TKRVStream& stream) {
  // Clearing first means any throw below leaves the value NULL with type stNone.
  Clear(stNone);
  const uint8_t type = stream.ReadByte();
  const uint8_t nullFlag = stream.ReadByte();
  // The type is validated even for a NULL value, before its flag is trusted.
  if (type > stVarBytes) throw KRVError(40010, type, 0);
  if (nullFlag != 0) {
    FDataType = static_cast<TKRVStorageType>(type);
    FIsNullFlag = nullFlag;
    return;
  }
  const int32_t size = stream.ReadInt32();
  // A fixed-size type must carry exactly its fixed byte count; for example, a 3-byte stInteger is
  // rejected.
  const bool badFixed = IsFixedSizeType(type) && size != FixedStorageTypeSize(type);
  // All size checks, including whether the stream can still supply `size` bytes, happen before
  // allocating, so a corrupt size never causes an allocation.
  if (type == stNone || size <= 0 || !stream.CanHold(size, 1) || badFixed) throw KRVError(40010, type, size);
  KRVBuffer bytes(static_cast<size_t>(size));
  stream.ReadBuffer(bytes.data(), size);
  TakeOwned(bytes.Release(), size, static_cast<TKRVStorageType>(type));
}

}  // namespace korvel
