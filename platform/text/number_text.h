// Number text with the behaviour of the platform the engine was written for.
//
// Integer parse: leading and trailing blanks, an optional sign, decimal digits or a
// hexadecimal number written "$1F" or "0x1F"; nothing else may follow. Out of range fails.
// Float parse: always "." as decimal separator (whatever the settings say), an optional
// exponent; no thousand separators, "inf", "nan" or hexadecimal floats.
// Float text: at most 15 significant digits, trailing zeros removed, fixed notation when
// the integer part has at most 15 digits and |x| >= 0.00001, else "1E20" / "1E-6" style;
// the settings' decimal separator. Currency: rounded half-even to four decimals.
// "Round" everywhere means round half to even.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text/format_settings.h"

namespace platform {

bool TryStrToInt(std::string_view text, int32_t& value);
bool TryStrToInt64(std::string_view text, int64_t& value);
bool TryStrToFloat(std::string_view text, long double& value);
// The same parse rounded directly into a double (no double rounding through long double).
bool TryStrToFloat(std::string_view text, double& value);
// Currency text uses the settings' decimal separator; the result is rounded to 4 decimals.
bool TryStrToCurr(std::string_view text, const FormatSettings& settings, double& value);

std::string IntToStr(int64_t value);
std::string UIntToStr(uint64_t value);
std::string FloatToStr(long double value, const FormatSettings& settings);
std::string FloatToStr(double value, const FormatSettings& settings);
std::string CurrToStr(double value, const FormatSettings& settings);

// Round half to even.
double RoundHalfEven(double value);
// Round half to even to an integer; false when the result is outside int64.
bool TryRoundHalfEvenToInt64(long double value, int64_t& result);
// A currency amount scaled by 10000, rounded half to even: the product is exact in long
// double, so the rounding sees the true value. False when it is outside int64 (or not a number).
bool TryCurrencyScaled(double value, int64_t& scaled);
// Truncation toward zero; false when the result is outside int64 (or not a number).
bool TryTruncToInt64(long double value, int64_t& result);

}  // namespace platform
