// The 10-byte x87 extended real of stExtended values: 64-bit significand with an explicit
// integer bit, 15-bit biased exponent, sign, little-endian. The engine is built for x86-64,
// where long double is that format, so the bytes are copied (a build elsewhere stops at a
// static_assert).
#pragma once

#include <cstdint>

namespace korvel {

long double LoadExtended(const void* p) noexcept;
void StoreExtended(void* p, long double v) noexcept;

}  // namespace korvel
