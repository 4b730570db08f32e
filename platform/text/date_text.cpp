#include "platform/text/date_text.h"

#include <array>
#include <cmath>
#include <limits>

#include "platform/os/clock.h"
#include "platform/text/case_mapping.h"
#include "platform/text/date_time_pattern.h"
#include "platform/text/number_text.h"

namespace platform {

namespace {

// Days from 1970-01-01 to a proleptic Gregorian date, for any year (year 0 = 1 BC).
constexpr int64_t DaysFromCivil(int64_t y, int month, int day) {
  y -= month <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yearOfEra = y - era * 400;
  const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

constexpr int64_t kDayOneFromEpoch = DaysFromCivil(1, 1, 1);

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// ---------------------------------------------------------------------------------------
// Fixed patterns: groups of an exact number of digits, exactly one non-digit between two
// groups, nothing before the first or after the last.

template <size_t N>
bool ScanFixedGroups(std::string_view text, const int (&widths)[N], int (&values)[N]) {
  size_t pos = 0;
  for (size_t g = 0; g < N; ++g) {
    if (g > 0) {
      if (pos >= text.size() || IsDigit(text[pos])) return false;
      ++pos;
    }
    int value = 0;
    for (int k = 0; k < widths[g]; ++k, ++pos) {
      if (pos >= text.size() || !IsDigit(text[pos])) return false;
      value = value * 10 + (text[pos] - '0');
    }
    if (pos < text.size() && IsDigit(text[pos])) return false;  // the group is longer
    values[g] = value;
  }
  return pos == text.size();
}

bool EncodeTime(int hour, int minute, int second, int millisecond, int32_t& ms) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
      millisecond > 999)
    return false;
  ms = ((hour * 60 + minute) * 60 + second) * 1000 + millisecond;
  return true;
}

// ---------------------------------------------------------------------------------------
// Writing a date or time through a pattern.

struct DateTimeFields {
  int year = 0, month = 0, day = 0;
  int dayOfWeek = -1;  // 0 Sunday .. 6 Saturday; -1 for a time without a date
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// 0 for Sunday to 6 for Saturday, the order of the settings' day names. Day 1, 1 January of
// year 1, was a Monday.
int DayOfWeek(int32_t dayNumber) { return static_cast<int>((static_cast<int64_t>(dayNumber) % 7 + 7) % 7); }

DateTimeFields DateFields(int32_t dayNumber) {
  DateTimeFields f;
  DecodeDayNumber(dayNumber, f.year, f.month, f.day);
  f.dayOfWeek = DayOfWeek(dayNumber);
  return f;
}

void AppendPadded(std::string& out, int64_t value, size_t width) {
  if (value < 0) {
    out += '-';
    value = -value;
  }
  const std::string digits = IntToStr(value);
  if (digits.size() < width) out.append(width - digits.size(), '0');
  out += digits;
}

// A number of one or two digits (d, dd, M, MM) or, from three letters on, a name: the short
// one for three, the long one for more. Fields without a date have no name.
template <size_t N>
void AppendNumberOrName(std::string& out, size_t run, int number, int nameIndex,
                        const std::array<std::string, N>& shortNames, const std::array<std::string, N>& longNames) {
  if (run <= 2) {
    AppendPadded(out, number, run);
  } else if (nameIndex >= 0 && static_cast<size_t>(nameIndex) < N) {
    out += (run == 3 ? shortNames : longNames)[static_cast<size_t>(nameIndex)];
  }
}

// "AM/PM" (any case) writes those letters, lower case when the part starts with "a"; "AMPM"
// and "tt" write the settings' texts.
void AppendHalfDay(std::string& out, std::string_view part, bool pm, const FormatSettings& settings) {
  if (part.size() == 5) {
    const bool lower = part[0] == 'a';
    out += pm ? (lower ? "pm" : "PM") : (lower ? "am" : "AM");
  } else {
    out += pm ? settings.TimePMString : settings.TimeAMString;
  }
}

std::string FormatPattern(std::string_view pattern, const DateTimeFields& f, const FormatSettings& settings) {
  const bool twelveHour = PatternHasHalfDay(pattern, PatternNotation::Settings);
  std::string out;
  PatternPart part;
  for (size_t pos = 0; NextPatternPart(pattern, PatternNotation::Settings, pos, part);) {
    if (part.kind == PatternPart::Kind::Literal) {
      out += part.text;
      continue;
    }
    if (part.kind == PatternPart::Kind::HalfDay) {
      AppendHalfDay(out, part.text, f.hour >= 12, settings);
      continue;
    }
    const size_t run = part.text.size();
    const size_t width = run >= 2 ? 2 : 1;
    switch (part.letter) {
      case 'd':
        AppendNumberOrName(out, run, f.day, f.dayOfWeek, settings.ShortDayNames, settings.LongDayNames);
        break;
      case 'M':
        AppendNumberOrName(out, run, f.month, f.month - 1, settings.ShortMonthNames, settings.LongMonthNames);
        break;
      case 'y':
        if (run <= 2) AppendPadded(out, std::abs(f.year) % 100, 2);
        else AppendPadded(out, f.year, 4);
        break;
      case 'H': AppendPadded(out, f.hour, width); break;
      case 'h': AppendPadded(out, twelveHour ? (f.hour % 12 == 0 ? 12 : f.hour % 12) : f.hour, width); break;
      case 'm': AppendPadded(out, f.minute, width); break;
      case 's': AppendPadded(out, f.second, width); break;
      case 'z': AppendPadded(out, f.millisecond, run >= 2 ? 3 : 1); break;
      case '/': out.append(run, settings.DateSeparator); break;
      case ':': out.append(run, settings.TimeSeparator); break;
      default: out += part.text; break;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// Reading dates and times as the settings write them.

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ == text_.size(); }
  size_t Position() const { return pos_; }
  void SkipBlanks() {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
  }
  bool Char(char c) {
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // minDigits..maxDigits digits, and no further digit after them.
  bool Number(int minDigits, int maxDigits, int& value, int& digits) {
    SkipBlanks();
    value = 0;
    digits = 0;
    while (pos_ < text_.size() && IsDigit(text_[pos_])) {
      if (++digits > maxDigits) return false;
      value = value * 10 + (text_[pos_++] - '0');
    }
    return digits >= minDigits;
  }
  // A word compared without regard to case (Turkish rules, so "öö" is "ÖÖ").
  bool Word(std::string_view word) {
    SkipBlanks();
    if (word.empty() || text_.size() - pos_ < word.size()) return false;
    if (UpperTurkishCp1254(text_.substr(pos_, word.size())) != UpperTurkishCp1254(word)) return false;
    pos_ += word.size();
    return true;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

enum class DateOrder { DMY, MDY, YMD };

DateOrder OrderOf(std::string_view shortDateFormat) {
  for (char c : shortDateFormat) {
    if (c == 'd' || c == 'D') return DateOrder::DMY;
    if (c == 'M' || c == 'm') return DateOrder::MDY;
    if (c == 'y' || c == 'Y') return DateOrder::YMD;
  }
  return DateOrder::MDY;
}

// A year written with one or two digits lies in the hundred years that start `window`
// years before the current one; with a window of 0, in the current century.
int ExpandTwoDigitYear(int year, int window) {
  const int current = Now().year;  // the platform clock, which tests can set
  if (window <= 0) return current / 100 * 100 + year;
  const int base = current - window;
  int expanded = base / 100 * 100 + year;
  if (expanded < base) expanded += 100;
  return expanded;
}

bool ScanDate(Scanner& in, const FormatSettings& settings, int32_t& dayNumber) {
  const DateOrder order = OrderOf(settings.ShortDateFormat);
  const size_t yearAt = order == DateOrder::YMD ? 0 : 2;
  int n[3], digits[3];
  for (size_t k = 0; k < 3; ++k)
    if ((k > 0 && !in.Char(settings.DateSeparator)) || !in.Number(1, k == yearAt ? 4 : 2, n[k], digits[k]))
      return false;
  int year, month, day;
  switch (order) {
    case DateOrder::DMY: day = n[0], month = n[1], year = n[2]; break;
    case DateOrder::MDY: month = n[0], day = n[1], year = n[2]; break;
    default: year = n[0], month = n[1], day = n[2]; break;
  }
  if (digits[yearAt] <= 2) year = ExpandTwoDigitYear(year, settings.TwoDigitYearCenturyWindow);
  return TryEncodeDayNumber(year, month, day, dayNumber);
}

// 0 before noon, 12 after, -1 when the text holds no AM/PM word here.
int ScanAmPm(Scanner& in, const FormatSettings& settings) {
  if (in.Word(settings.TimeAMString) || in.Word("AM")) return 0;
  if (in.Word(settings.TimePMString) || in.Word("PM")) return 12;
  return -1;
}

// H[H]:M[M][:S[S][.zzz]] with an AM/PM word before or after; the decimal part may use "."
// or the settings' decimal separator.
bool ScanTime(Scanner& in, const FormatSettings& settings, int32_t& ms) {
  int baseHour = ScanAmPm(in, settings);
  int hour, minute, second = 0, millisecond = 0, digits;
  if (!in.Number(1, 2, hour, digits) || !in.Char(settings.TimeSeparator) || !in.Number(1, 2, minute, digits))
    return false;
  if (in.Char(settings.TimeSeparator)) {
    if (!in.Number(1, 2, second, digits)) return false;
    if (in.Char('.') || (settings.DecimalSeparator != settings.TimeSeparator && in.Char(settings.DecimalSeparator)))
      if (!in.Number(3, 3, millisecond, digits)) return false;
  }
  if (baseHour < 0) baseHour = ScanAmPm(in, settings);
  if (baseHour >= 0) {
    if (hour < 1 || hour > 12) return false;
    hour = hour % 12 + baseHour;
  }
  in.SkipBlanks();
  return EncodeTime(hour, minute, second, millisecond, ms);
}

}  // namespace

bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

bool TryEncodeDayNumber(int year, int month, int day, int32_t& dayNumber) {
  if (!IsValidDate(year, month, day)) return false;
  dayNumber = static_cast<int32_t>(DaysFromCivil(year, month, day) - kDayOneFromEpoch + 1);
  return true;
}

void DecodeDayNumber(int32_t dayNumber, int& year, int& month, int& day) {
  // Inverse of DaysFromCivil; defined for every 32-bit day number.
  const int64_t z = static_cast<int64_t>(dayNumber) - 1 + kDayOneFromEpoch + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t dayOfEra = z - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t mp = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yearOfEra + era * 400 + (month <= 2));
}

void DecodeTime(int32_t ms, int& hour, int& minute, int& second, int& millisecond) {
  int64_t v = ms;
  v = (v < 0 ? -v : v) % kMsPerDay;
  hour = static_cast<int>(v / 3600000);
  minute = static_cast<int>(v / 60000 % 60);
  second = static_cast<int>(v / 1000 % 60);
  millisecond = static_cast<int>(v % 1000);
}

bool DateTimeToParts(double dateTime, int32_t& dayNumber, int32_t& ms) {
  if (!std::isfinite(dateTime)) return false;
  const double whole = std::trunc(dateTime);
  // Compared as doubles first: exact at these magnitudes, and no cast of a huge value.
  const double day = whole + kDateDelta;
  if (day < std::numeric_limits<int32_t>::min() || day > std::numeric_limits<int32_t>::max()) return false;
  // The fraction is the time of day also for negative values.
  const long double fraction = std::fabs(dateTime - whole);
  int64_t time;
  if (!TryRoundHalfEvenToInt64(fraction * static_cast<long double>(kMsPerDay), time)) return false;
  int64_t resultDay = static_cast<int64_t>(day);
  if (time == kMsPerDay) {  // rounded up to the next midnight
    time = 0;
    ++resultDay;
    if (resultDay > std::numeric_limits<int32_t>::max()) return false;
  }
  dayNumber = static_cast<int32_t>(resultDay);
  ms = static_cast<int32_t>(time);
  return true;
}

double PartsToDateTime(int32_t dayNumber, int32_t ms) {
  const double days = static_cast<double>(static_cast<int64_t>(dayNumber) - kDateDelta);
  const double fraction = static_cast<double>(ms) / kMsPerDay;
  return days < 0 ? days - fraction : days + fraction;
}

bool TryParseIsoDateTime(std::string_view text, int32_t& dayNumber, int32_t& ms) {
  static constexpr int kWidths[6] = {4, 2, 2, 2, 2, 2};
  int v[6];
  int32_t day, time;
  if (!ScanFixedGroups(text, kWidths, v) || !TryEncodeDayNumber(v[0], v[1], v[2], day) ||
      !EncodeTime(v[3], v[4], v[5], 0, time))
    return false;
  dayNumber = day;
  ms = time;
  return true;
}

bool TryParseIsoDate(std::string_view text, int32_t& dayNumber) {
  static constexpr int kWidths[3] = {4, 2, 2};
  int v[3];
  return ScanFixedGroups(text, kWidths, v) && TryEncodeDayNumber(v[0], v[1], v[2], dayNumber);
}

bool TryParseIsoTime(std::string_view text, int32_t& ms) {
  static constexpr int kWidths[3] = {2, 2, 2};
  int v[3];
  return ScanFixedGroups(text, kWidths, v) && EncodeTime(v[0], v[1], v[2], 0, ms);
}

std::string FormatDateTime(std::string_view pattern, int32_t dayNumber, int32_t ms, const FormatSettings& settings) {
  DateTimeFields f = DateFields(dayNumber);
  DecodeTime(ms, f.hour, f.minute, f.second, f.millisecond);
  return FormatPattern(pattern, f, settings);
}

std::string DateToStr(int32_t dayNumber, const FormatSettings& settings) {
  return FormatPattern(settings.ShortDateFormat, DateFields(dayNumber), settings);
}

std::string TimeToStr(int32_t ms, const FormatSettings& settings) {
  DateTimeFields f;
  DecodeTime(ms, f.hour, f.minute, f.second, f.millisecond);
  return FormatPattern(settings.LongTimeFormat, f, settings);
}

std::string DateTimeToStr(int32_t dayNumber, int32_t ms, const FormatSettings& settings) {
  std::string text = DateToStr(dayNumber, settings);
  if (static_cast<int64_t>(ms) % kMsPerDay != 0) {
    text += ' ';
    text += TimeToStr(ms, settings);
  }
  return text;
}

bool TryStrToDate(std::string_view text, const FormatSettings& settings, int32_t& dayNumber) {
  Scanner in(text);
  int32_t day;
  if (!ScanDate(in, settings, day)) return false;
  in.SkipBlanks();
  if (!in.AtEnd()) return false;
  dayNumber = day;
  return true;
}

bool TryStrToTime(std::string_view text, const FormatSettings& settings, int32_t& ms) {
  Scanner in(text);
  int32_t time;
  if (!ScanTime(in, settings, time) || !in.AtEnd()) return false;
  ms = time;
  return true;
}

bool TryStrToDateTime(std::string_view text, const FormatSettings& settings, int32_t& dayNumber, int32_t& ms) {
  Scanner in(text);
  int32_t day, time = 0;
  if (ScanDate(in, settings, day)) {
    in.SkipBlanks();
    if (in.AtEnd() || (ScanTime(in, settings, time) && in.AtEnd())) {
      dayNumber = day;
      ms = time;
      return true;
    }
    return false;
  }
  // A time alone is that time on the platform's day 0, 30 December 1899.
  if (!TryStrToTime(text, settings, time)) return false;
  dayNumber = kDateDelta;
  ms = time;
  return true;
}

}  // namespace platform
