#include "platform/text/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>

namespace platform {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

int HexDigit(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Decimal numbers must fit the signed type. Hexadecimal numbers are bit patterns of the
// type's width, so "$FFFFFFFF" is -1 for a 32-bit integer, as the platform reads them.
template <class T>
bool ParseInteger(std::string_view text, T& value) {
  using U = std::make_unsigned_t<T>;
  text = TrimBlanks(text);
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  bool hex = false;
  if (i < text.size() && text[i] == '$') {
    hex = true;
    i += 1;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i == text.size()) return false;

  U magnitude = 0;
  if (hex) {
    for (; i < text.size(); ++i) {
      const int d = HexDigit(text[i]);
      if (d < 0 || magnitude > (std::numeric_limits<U>::max() >> 4)) return false;
      magnitude = static_cast<U>((magnitude << 4) | static_cast<U>(d));
    }
  } else {
    const U limit = negative ? static_cast<U>(static_cast<U>(std::numeric_limits<T>::max()) + 1)
                             : static_cast<U>(std::numeric_limits<T>::max());
    for (; i < text.size(); ++i) {
      if (!IsDigit(text[i])) return false;
      const U d = static_cast<U>(text[i] - '0');
      if (magnitude > (limit - d) / 10) return false;
      magnitude = static_cast<U>(magnitude * 10 + d);
    }
  }
  // Unsigned arithmetic wraps; the conversion to the signed type is modular.
  value = static_cast<T>(negative ? static_cast<U>(U{0} - magnitude) : magnitude);
  return true;
}

// The shape of a decimal number: [sign] digits [separator digits] [E [sign] digits], with
// at least one digit before the exponent. Nothing else is a number: no "inf", "nan",
// hexadecimal floats or thousand separators.
struct DecimalShape {
  bool negative = false;
  size_t numberStart = 0;  // first character after a '+' sign
  std::string_view integerDigits;
  std::string_view fractionDigits;
  int64_t exponent = 0;  // saturated, far beyond every representable magnitude
};

bool ScanDecimal(std::string_view text, char separator, DecimalShape& shape) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    shape.negative = text[i] == '-';
    shape.numberStart = text[i] == '+' ? 1 : 0;
    ++i;
  }
  size_t start = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  shape.integerDigits = text.substr(start, i - start);
  if (i < text.size() && text[i] == separator) {
    start = ++i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    shape.fractionDigits = text.substr(start, i - start);
  }
  if (shape.integerDigits.empty() && shape.fractionDigits.empty()) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
    if (i == text.size()) return false;
    int64_t e = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) e = std::min<int64_t>(e * 10 + (text[i] - '0'), 1'000'000'000);
    shape.exponent = negativeExponent ? -e : e;
  }
  return i == text.size();
}

// Decimal exponent of the leading non-zero digit (x = d.ddd * 10^result); false when every
// digit is zero.
bool LeadingExponent(const DecimalShape& shape, int64_t& result) {
  for (size_t k = 0; k < shape.integerDigits.size(); ++k)
    if (shape.integerDigits[k] != '0') {
      result = static_cast<int64_t>(shape.integerDigits.size() - k) - 1 + shape.exponent;
      return true;
    }
  for (size_t k = 0; k < shape.fractionDigits.size(); ++k)
    if (shape.fractionDigits[k] != '0') {
      result = -static_cast<int64_t>(k) - 1 + shape.exponent;
      return true;
    }
  return false;
}

template <class F>
F RoundHalfEvenOf(F x) {
  if (!std::isfinite(x)) return x;
  const F floor = std::floor(x);
  const F diff = x - floor;  // exact
  F r = floor;
  if (diff > F(0.5) || (diff == F(0.5) && std::fmod(floor, F(2)) != 0)) r = floor + 1;
  return r == 0 ? std::copysign(F(0), x) : r;
}

bool LongDoubleToInt64(long double r, int64_t& result) {
  // -2^63 and 2^63 are exact in long double; NaN fails both comparisons.
  if (!(r >= -9223372036854775808.0L && r < 9223372036854775808.0L)) return false;
  result = static_cast<int64_t>(r);
  return true;
}

constexpr int64_t kCurrencyScale = 10000;

// The text of a scaled integer amount: the integer part, then up to four decimals without
// trailing zeros.
std::string ScaledToText(int64_t scaled, char separator) {
  const bool negative = scaled < 0;
  const uint64_t magnitude = negative ? uint64_t{0} - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  std::string out = negative ? "-" : "";
  out += UIntToStr(magnitude / kCurrencyScale);
  uint64_t fraction = magnitude % kCurrencyScale;
  if (fraction != 0) {
    std::string digits = UIntToStr(fraction);
    digits.insert(0, 4 - digits.size(), '0');
    while (digits.back() == '0') digits.pop_back();
    out += separator;
    out += digits;
  }
  return out;
}

std::string NonFiniteText(long double value) {
  if (std::isnan(value)) return "NAN";
  return value > 0 ? "INF" : "-INF";
}

}  // namespace

bool TryStrToInt(std::string_view text, int32_t& value) { return ParseInteger(text, value); }
bool TryStrToInt64(std::string_view text, int64_t& value) { return ParseInteger(text, value); }

