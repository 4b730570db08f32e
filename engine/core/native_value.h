// The native numbers and texts inside value and record bytes, read and written by storage
// type: integers extend by their signedness when read and are truncated to their width
// when written; floats read as long double and are written with a range check; text ends
// at its terminator or at the end of its slot.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/common/little_endian.h"
#include "engine/core/extended_real.h"
#include "engine/core/types.h"

namespace korvel {

// An integer type's value, sign-extended for signed types and zero-extended for unsigned ones.
inline int64_t LoadIntegerValue(const void* p, TKRVStorageType type) noexcept {
  switch (type) {
    case stShortInt: return LoadI8(p);
    case stSmallInt: return LoadI16(p);
    case stInteger: return LoadI32(p);
    case stByte: return LoadU8(p);
    case stWord: return LoadU16(p);
    case stCardinal: return LoadU32(p);
    default: return LoadI64(p);  // stLargeInt
  }
}

// Whether `v` lies in the range of an integer type.
inline bool FitsIntegerType(int64_t v, TKRVStorageType type) noexcept {
  switch (type) {
    case stShortInt: return v >= INT8_MIN && v <= INT8_MAX;
    case stSmallInt: return v >= INT16_MIN && v <= INT16_MAX;
    case stInteger: return v >= INT32_MIN && v <= INT32_MAX;
    case stByte: return v >= 0 && v <= UINT8_MAX;
    case stWord: return v >= 0 && v <= UINT16_MAX;
    case stCardinal: return v >= 0 && v <= UINT32_MAX;
    default: return true;  // stLargeInt
  }
}

// Writes the low bytes of `v` in an integer type's width; answers the width.
inline int32_t StoreIntegerValue(void* p, TKRVStorageType type, uint64_t v) noexcept {
  switch (type) {
    case stShortInt:
    case stByte: StoreU8(p, static_cast<uint8_t>(v)); return 1;
    case stSmallInt:
    case stWord: StoreU16(p, static_cast<uint16_t>(v)); return 2;
    case stInteger:
    case stCardinal: StoreU32(p, static_cast<uint32_t>(v)); return 4;
    default: StoreU64(p, v); return 8;  // stLargeInt
  }
}

// A float type's (or stCurrency's) value.
inline long double LoadFloatValue(const void* p, TKRVStorageType type) noexcept {
  switch (type) {
    case stSingle: return LoadF32(p);
    case stExtended: return LoadExtended(p);
    default: return LoadF64(p);  // stDouble, stCurrency
  }
}

// What a float store does with a finite value beyond the target type's range.
enum class TKRVFloatOverflow : uint8_t {
  Refuse,    // nothing is written; the store answers false
  Saturate,  // the infinity of the value's sign is written
};

// Writes `x` rounded to a float type (stSingle, stExtended; anything else as a double, as
// stDouble and stCurrency are stored). Infinities and NaN are written as they are; a finite
// value beyond the type's range follows `overflow`. Answers whether a value was written.
inline bool StoreFloatValue(void* p, TKRVStorageType type, long double x, TKRVFloatOverflow overflow) noexcept {
  const long double limit = type == stSingle ? FLT_MAX : type == stExtended ? LDBL_MAX : DBL_MAX;
  if (std::isfinite(x) && std::fabs(x) > limit) {
    if (overflow == TKRVFloatOverflow::Refuse) return false;
    x = std::signbit(x) ? -HUGE_VALL : HUGE_VALL;
  }
  switch (type) {
    case stSingle: StoreF32(p, static_cast<float>(x)); break;
    case stExtended: StoreExtended(p, x); break;
    default: StoreF64(p, static_cast<double>(x)); break;
  }
  return true;
}

// Characters of the zero-terminated text in a slot of `bytes` bytes: code page 1254 text
// counts bytes up to its zero byte, UTF-16 text (`wide`, possibly unaligned) code units up
// to its zero unit. Text without a terminator fills the slot; the odd last byte of a wide
// slot is not part of it.
inline size_t SlotTextLength(const void* slot, size_t bytes, bool wide) noexcept {
  if (bytes == 0) return 0;
  const auto* p = static_cast<const uint8_t*>(slot);
  if (!wide) {
    const void* zero = std::memchr(p, 0, bytes);
    return zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - p) : bytes;
  }
  const size_t units = bytes / 2;
  size_t n = 0;
  while (n < units && (p[2 * n] | p[2 * n + 1]) != 0) ++n;
  return n;
}

// Copies `units` UTF-16 code units of possibly unaligned little-endian bytes.
inline void LoadWideUnits(const void* bytes, size_t units, char16_t* out) noexcept {
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < units; ++i) out[i] = LoadU16(p + 2 * i);
}

}  // namespace korvel
