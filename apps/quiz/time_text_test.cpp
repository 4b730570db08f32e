#include "apps/quiz/time_text.h"

#include <gtest/gtest.h>

namespace velimora {

namespace {

struct Case {
  const char* format;
  int h, m, s, ms;
  const char* text;
};

TEST(TimeText, Formats) {
  const Case cases[] = {
      {"hh:nn:ss", 9, 5, 7, 0, "09:05:07"}, {"h:n:s", 9, 5, 7, 0, "9:5:7"},  {"hh:mm", 9, 5, 7, 0, "09:05"},
      {"ss", 0, 1, 39, 0, "39"},           {"hh:nn am/pm", 13, 5, 0, 0, "01:05 pm"},
      {"h a/p", 0, 0, 0, 0, "12 a"},       {"h ampm", 15, 0, 0, 0, "3 ÖS"},  {"tt", 1, 2, 3, 0, "01:02:03"},
      {"t", 1, 2, 3, 0, "01:02"},          {"'nn' ss \"zzz\" zzz", 0, 0, 4, 7, "nn 04 zzz 007"},
      {"dd/mm/yyyy", 0, 0, 0, 0, "30.12.1899"},
      {"c", 0, 0, 0, 0, "30.12.1899"},     {"c", 1, 2, 3, 0, "30.12.1899 01:02:03"},
      {"ddd dddd mmm mmmm yy", 0, 0, 0, 0, "Cts Cumartesi Ara Aralık 99"},
      {"ddddd|dddddd", 0, 0, 0, 0, "30.12.1899|30 Aralık 1899 Cumartesi"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatTimeOfDay(c.format, c.h, c.m, c.s, c.ms), c.text) << c.format;
}

// Separators, the names of the halves of the day and the long time and short date come from
// the settings given (their texts in code page 1254).
TEST(TimeText, TextsComeFromTheSettings) {
  platform::FormatSettings settings = platform::FormatSettings::Turkish();
  settings.TimeSeparator = '.';
  settings.DateSeparator = '-';
  settings.TimeAMString = "\xF6\xF6";  // "öö"
  settings.TimePMString = "\xF6S";     // "öS"
  settings.LongTimeFormat = "H.mm";
  settings.ShortDateFormat = "yyyy-MM-dd";
  const Case cases[] = {
      {"hh:nn", 9, 5, 0, 0, "09.05"},        {"dd/mm", 0, 0, 0, 0, "30-12"},
      {"h ampm", 9, 0, 0, 0, "9 öö"},        {"h ampm", 21, 0, 0, 0, "9 öS"},
      {"tt", 9, 5, 7, 0, "9.05"},            {"t", 9, 5, 7, 0, "09.05"},
      {"c", 9, 5, 0, 0, "1899-12-30 9.05"},  {"ddddd", 0, 0, 0, 0, "1899-12-30"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatTimeOfDay(c.format, c.h, c.m, c.s, c.ms, settings), c.text) << c.format;
  const platform::FormatSettings english = platform::FormatSettings::English();
  EXPECT_EQ(FormatTimeOfDay("h:nn ampm|tt", 15, 4, 5, 0, english), "3:04 PM|3:04:05 PM");
}

// The names of day zero's day and month, the short time and the long date are the settings'
// too: their names and patterns (code page 1254, read in the settings' own notation).
TEST(TimeText, NamesAndPatternsComeFromTheSettings) {
  const platform::FormatSettings english = platform::FormatSettings::English();
  platform::FormatSettings custom = platform::FormatSettings::Turkish();
  custom.ShortDayNames[6] = "\xC7t";              // "Çt"
  custom.LongMonthNames[11] = "Aral\xFDk ay\xFD";  // "Aralık ayı"
  custom.ShortTimeFormat = "'saat' H.mm";
  custom.LongDateFormat = "dddd', 'd MMM yy";
  struct SettingsCase {
    const platform::FormatSettings* settings;
    Case c;
  };
  const SettingsCase cases[] = {
      {&english, {"ddd dddd mmm mmmm", 0, 0, 0, 0, "Sat Saturday Dec December"}},
      {&english, {"t", 15, 4, 5, 0, "3:04 PM"}},
      {&english, {"t", 0, 4, 5, 0, "12:04 AM"}},
      {&english, {"dddddd", 15, 4, 5, 0, "Saturday, December 30, 1899"}},
      {&custom, {"ddd|mmmm", 0, 0, 0, 0, "Çt|Aralık ayı"}},
      {&custom, {"t", 15, 4, 5, 0, "saat 15.04"}},
      {&custom, {"dddddd", 0, 0, 0, 0, "Cumartesi, 30 Ara 99"}},
  };
  for (const auto& [settings, c] : cases)
    EXPECT_EQ(FormatTimeOfDay(c.format, c.h, c.m, c.s, c.ms, *settings), c.text) << c.format;
}

}  // namespace

}  // namespace velimora