namespace {

// The float parse for either width: the shape is checked here, the digits are converted by
// from_chars, which rounds correctly into the target type.
template <class Float>
bool ParseFloat(std::string_view text, Float& value) {
  text = TrimBlanks(text);
  DecimalShape shape;
  if (!ScanDecimal(text, '.', shape)) return false;
  int64_t leading;
  if (!LeadingExponent(shape, leading)) {
    value = shape.negative ? -Float(0) : Float(0);
    return true;
  }
  Float parsed = 0;
  const char* first = text.data() + shape.numberStart;
  const char* last = text.data() + text.size();
  const auto [end, ec] = std::from_chars(first, last, parsed, std::chars_format::general);
  if (ec == std::errc::result_out_of_range && leading < 0) {
    // Too small for the type: zero, as the floating-point unit's underflow gives.
    value = shape.negative ? -Float(0) : Float(0);
    return true;
  }
  if (ec != std::errc() || end != last) return false;
  value = parsed;
  return true;
}

}  // namespace

bool TryStrToFloat(std::string_view text, long double& value) { return ParseFloat(text, value); }
bool TryStrToFloat(std::string_view text, double& value) { return ParseFloat(text, value); }

bool TryStrToCurr(std::string_view text, const FormatSettings& settings, double& value) {
  text = TrimBlanks(text);
  DecimalShape shape;
  if (!ScanDecimal(text, settings.DecimalSeparator, shape)) return false;
  int64_t leading;
  if (!LeadingExponent(shape, leading)) {
    value = 0;
    return true;
  }
  // Rounded on the decimal digits themselves, so that "0,00005" is an exact tie and rounds
  // to even like every other half.
  std::string significant;  // the digits from the leading non-zero one on
  for (std::string_view part : {shape.integerDigits, shape.fractionDigits})
    for (char c : part)
      if (!significant.empty() || c != '0') significant += c;
  // Digits at or above 10^-4; 20 of them exceed every 64-bit amount.
  const int64_t kept = leading + 5;
  if (kept > 19) return false;
  uint64_t scaled = 0;
  for (int64_t k = 0; k < kept; ++k)
    scaled = scaled * 10 + (static_cast<size_t>(k) < significant.size() ? static_cast<uint64_t>(significant[k] - '0') : 0);
  // The first dropped digit, and whether anything non-zero follows it.
  int first = 0;
  bool sticky = true;  // when kept < 0 the whole (non-zero) number lies below that digit
  if (kept >= 0) {
    const size_t at = static_cast<size_t>(kept);
    first = at < significant.size() ? significant[at] - '0' : 0;
    sticky = at + 1 < significant.size() && significant.find_first_not_of('0', at + 1) != std::string::npos;
  }
  if (first > 5 || (first == 5 && (sticky || (scaled & 1) != 0))) ++scaled;
  const uint64_t limit = shape.negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  if (scaled > limit) return false;
  const int64_t amount = shape.negative ? static_cast<int64_t>(uint64_t{0} - scaled) : static_cast<int64_t>(scaled);
  value = static_cast<double>(static_cast<long double>(amount) / kCurrencyScale);
  return true;
}

std::string IntToStr(int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string UIntToStr(uint64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

namespace {

// Fifteen significant digits of either width; to_chars rounds correctly from the value's own
// binary form, and is much faster for double than for the 80-bit type.
template <class Float>
std::string FormatFloat(Float value, const FormatSettings& settings) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  if (value == 0) return "0";
  // Fifteen significant digits, correctly rounded: "d.dddddddddddddde+XX".
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 14);
  const std::string_view sci(buffer, static_cast<size_t>(result.ptr - buffer));
  const size_t e = sci.find('e');
  std::string digits;
  digits += sci[0];
  digits += sci.substr(2, e - 2);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int exponent = 0;
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);

  std::string out = value < 0 ? "-" : "";
  if (exponent > 14 || exponent < -5) {
    out += digits[0];
    if (digits.size() > 1) {
      out += settings.DecimalSeparator;
      out.append(digits, 1);
    }
    out += 'E';
    out += IntToStr(exponent);
  } else if (exponent >= 0) {
    const size_t integerDigits = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= integerDigits) {
      out += digits;
      out.append(integerDigits - digits.size(), '0');
    } else {
      out.append(digits, 0, integerDigits);
      out += settings.DecimalSeparator;
      out.append(digits, integerDigits);
    }
  } else {
    out += '0';
    out += settings.DecimalSeparator;
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out += digits;
  }
  return out;
}

}  // namespace

std::string FloatToStr(long double value, const FormatSettings& settings) { return FormatFloat(value, settings); }
std::string FloatToStr(double value, const FormatSettings& settings) { return FormatFloat(value, settings); }

std::string CurrToStr(double value, const FormatSettings& settings) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  int64_t scaled;
  if (TryCurrencyScaled(value, scaled)) return ScaledToText(scaled, settings.DecimalSeparator);
  // Beyond the integer range a double's step is at least 1/8: its exact fixed-point text
  // needs no rounding at four decimals.
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
  std::string out(buffer, result.ptr);
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  else out[out.find('.')] = settings.DecimalSeparator;
  return out;
}

double RoundHalfEven(double value) { return RoundHalfEvenOf(value); }

bool TryRoundHalfEvenToInt64(long double value, int64_t& result) {
  return LongDoubleToInt64(RoundHalfEvenOf(value), result);
}

bool TryCurrencyScaled(double value, int64_t& scaled) {
  // A double times 10000 needs at most 53 + 14 bits: exact in the 64-bit long double
  // mantissa.
  return TryRoundHalfEvenToInt64(static_cast<long double>(value) * kCurrencyScale, scaled);
}

bool TryTruncToInt64(long double value, int64_t& result) { return LongDoubleToInt64(std::trunc(value), result); }

}  // namespace platform
