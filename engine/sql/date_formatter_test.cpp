/*
 * Checks TDateFormater against known texts: each word written for one fixed date and time, each
 * readable word parsed into day numbers and milliseconds together with the result type, bad input
 * raising its native error, and Format output read back by Parse. The helpers Day and Ms build
 * expected values with the same day encoding and millisecond formula the formatter uses.
 */
#include "engine/sql/date_formatter.h"

#include <gtest/gtest.h>

#include "engine/common/exception.h"
#include "platform/text/date_text.h"

namespace korvel {
namespace {

int32_t Day(int y, int m, int d) {
  int32_t day = 0;
  EXPECT_TRUE(platform::TryEncodeDayNumber(y, m, d, day));
  return day;
}

// Milliseconds since midnight, e.g. Ms(14, 5, 9) is ((14 * 60 + 5) * 60 + 9) * 1000 = 50709000.
int32_t Ms(int h, int n, int s) { return ((h * 60 + n) * 60 + s) * 1000; }

struct WordCase {
  const char* format;
  const char* text;  // what the format writes for Wednesday, 1 March 2006, 14:05:09
  int code;          // the word's code (the first instruction's)
};

TEST(DateFormater, EveryWordIsWritten) {
  const platform::FormatSettings settings = platform::FormatSettings::Turkish();
  const int32_t day = Day(2006, 3, 1);
  const int32_t ms = Ms(14, 5, 9);
  // Codes follow the kWords order; the last two cases check that a quoted word and a stray
  // character both become literal code 26. DY is 60 because 2006 is not a leap year: 31 + 28 + 1.
  const WordCase cases[] = {
      {"YYYY", "2006", 0},   {"YY", "06", 1},         {"YEAR", "2006", 2},  {"Q", "1", 3},
      {"MONTH", "Mart", 4},  {"MON", "Mar", 5},       {"MM", "03", 6},      {"M", "3", 7},
      {"RM", "III", 8},      {"DDD", "\xC7" "ar", 9}, {"DD", "01", 10},     {"DAY", "\xC7" "ar\xFE" "amba", 11},
      {"DY", "60", 12},      {"DW", "4", 13},         {"D", "1", 14},       {"HH12", "02", 15},
      {"HH24", "14", 16},    {"HH", "02", 17},        {"H12", "2", 18},     {"H24", "14", 19},
      {"H", "2", 20},        {"NN", "05", 21},        {"N", "5", 22},       {"SS", "09", 23},
      {"S", "9", 24},        {"AMPM", "PM", 25},      {"'YYYY'", "YYYY", 26}, {"x", "x", 26},
  };
  for (const auto& c : cases) {
    const TDateFormater f(c.format);
    EXPECT_EQ(f.Format(day, ms, settings), c.text) << c.format;
    ASSERT_FALSE(f.Instructions().empty());
    // Only the first instruction is checked, which for a single-word format is that word.
    EXPECT_EQ(f.Instructions()[0].Code, c.code) << c.format;
  }
  // The longest word is taken, letters in any case; other characters are literal.
  EXPECT_EQ(TDateFormater("dd.mm.yyyy").Format(day, ms, settings), "01.03.2006");
  EXPECT_EQ(TDateFormater("monthmon").Format(day, ms, settings), "MartMar");
  EXPECT_EQ(TDateFormater("\"Q\"Q").Format(day, ms, settings), "Q1");
  // HH writes the hour modulo 12, so midnight and noon both give 00 and only AMPM tells them
  // apart.
  EXPECT_EQ(TDateFormater("HH AMPM").Format(day, Ms(0, 0, 0), settings), "00 AM");
  EXPECT_EQ(TDateFormater("HH AMPM").Format(day, Ms(12, 0, 0), settings), "00 PM");
  // 5 March 2006 is the Sunday after Wednesday 1 March, so it is day 1 of the week.
  EXPECT_EQ(TDateFormater("DW DDD").Format(Day(2006, 3, 5), 0, settings), "1 Paz");
  // 2004 is a leap year, so its last day is day 366.
  EXPECT_EQ(TDateFormater("DY").Format(Day(2004, 12, 31), 0, settings), "366");
}

struct ParseCase {
  const char* format;
  const char* text;
  int year, month, day, hour, minute, second;
  TKRVStorageType type;
};

TEST(DateFormater, EveryWordIsRead) {
  // Cases without a full date expect 30 December 1899; the MONTH and HH12 H12 H rows fill skipped
  // words with arbitrary letters of the word's own length, and AMPM HH shows the shift applied
  // after the hour is read.
  const ParseCase cases[] = {
      {"YYYY-MM-DD", "2006-03-01", 2006, 3, 1, 0, 0, 0, stDate},
      {"YEAR/M/D", "2006/3/1", 2006, 3, 1, 0, 0, 0, stDate},
      {"D.M.YY", "15.12.29", 2029, 12, 15, 0, 0, 0, stDate},
      {"D.M.YY", "15.12.30", 1930, 12, 15, 0, 0, 0, stDate},
      {"Q YYYY DD", "3 2006 07", 2006, 7, 7, 0, 0, 0, stDate},
      {"MONTH MON RM DDD DAY DY DW DD.MM.YYYY", "xxxxx yyy zz www vvv uu tt 01.03.2006", 2006, 3, 1, 0, 0, 0, stDate},
      {"HH24:NN:SS", "14:05:09", 1899, 12, 30, 14, 5, 9, stTime},
      {"H24:N:S", "7:5:9", 1899, 12, 30, 7, 5, 9, stTime},
      {"HH12 H12 H NN", "11 xxx y 30", 1899, 12, 30, 11, 30, 0, stTime},
      {"HH:NN AMPM", "02:30 pm", 1899, 12, 30, 14, 30, 0, stTime},
      {"HH AMPM", "12 AM", 1899, 12, 30, 0, 0, 0, stTime},
      {"HH AMPM", "12 PM", 1899, 12, 30, 12, 0, 0, stTime},
      {"AMPM HH", "PM 1", 1899, 12, 30, 13, 0, 0, stTime},
      {"DD.MM.YYYY HH24:NN", "01.03.2006 23:59", 2006, 3, 1, 23, 59, 0, stDateTime},
      {"Q", "2", 1899, 12, 30, 0, 0, 0, stDate},
      {"'at' HH24", "at 05", 1899, 12, 30, 5, 0, 0, stTime},
  };
  for (const auto& c : cases) {
    const TDateFormater f(c.format);
    int32_t day = 0, ms = 0;
    f.Parse(c.text, day, ms);
    EXPECT_EQ(day, Day(c.year, c.month, c.day)) << c.format << " " << c.text;
    EXPECT_EQ(ms, Ms(c.hour, c.minute, c.second)) << c.format << " " << c.text;
    EXPECT_EQ(f.ResultType(), c.type) << c.format;
  }
}

TEST(DateFormater, BadTextIsAConversionError) {
  // Every case fails inside Parse with 30051: text too short, a non-digit, an impossible day, hour
  // 24, a skipped word longer than the remaining text, and a quarter out of range.
  const char* const bad[][2] = {
      {"YYYY-MM-DD", "2006-03"},     // shorter than the format
      {"YYYY-MM-DD", "2006-03-3x"},  // not a digit
      {"YYYY-MM-DD", "2006-02-30"},  // no such day
      {"HH24:NN", "24:00"},          // no such hour
      {"MONTH YYYY", "Mart"},        // a skipped word longer than the text
      {"Q", "5"},
  };
  for (const auto& b : bad) {
    int32_t day = 0, ms = 0;
    try {
      TDateFormater(b[0]).Parse(b[1], day, ms);
      ADD_FAILURE() << b[0] << " " << b[1];
    } catch (const EKRVException& e) {
      EXPECT_EQ(e.NativeError(), 30051) << b[0] << " " << b[1];
    }
  }
  int32_t day = 0, ms = 0;
  try {
    // A bad AM/PM word raises 30129 instead, and the message quotes the two characters found.
    TDateFormater("HH AMPM").Parse("10 XM", day, ms);
    ADD_FAILURE();
  } catch (const EKRVException& e) {
    EXPECT_EQ(e.Message(), "AM/PM word expected, but 'XM' found - Native error: 30129");
  }
}

TEST(DateFormater, RoundTripsThroughItsOwnText) {
  const platform::FormatSettings settings = platform::FormatSettings::Turkish();
  // None of these formats uses a name word, since Parse skips those by the word's length rather
  // than by the written name.
  for (const char* format : {"YYYY-MM-DD HH24:NN:SS", "DD.MM.YYYY HH:NN:SS AMPM", "D/M/YEAR H24.N.S"}) {
    const TDateFormater f(format);
    // Hours 0, 12 and 13 check that HH with AMPM restores midnight, noon and afternoon from 00 AM,
    // 00 PM and 01 PM.
    for (int hour : {0, 1, 11, 12, 13, 23}) {
      const int32_t day = Day(1999, 12, 31);
      const int32_t ms = Ms(hour, 7, 8);
      int32_t readDay = 0, readMs = 0;
      f.Parse(f.Format(day, ms, settings), readDay, readMs);
      EXPECT_EQ(readDay, day) << format << " " << hour;
      EXPECT_EQ(readMs, ms) << format << " " << hour;
    }
  }
}

}  // namespace
}  // namespace korvel
