// The engine's data types.
//
// A value's storage type (TKRVStorageType) is its byte representation in records, keys and
// values; a field's declared type (TKRVDeclaredType) is the type that SQL and the field
// definitions speak of. Every declared type has exactly one storage type.
//
// Storage types, their in-memory slot size (n = declared size) and encoding; the stored
// record uses the same size except for the BLOB types (6 bytes stored):
//    1 stFixedChar      n + 1        code page 1254 text, zero-terminated
//    2 stFixedWideChar  (n + 1) * 2  UTF-16 code units, zero-terminated
//    3 stString         n + 1        code page 1254 text, zero-terminated
//    4 stWideString     (n + 1) * 2  UTF-16 code units, zero-terminated
//    5 stShortInt 1, 6 stSmallInt 2, 7 stInteger 4, 8 stLargeInt 8     signed
//    9 stByte 1, 10 stWord 2, 11 stCardinal 4                           unsigned
//   12 stSingle 4, 13 stDouble 8 (IEEE 754), 14 stExtended 10 (x87 80-bit extended)
//   15 stDate 4       signed 32-bit day number, 1 = 1 January of year 1
//   16 stTime 4       signed 32-bit milliseconds since midnight
//   17 stDateTime 8   day number then milliseconds
//   18 stBlob, 19 stMemo, 20 stWideMemo   10 in memory, 6 stored: a BLOB handle. As values:
//                     stMemo is 1254 text and stWideMemo UTF-16 text, without terminator
//   21 stBoolean 2    0 = false, anything else true; true is written as 0xFFFF
//   22 stCurrency 8   the amount as an IEEE 754 double
//   23 stBytes, 24 stVarBytes   n + 1 raw bytes
// All multi-byte values are little-endian.
//
// The name table has 60 rows; every look-up scans it in order and takes the first match.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/db/field_type.h"

