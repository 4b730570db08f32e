// Comparison of two engine values given as raw bytes (index keys, constraints, values).
//
// CompareValues answers a code: 0 equal, 1 left smaller, 2 left greater, 3 only the left is
// NULL, 4 only the right is NULL, 5 both NULL. CompareValuesSign maps it to -1, 0, +1 with
// NULL first (1 and 3 -> -1; 2 and 4 -> +1; 0 and 5 -> 0).
//
// Equal types other than stMemo and stWideMemo are compared directly, without converting or
// allocating. Otherwise both sides are converted to GetCommonStorageType(left, right, true)
// (30044 "Cannot compare Incompatible DataTypes: '%s' and '%s'" when there is none).
// By type:
//   stFixedChar, stString, stBytes   code page 1254 text in the engine collation
//   stFixedWideChar, stWideString    UTF-16 text in the engine collation
//   integers by signedness and width; stSingle, stDouble, stExtended, stCurrency as floating
//   numbers; stDate, stTime as signed 32-bit numbers; stDateTime by day, then milliseconds;
//   stBoolean: false < true, every non-zero value equal
//   anything else (stBlob, stVarBytes) 30047 "Unknown DataType: '%s'"
// Text is compared up to its terminator or the end of its bytes; with `length` >= 0 only
// the first `length` characters of each side count. Trailing blanks count; case counts
// unless `caseInsensitive`.
#pragma once

#include <cstdint>
#include <string>

#include "engine/common/little_endian.h"
#include "engine/core/engine_settings.h"
#include "engine/core/extended_real.h"
#include "engine/core/types.h"

namespace korvel {

// A value as raw bytes. `Size` is the number of readable bytes at `Data` (a fixed-size type
// needs its full size; text may be a whole slot, read up to its terminator).
struct TKRVValueRef {
  const void* Data = nullptr;
  int32_t Size = 0;
  TKRVStorageType Type = stNone;
  bool IsNull = true;
};

enum TKRVCompareCode : int {
  kCompareEqual = 0,
  kCompareLess = 1,
  kCompareGreater = 2,
  kCompareLeftNull = 3,
  kCompareRightNull = 4,
  kCompareBothNull = 5,
};

int CompareValues(const TKRVValueRef& left, const TKRVValueRef& right, bool caseInsensitive,
                  int32_t length = -1, const TKRVEngineSettings& settings = DefaultEngineSettings());

int CompareValuesSign(const TKRVValueRef& left, const TKRVValueRef& right, bool caseInsensitive,
                      int32_t length = -1, const TKRVEngineSettings& settings = DefaultEngineSettings());

// Two non-NULL values of the same type other than stMemo and stWideMemo (left.Type): the
// code CompareValues answers for them, without its NULL and type checks. Callers that
// already know both (index keys) order values through it; CompareValues does too.
int CompareSameTypeValues(const TKRVValueRef& left, const TKRVValueRef& right, bool caseInsensitive,
                          int32_t length = -1);

// A non-NULL value of a 1254 text type (stFixedChar, stString) as a byte string whose plain
// byte order is the case-sensitive order CompareValues gives two values of that one type.
std::string TextSortKey(const TKRVValueRef& value);
// Whether two non-NULL values of one 1254 text type (stFixedChar, stString) are equal in the
// case-sensitive order: exactly when their texts have the same bytes, since that order
// breaks the collation's ties by code units. An equality test needs no collation.
bool SameText(const TKRVValueRef& left, const TKRVValueRef& right);

// The sign of a comparison code (NULL first).
constexpr int CompareCodeSign(int code) noexcept {
  return (code == kCompareLess || code == kCompareLeftNull) ? -1
         : (code == kCompareGreater || code == kCompareRightNull) ? 1
                                                                   : 0;
}

// The comparison code of two ordered numbers.
template <class T>
constexpr int CompareOrder(T a, T b) noexcept {
  return a < b ? kCompareLess : (b < a ? kCompareGreater : kCompareEqual);
}

// Two non-NULL values of the same fixed-size type (IsFixedSizeType), each given by
// FixedStorageTypeSize(type) readable bytes, compared as CompareValues compares them:
// kCompareLess, kCompareEqual or kCompareGreater. CompareValues orders every fixed-size
// type through this function; it is inline so that callers that compare many numbers
// (index keys) can order them without the general path. Callers check the type first:
// any other type answers kCompareEqual.
inline int CompareFixedSizeValues(const uint8_t* left, const uint8_t* right, TKRVStorageType type) noexcept {
  switch (type) {
    case stShortInt: return CompareOrder(LoadI8(left), LoadI8(right));
    case stSmallInt: return CompareOrder(LoadI16(left), LoadI16(right));
    case stInteger:
    case stDate:
    case stTime: return CompareOrder(LoadI32(left), LoadI32(right));
    case stLargeInt: return CompareOrder(LoadI64(left), LoadI64(right));
    case stByte: return CompareOrder(LoadU8(left), LoadU8(right));
    case stWord: return CompareOrder(LoadU16(left), LoadU16(right));
    case stCardinal: return CompareOrder(LoadU32(left), LoadU32(right));
    case stSingle: return CompareOrder(LoadF32(left), LoadF32(right));
    case stDouble:
    case stCurrency: return CompareOrder(LoadF64(left), LoadF64(right));
    case stExtended: return CompareOrder(LoadExtended(left), LoadExtended(right));
    case stDateTime: {
      // By day, then by milliseconds.
      const int c = CompareOrder(LoadI32(left), LoadI32(right));
      return c != kCompareEqual ? c : CompareOrder(LoadI32(left + 4), LoadI32(right + 4));
    }
    case stBoolean: return CompareOrder(LoadU16(left) != 0, LoadU16(right) != 0);
    default: return kCompareEqual;
  }
}

}  // namespace korvel
