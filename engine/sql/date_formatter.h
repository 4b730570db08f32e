// TDateFormater: the date format of TODATE and TOSTRING, compiled once into instructions.
//
// The format is read left to right: text in single or double quotes is literal; elsewhere
// the longest format word that starts at the place (letters matched without regard to case)
// is taken, and any other character is literal. The words, in code order:
//    0 YYYY  1 YY  2 YEAR  3 Q  4 MONTH  5 MON  6 MM  7 M  8 RM  9 DDD  10 DD  11 DAY
//   12 DY  13 DW  14 D  15 HH12  16 HH24  17 HH  18 H12  19 H24  20 H  21 NN  22 N  23 SS
//   24 S  25 AMPM; 26 is literal text.
//
// Format (TOSTRING) writes: the year in 4 digits (YYYY, YEAR) or 2 (YY); the quarter (Q); the
// long and short month names (MONTH, MON) of the settings; the month in 2 digits (MM), without
// a leading zero (M), in Roman numerals (RM); the short and long day names (DDD, DAY); the
// day in 2 digits (DD) or without a leading zero (D); the day of the year (DY, 1 = 1
// January); the day of the week (DW, 1 = Sunday); the hour modulo 12 in 2 digits (HH12, HH;
// 00 at noon and midnight) or without a leading zero (H12, H); the hour 00-23 (HH24) or 0-23
// (H24); minutes (NN, N) and seconds (SS, S) in 2 digits or without a leading zero; "AM" or
// "PM" (AMPM, PM from hour 12).
//
// Parse (TODATE) reads: 4 digits for YYYY and YEAR; 2 for YY (below 30: 20xx, else 19xx), MM,
// DD, HH24, NN and SS; 1 or 2 (two when the second character is a digit) for M, D, HH12, HH,
// H24, N and S; 1 for Q, which sets the quarter's first month; "AM" or "PM" in any case for
// AMPM (30129 "AM/PM word expected, but '%s' found" otherwise), where PM adds 12 hours to the
// hour read and an hour of 12 counts as 0 first (so 12 AM is midnight and 12 PM noon).
// MONTH, MON, RM, DDD, DAY, DY, DW, H12, H and literal text are skipped by their own length.
// Without a year, a month or a day the date part is 30 December 1899 and only the time
// counts. Digits that do not form a valid date or time, and text that ends before the format
// does, raise 30051 "Cannot cast from 'STRING' to '%s'" with the result type.
// The result type is a date when the format has only date words (codes 0-14), a time when it
// has only time words (15-25), and a date-time otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/types.h"
#include "platform/text/format_settings.h"

namespace korvel {

class TDateFormater {
 public:
  enum TDateFormatWord : uint8_t {
    dfYYYY, dfYY, dfYEAR, dfQ, dfMONTH, dfMON, dfMM, dfM, dfRM, dfDDD, dfDD, dfDAY, dfDY, dfDW, dfD,
    dfHH12, dfHH24, dfHH, dfH12, dfH24, dfH, dfNN, dfN, dfSS, dfS, dfAMPM, dfLiteral,
  };
  struct TInstruction {
    TDateFormatWord Code;
    std::string Text;  // the word as written, or the literal text
  };

  explicit TDateFormater(std::string_view format);

  const std::string& FormatText() const noexcept { return format_; }
  const std::vector<TInstruction>& Instructions() const noexcept { return instructions_; }
  // stDate, stTime or stDateTime.
  TKRVStorageType ResultType() const noexcept { return resultType_; }

  // The text of a day number and milliseconds.
  std::string Format(int32_t dayNumber, int32_t ms, const platform::FormatSettings& settings) const;
  // Reads `text`; answers the day number and milliseconds.
  void Parse(std::string_view text, int32_t& dayNumber, int32_t& ms) const;

 private:
  std::string format_;
  std::vector<TInstruction> instructions_;
  TKRVStorageType resultType_ = stDateTime;
};

// "YYYY-MM-DD" and "hh:mm:ss": the date and time texts that read the same under every settings
// (date and time literals, stored defaults).
std::string IsoDateText(int32_t dayNumber);
std::string IsoTimeText(int32_t ms);

}  // namespace korvel
