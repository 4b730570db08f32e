// ROUND's arithmetic: a double rounded to a number of decimal places (negative: to tens,
// hundreds, ...) by one of nine modes. The value is scaled by the power of ten first, in
// extended precision; a scaled value within |scaled| x 5.481726184209375e-16 of a half (or,
// for the directed modes, of a whole number) counts as that half (or whole number), so that
// binary rounding errors of decimal values do not decide the result: 2.345 to two places,
// halves up, is 2.35. NaN and infinities are answered unchanged, and so is a value that
// scaling would overflow.
#pragma once

#include <cstdint>

namespace korvel {

enum class TKRVRoundMode : uint8_t {
  HalfEven,  // halves to the even neighbour
  HalfPos,   // halves towards +infinity
  HalfNeg,   // halves towards -infinity
  HalfDown,  // halves towards zero
  HalfUp,    // halves away from zero
  RndNeg,    // towards -infinity
  RndPos,    // towards +infinity
  RndDown,   // towards zero
  RndUp,     // away from zero
};

double RoundToDecimals(double value, int64_t decimals, TKRVRoundMode mode);

}  // namespace korvel