namespace korvel {

enum TKRVStorageType : uint8_t {
  stNone = 0,
  stFixedChar = 1,
  stFixedWideChar = 2,
  stString = 3,
  stWideString = 4,
  stShortInt = 5,
  stSmallInt = 6,
  stInteger = 7,
  stLargeInt = 8,
  stByte = 9,
  stWord = 10,
  stCardinal = 11,
  stSingle = 12,
  stDouble = 13,
  stExtended = 14,
  stDate = 15,
  stTime = 16,
  stDateTime = 17,
  stBlob = 18,
  stMemo = 19,
  stWideMemo = 20,
  stBoolean = 21,
  stCurrency = 22,
  stBytes = 23,
  stVarBytes = 24,
};
inline constexpr int kStorageTypeCount = 24;

enum TKRVDeclaredType : uint8_t {
  dtNone = 0,
  dtChar = 1,
  dtString = 2,
  dtWideChar = 3,
  dtWideString = 4,
  dtShortInt = 5,
  dtSmallInt = 6,
  dtInteger = 7,
  dtLargeInt = 8,
  dtByte = 9,
  dtWord = 10,
  dtCardinal = 11,
  dtAutoInc = 12,
  dtAutoIncShortInt = 13,
  dtAutoIncSmallInt = 14,
  dtAutoIncInteger = 15,
  dtAutoIncLargeInt = 16,
  dtAutoIncByte = 17,
  dtAutoIncWord = 18,
  dtAutoIncCardinal = 19,
  dtSingle = 20,
  dtFloat = 21,
  dtExtended = 22,
  dtLogical = 23,
  dtCurrency = 24,
  dtDate = 25,
  dtTime = 26,
  dtDateTime = 27,
  dtTimeStamp = 28,
  dtBytes = 29,
  dtVarBytes = 30,
  dtBlob = 31,
  dtGraphic = 32,
  dtMemo = 33,
  dtFormattedMemo = 34,
  dtWideMemo = 35,
  dtGuid = 36,
};
inline constexpr int kDeclaredTypeCount = 36;

// Slot sizes that do not depend on a declared size.
inline constexpr int32_t kBlobMemorySize = 10;  // in-memory BLOB slot
inline constexpr int32_t kBlobStorageSize = 6;  // stored BLOB handle
inline constexpr int32_t kExtendedSize = 10;    // x87 80-bit extended real
// Day number that stands for "no date".
inline constexpr int32_t kNoDate = INT32_MIN;

// One row of the SQL data type name table.
struct TSQLFieldType {
  std::string_view Name;
  TKRVDeclaredType DeclaredType;
  TKRVStorageType StorageType;
  platform::TFieldType FieldType;
};

// The 60 rows in their fixed order.
const std::array<TSQLFieldType, 60>& SQLFieldTypes() noexcept;
// The first row whose name is `name` in any letter case (ASCII), or nullptr.
const TSQLFieldType* FindSQLFieldType(std::string_view name) noexcept;

// Look-ups over the name table (first matching row).
TKRVStorageType DeclaredTypeToStorageType(uint8_t declaredType) noexcept;  // 0 when none
TKRVDeclaredType StorageTypeToDeclaredType(uint8_t storageType) noexcept;  // 0 when none
// 30289 "Unknown DataType: '%s'" with the number when no row carries the field type.
TKRVDeclaredType FieldTypeToDeclaredType(uint8_t fieldType);
platform::TFieldType DeclaredTypeToFieldType(uint8_t declaredType) noexcept;  // ftUnknown when none
std::string_view DeclaredTypeName(uint8_t declaredType) noexcept;             // "Unknown" when none
std::string_view StorageTypeName(uint8_t storageType) noexcept;               // "Unknown" when none

// Bytes of a storage type's in-memory slot and of a value's data for declared size n (see
// the table above). 30050 "Unknown DataType: '%s'" for a code outside 1..24; 40013 for a
// declared size that is negative or too large for a slot.
int32_t GetStorageTypeBufferSize(uint8_t storageType, int32_t declaredSize);
// Bytes of the slot in a stored record: 6 for the BLOB types, else the in-memory size.
int32_t GetStorageTypeStoredSize(uint8_t storageType, int32_t declaredSize);

// Families of storage types.
constexpr bool IsStringType(uint8_t t) noexcept { return t >= stFixedChar && t <= stWideString; }
constexpr bool IsWideStringType(uint8_t t) noexcept { return t == stFixedWideChar || t == stWideString; }
constexpr bool IsAnsiStringType(uint8_t t) noexcept { return t == stFixedChar || t == stString; }
constexpr bool IsVariableStringType(uint8_t t) noexcept { return t == stString || t == stWideString; }
constexpr bool IsNumericType(uint8_t t) noexcept { return (t >= stShortInt && t <= stExtended) || t == stCurrency; }
constexpr bool IsIntegerType(uint8_t t) noexcept { return t >= stShortInt && t <= stCardinal; }
constexpr bool IsSignedIntegerType(uint8_t t) noexcept { return t >= stShortInt && t <= stLargeInt; }
constexpr bool IsUnsignedIntegerType(uint8_t t) noexcept { return t >= stByte && t <= stCardinal; }
constexpr bool IsFloatType(uint8_t t) noexcept { return t >= stSingle && t <= stExtended; }
constexpr bool IsDateTimeType(uint8_t t) noexcept { return t >= stDate && t <= stDateTime; }
constexpr bool IsBlobType(uint8_t t) noexcept { return t >= stBlob && t <= stWideMemo; }
// Bytes of a value of a type whose size does not depend on a declared size (numbers, dates,
// boolean, currency; see the table above); 0 for every other type.
constexpr int32_t FixedStorageTypeSize(uint8_t t) noexcept {
  switch (t) {
    case stShortInt:
    case stByte:
      return 1;
    case stSmallInt:
    case stWord:
    case stBoolean:
      return 2;
    case stInteger:
    case stCardinal:
    case stSingle:
    case stDate:
    case stTime:
      return 4;
    case stLargeInt:
    case stDouble:
    case stDateTime:
    case stCurrency:
      return 8;
    case stExtended:
      return kExtendedSize;
    default:
      return 0;
  }
}
// Types whose size does not depend on a declared size.
constexpr bool IsFixedSizeType(uint8_t t) noexcept { return FixedStorageTypeSize(t) > 0; }

// Families of declared types.
constexpr bool IsAutoincType(uint8_t d) noexcept { return d >= dtAutoInc && d <= dtAutoIncCardinal; }
constexpr bool IsBlobDeclaredType(uint8_t d) noexcept { return d >= dtBlob && d <= dtWideMemo; }
constexpr bool IsByteArrayType(uint8_t d) noexcept { return d == dtBytes || d == dtVarBytes; }
constexpr bool IsStringLikeType(uint8_t d) noexcept { return (d >= dtChar && d <= dtWideString) || d == dtGuid; }
constexpr bool HasDeclaredSize(uint8_t d) noexcept { return (d >= dtChar && d <= dtWideString) || IsByteArrayType(d); }

}  // namespace korvel
