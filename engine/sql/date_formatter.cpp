/*
 * Compiles a date format string once, in the constructor, into a list of word and literal
 * instructions, and then walks that list both ways. Format turns a day number and milliseconds
 * into text under the given format settings, and Parse reads text back into the same two numbers.
 * The constructor also sets the result type from the kinds of word that appear. Instruction codes
 * are indexes into kWords, so that table's order must match the TDateFormatWord enumeration.
 * IsoDateText and IsoTimeText each keep one static formatter.
 */
#include "engine/sql/date_formatter.h"

#include <array>
#include <cstdio>

#include "engine/common/exception.h"
#include "platform/text/date_text.h"

namespace korvel {

namespace {

// Indexed by TDateFormatWord: a match at index w is stored as code w. IsDateWord relies on all
// date words coming before the time words.
constexpr std::array<std::string_view, 26> kWords = {
    "YYYY", "YY", "YEAR", "Q", "MONTH", "MON", "MM", "M", "RM", "DDD", "DD", "DAY", "DY",
    "DW", "D", "HH12", "HH24", "HH", "H12", "H24", "H", "NN", "N", "SS", "S", "AMPM"};
// Size of the upper-cased look-ahead buffer; it must be at least the longest entry of kWords, or
// that word could never match.
constexpr size_t kLongestWord = 5;  // MONTH

// Indexed by month - 1 for RM.
constexpr std::array<std::string_view, 12> kRoman = {"I", "II", "III", "IV", "V", "VI",
                                                     "VII", "VIII", "IX", "X", "XI", "XII"};

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Codes 0 to 14 (YYYY to D) are date words, and any other matched word is a time word; literal
// instructions never reach this check.
bool IsDateWord(int code) { return code <= TDateFormater::dfD; }

// Zero-padded to at least `digits` digits; a wider value is written in full, e.g. Padded(12345, 4)
// gives 12345.
std::string Padded(int value, int digits) {
  char b[16];
  std::snprintf(b, sizeof(b), "%0*d", digits, value);
  return b;
}

// There is no 12 in place of 0: hours 0 and 12 both give 0, and 13 gives 1.
int Hour12(int hour) { return hour % 12; }

}  // namespace

TDateFormater::TDateFormater(std::string_view format) : format_(format) {
  bool hasDate = false, hasTime = false;
  // Consecutive literal pieces merge into one instruction, so 'a''b' or two stray characters in a
  // row become a single literal.
  auto addLiteral = [this](std::string_view text) {
    if (!instructions_.empty() && instructions_.back().Code == dfLiteral) {
      instructions_.back().Text += text;
    } else {
      instructions_.push_back({dfLiteral, std::string(text)});
    }
  };
  size_t pos = 0;
  while (pos < format.size()) {
    const char c = format[pos];
    if (c == '\'' || c == '"') {
      // An unclosed quote runs to the end of the format; the quote characters themselves are never
      // copied.
      const size_t close = format.find(c, pos + 1);
      const size_t end = close == std::string_view::npos ? format.size() : close;
      addLiteral(format.substr(pos + 1, end - pos - 1));
      pos = close == std::string_view::npos ? end : close + 1;
      continue;
    }
    // upper has no terminator and only `available` characters filled, so each comparison is
    // bounded by word.size() <= available.
    char upper[kLongestWord];
    const size_t available = std::min(kLongestWord, format.size() - pos);
    for (size_t i = 0; i < available; ++i) upper[i] = Upper(format[pos + i]);
    int best = -1;
    // Every word is tried and the longest match wins, so MONTH beats MON and M, and HH24 beats HH
    // and H; on equal length the earlier entry stays.
    for (size_t w = 0; w < kWords.size(); ++w) {
      const std::string_view word = kWords[w];
      if (word.size() <= available && std::string_view(upper, word.size()) == word &&
          (best < 0 || word.size() > kWords[static_cast<size_t>(best)].size()))
        best = static_cast<int>(w);
    }
    if (best < 0) {
      addLiteral(format.substr(pos, 1));
      ++pos;
      continue;
    }
    const size_t length = kWords[static_cast<size_t>(best)].size();
    // The word keeps its text as written, because Parse skips words it does not read by the length
    // of that text.
    instructions_.push_back({static_cast<TDateFormatWord>(best), std::string(format.substr(pos, length))});
    (IsDateWord(best) ? hasDate : hasTime) = true;
    pos += length;
  }
  // Example: YYYY-MM-DD gives stDate and HH24:NN gives stTime; a mix of both kinds, or a format
  // with no word at all, gives stDateTime.
  resultType_ = hasDate && !hasTime ? stDate : hasTime && !hasDate ? stTime : stDateTime;
}

std::string TDateFormater::Format(int32_t dayNumber, int32_t ms, const platform::FormatSettings& settings) const {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, milli = 0;
  platform::DecodeDayNumber(dayNumber, year, month, day);
  platform::DecodeTime(ms, hour, minute, second, milli);
  // Day 1 (1 January of year 1) was a Monday; the week starts with Sunday as 1.
  const int dayOfWeek = static_cast<int>(((dayNumber % 7) + 7) % 7) + 1;
  std::string out;
  for (const TInstruction& in : instructions_) {
    switch (in.Code) {
      case dfYYYY:
      case dfYEAR: out += Padded(year, 4); break;
      // Example: 2006 gives 06; adding 100 before the second modulo keeps a negative year from
      // giving a negative remainder.
      case dfYY: out += Padded(((year % 100) + 100) % 100, 2); break;
      // Months 1 to 3 give quarter 1, and months 10 to 12 give quarter 4.
      case dfQ: out += std::to_string((month - 1) / 3 + 1); break;
      // The name tables are indexed from zero, hence month - 1.
      case dfMONTH: out += settings.LongMonthNames[static_cast<size_t>(month - 1)]; break;
      case dfMON: out += settings.ShortMonthNames[static_cast<size_t>(month - 1)]; break;
      case dfMM: out += Padded(month, 2); break;
      case dfM: out += std::to_string(month); break;
      case dfRM: out += kRoman[static_cast<size_t>(month - 1)]; break;
      case dfDDD: out += settings.ShortDayNames[static_cast<size_t>(dayOfWeek - 1)]; break;
      case dfDD: out += Padded(day, 2); break;
      case dfDAY: out += settings.LongDayNames[static_cast<size_t>(dayOfWeek - 1)]; break;
      case dfDY: {
        int32_t first = 0;
        // The day of the year is the distance from 1 January of the same year plus one, e.g. 31
        // December 2004 gives 366.
        platform::TryEncodeDayNumber(year, 1, 1, first);
        out += std::to_string(dayNumber - first + 1);
        break;
      }
      case dfDW: out += std::to_string(dayOfWeek); break;
      case dfD: out += std::to_string(day); break;
      case dfHH12:
      case dfHH: out += Padded(Hour12(hour), 2); break;
      case dfHH24: out += Padded(hour, 2); break;
      case dfH12:
      case dfH: out += std::to_string(Hour12(hour)); break;
      case dfH24: out += std::to_string(hour); break;
      case dfNN: out += Padded(minute, 2); break;
      case dfN: out += std::to_string(minute); break;
      case dfSS: out += Padded(second, 2); break;
      case dfS: out += std::to_string(second); break;
      // Noon and later is PM, so with HH this writes 00 PM at noon and 00 AM at midnight.
      case dfAMPM: out += hour >= 12 ? "PM" : "AM"; break;
      case dfLiteral: out += in.Text; break;
    }
  }
  return out;
}

void TDateFormater::Parse(std::string_view text, int32_t& dayNumber, int32_t& ms) const {
  // Every mismatch except a bad AM/PM word raises 30051, naming the result type as the target of
  // the cast.
  auto fail = [this]() { throw KRVError(30051, StorageTypeName(stString), StorageTypeName(resultType_)); };
  size_t pos = 0;
  // Exactly `count` digits.
  auto digits = [&](size_t count) {
    int value = 0;
    for (size_t i = 0; i < count; ++i) {
      // Running out of text or meeting a non-digit fails; signs and spaces are never accepted.
      if (pos >= text.size() || !IsDigit(text[pos])) fail();
      value = value * 10 + (text[pos++] - '0');
    }
    return value;
  };
  // One digit, or two when the second character is a digit.
  auto oneOrTwo = [&]() {
    const int first = digits(1);
    // The second digit is taken whenever one follows, so format MD reads 112 as month 11 and day
    // 2.
    if (pos < text.size() && IsDigit(text[pos])) return first * 10 + digits(1);
    return first;
  };
  auto skip = [&](size_t count) {
    // Only the remaining length is compared, never the characters, so literal text and skipped
    // words accept any text of the right length.
    if (text.size() - pos < count) fail();
    pos += count;
  };
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool hasYear = false, hasMonth = false, hasDay = false, hasHalfDay = false, pm = false;
  for (const TInstruction& in : instructions_) {
    switch (in.Code) {
      case dfYYYY:
      case dfYEAR: year = digits(4); hasYear = true; break;
      case dfYY: {
        const int yy = digits(2);
        // Two-digit years pivot at 30: 29 gives 2029, 30 gives 1930.
        year = yy < 30 ? 2000 + yy : 1900 + yy;
        hasYear = true;
        break;
      }
      case dfQ: {
        const int quarter = digits(1);
        if (quarter < 1 || quarter > 4) fail();
        // The quarter's first month, e.g. quarter 3 gives 7.
        month = 3 * quarter - 2;
        hasMonth = true;
        break;
      }
      case dfMM: month = digits(2); hasMonth = true; break;
      case dfM: month = oneOrTwo(); hasMonth = true; break;
      case dfDD: day = digits(2); hasDay = true; break;
      case dfD: day = oneOrTwo(); hasDay = true; break;
      case dfHH12:
      case dfHH:
      // These words read one or two digits, while HH24 requires exactly two.
      case dfH24: hour = oneOrTwo(); break;
      case dfHH24: hour = digits(2); break;
      case dfNN: minute = digits(2); break;
      case dfN: minute = oneOrTwo(); break;
      case dfSS: second = digits(2); break;
      case dfS: second = oneOrTwo(); break;
      case dfAMPM: {
        // At most two characters are taken so the substring stays in range at the end of the text;
        // fewer than two raises 30129 quoting what was found.
        const std::string_view word = text.substr(pos, std::min<size_t>(2, text.size() - pos));
        const std::string upper{Upper(word.empty() ? '\0' : word[0]), Upper(word.size() > 1 ? word[1] : '\0')};
        if (word.size() < 2 || (upper != "AM" && upper != "PM")) throw KRVError(30129, word);
        hasHalfDay = true;
        pm = upper == "PM";
        pos += 2;
        break;
      }
      case dfLiteral: skip(in.Text.size()); break;
      // MONTH, MON, RM, DDD, DAY, DY, DW, H12 and H are skipped by the length of the word as
      // written in the format, whatever the text holds there.
      default: skip(in.Text.size()); break;  // words that are only written, never read
    }
  }
  if (hasHalfDay) {
    // The AM/PM shift is applied after the whole text is read, so AMPM may come before the hour;
    // 12 becomes 0 first, and 2 PM becomes 14.
    if (hour == 12) hour = 0;
    if (pm) hour += 12;
  }
  // Checked after the shift, so 13 PM becomes 25 and fails; negative values cannot occur, since
  // only digits are read.
  if (hour > 23 || minute > 59 || second > 59) fail();
  ms = ((hour * 60 + minute) * 60 + second) * 1000;
  // A date needs the year, the month and the day; with any one of them missing, even a lone Q, the
  // date part is kDateDelta and only the time counts.
  if (hasYear && hasMonth && hasDay) {
    // Impossible calendar dates such as 30 February fail here.
    if (!platform::TryEncodeDayNumber(year, month, day, dayNumber)) fail();
  } else {
    dayNumber = platform::kDateDelta;
  }
}

std::string IsoDateText(int32_t dayNumber) {
  // A function-local static, compiled on first use and reused afterwards.
  static const TDateFormater format("YYYY-MM-DD");
  // The format has no name words, so the settings passed in do not change the text.
  return format.Format(dayNumber, 0, platform::FormatSettings::Turkish());
}

std::string IsoTimeText(int32_t ms) {
  static const TDateFormater format("HH24:NN:SS");
  // Only time words are written, so the day number passed in does not affect the text.
  return format.Format(platform::kDateDelta, ms, platform::FormatSettings::Turkish());
}

}  // namespace korvel
