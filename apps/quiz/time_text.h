// A time of day as text, in the platform's date-time display notation, where letters are
// read in either case (platform/text/date_time_pattern.h splits a format into its parts):
//   h, hh       hour (two digits for hh); on a 12-hour clock when an am/pm part is present
//   n, nn       minute; m and mm also mean the minute right after an hour part
//   s, ss       second
//   z, zzz      millisecond
//   am/pm, a/p  the half of the day in the letters (and their case) the format gives
//   ampm        the half of the day as the settings name it (Turkish "ÖÖ" and "ÖS")
//   t           the settings' short time (their ShortTimeFormat, Turkish "HH:mm")
//   tt          the settings' long time (their LongTimeFormat)
//   : and /     the settings' time and date separators (Turkish ":" and ".")
//   "..." '...' literal text; any other character stands for itself.
// The date of a bare time of day is the platform's day zero, Saturday 30 December 1899,
// which the date parts show: d dd (30), ddd dddd (the day's name in the settings, short and
// long), ddddd (the settings' short date), dddddd (the settings' long date), m mm (12), mmm
// mmmm (the month's name in the settings), yy yyyy, and c (the settings' short date, then
// the long time after a blank unless the time is midnight).
// The settings' texts are code page 1254; the result is UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "platform/text/format_settings.h"

namespace velimora {

// UTF-8 text of the time hour:minute:second.millisecond (each within its range).
std::string FormatTimeOfDay(std::string_view format, int hour, int minute, int second, int millisecond,
                            const platform::FormatSettings& settings);
// The same with the Turkish settings.
std::string FormatTimeOfDay(std::string_view format, int hour, int minute, int second, int millisecond = 0);

}  // namespace velimora
