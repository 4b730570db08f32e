#include "engine/core/extended_real.h"

#include <cfloat>
#include <cstring>

namespace korvel {

// long double is the x87 format itself: its first 10 bytes are the value.
static_assert(LDBL_MANT_DIG == 64, "stExtended values need long double to be the x87 80-bit extended real");

long double LoadExtended(const void* p) noexcept {
  long double v = 0;
  std::memcpy(&v, p, 10);
  return v;
}

void StoreExtended(void* p, long double v) noexcept { std::memcpy(p, &v, 10); }

}  // namespace korvel
