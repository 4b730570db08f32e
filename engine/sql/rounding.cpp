/*
 * Rounds by scaling. RoundToDecimals multiplies the value by a power of ten, or divides by it for
 * negative places, in long double. RoundScaled rounds the scaled value to a whole number by the
 * mode, and the power is then undone.
 */
#include "engine/sql/rounding.h"

#include <algorithm>
#include <cmath>

namespace korvel {

namespace {

constexpr long double kTolerance = 5.481726184209375e-16L;

long double RoundScaled(long double y, TKRVRoundMode mode) {
  // The tolerance is relative, so it grows with the magnitude of y.
  const long double tolerance = std::fabs(y) * kTolerance;
  const long double floor = std::floor(y);
  const long double fraction = y - floor;
  // Within the tolerance of a whole number, every mode keeps that number.
  if (fraction <= tolerance) return floor;
  if (1 - fraction <= tolerance) return floor + 1;
  const bool positive = y >= 0;
  switch (mode) {
    case TKRVRoundMode::RndNeg: return floor;
    case TKRVRoundMode::RndPos: return floor + 1;
    case TKRVRoundMode::RndDown: return positive ? floor : floor + 1;
    case TKRVRoundMode::RndUp: return positive ? floor + 1 : floor;
    default: break;
  }
  // Only a near-half reaches the half rules below; anything else goes to the nearest whole number.
  if (std::fabs(fraction - 0.5L) > tolerance) return fraction < 0.5L ? floor : floor + 1;
  switch (mode) {
    // Tests the parity of floor. For -2.5, floor is -3 and fmod gives -1, so the result is -2.
    case TKRVRoundMode::HalfEven: return std::fmod(floor, 2.0L) == 0 ? floor : floor + 1;
    case TKRVRoundMode::HalfPos: return floor + 1;
    case TKRVRoundMode::HalfNeg: return floor;
    case TKRVRoundMode::HalfDown: return positive ? floor : floor + 1;
    default: return positive ? floor + 1 : floor;  // HalfUp
  }
}

}  // namespace

double RoundToDecimals(double value, int64_t decimals, TKRVRoundMode mode) {
  if (!std::isfinite(value)) return value;
  // Beyond these a double has no digits left to round, or every digit rounds away.
  decimals = std::clamp<int64_t>(decimals, -5000, 5000);
  const long double power = std::pow(10.0L, static_cast<long double>(decimals >= 0 ? decimals : -decimals));
  // If the power overflows, positive places leave the value unchanged, and negative places give
  // zero with the value's sign.
  if (!std::isfinite(power)) return decimals >= 0 ? value : std::copysign(0.0, value);
  // For 2.345 to two places, scaled is about 234.5. HalfUp gives 235, and dividing back gives
  // 2.35.
  const long double scaled = decimals >= 0 ? value * power : value / power;
  if (!std::isfinite(scaled)) return value;
  const long double rounded = RoundScaled(scaled, mode);
  const long double result = decimals >= 0 ? rounded / power : rounded * power;
  return static_cast<double>(result);
}

}  // namespace korvel
