#include "apps/quiz/time_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/text/code_page_1254.h"
#include "platform/text/date_text.h"
#include "platform/text/date_time_pattern.h"

namespace velimora {

namespace {

using platform::PatternPart;

std::string Digits(int value, int width) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
  return buffer;
}

// One or two digits: a single letter writes the number as it is, more letters two digits.
std::string Number(int value, size_t count) { return count == 1 ? std::to_string(value) : Digits(value, 2); }

class Formatter {
 public:
  Formatter(int hour, int minute, int second, int millisecond, const platform::FormatSettings& settings)
      : hour_(hour), minute_(minute), second_(second), millisecond_(millisecond), settings_(settings) {}

  void Format(std::string_view format, std::string& out) const {
    const bool twelveHour = platform::PatternHasHalfDay(format, platform::PatternNotation::Display);
    // Whether the last part that wrote a number or a name was an hour, so that an m after it
    // (literals and separators between them do not count) is a minute.
    bool afterHour = false;
    PatternPart part;
    for (size_t pos = 0; platform::NextPatternPart(format, platform::PatternNotation::Display, pos, part);) {
      switch (part.kind) {
        case PatternPart::Kind::Literal: out += part.text; break;
        case PatternPart::Kind::HalfDay:
          AppendHalfDay(part.text, out);
          afterHour = false;
          break;
        case PatternPart::Kind::Run: afterHour = AppendRun(part, twelveHour, afterHour, out); break;
      }
    }
  }

 private:
  // "am/pm" and "a/p" write the half of their own letters; "ampm" the settings' text.
  void AppendHalfDay(std::string_view part, std::string& out) const {
    const bool am = hour_ < 12;
    if (part.size() == 5) out += am ? part.substr(0, 2) : part.substr(3, 2);
    else if (part.size() == 3) out += am ? part.substr(0, 1) : part.substr(2, 1);
    else out += FromSettings(am ? settings_.TimeAMString : settings_.TimePMString);
  }

  // Writes a run and answers whether an m after it is a minute.
  bool AppendRun(const PatternPart& part, bool twelveHour, bool afterHour, std::string& out) const {
    const size_t count = part.text.size();
    switch (part.letter) {
      case 'h': {
        int h = hour_;
        if (twelveHour) {
          h %= 12;
          if (h == 0) h = 12;
        }
        out += Number(h, count);
        return true;
      }
      case 'n': out += Number(minute_, count); break;
      case 'm':
        if (afterHour && count <= 2) out += Number(minute_, count);
        else out += DayZero('M', count);
        break;
      case 's': out += Number(second_, count); break;
      case 'z': out += count < 3 ? std::to_string(millisecond_) : Digits(millisecond_, 3); break;
      case 'd':
        if (count <= 4) out += DayZero('d', count);
        else if (count == 5) out += FromSettingsPattern(settings_.ShortDateFormat);
        else out += FromSettingsPattern(settings_.LongDateFormat);
        break;
      case 'y': out += DayZero('y', count); break;
      case 'c': out += FromSettings(platform::DateTimeToStr(platform::kDateDelta, Milliseconds(), settings_)); break;
      case 't':
        out += count == 1 ? FromSettingsPattern(settings_.ShortTimeFormat)
                          : FromSettings(platform::TimeToStr(Milliseconds(), settings_));
        break;
      case 'a': out += part.text; break;  // an "a" that starts no half-day part
      case ':': out += FromSettings(std::string(count, settings_.TimeSeparator)); return afterHour;
      case '/': out += FromSettings(std::string(count, settings_.DateSeparator)); return afterHour;
      default: out += part.text; return afterHour;
    }
    return false;
  }

  // The settings' code page 1254 texts, as UTF-8.
  static std::string FromSettings(const std::string& text) { return platform::Cp1254ToUtf8(text); }
  // The date of a bare time of day is the platform's day zero: this time on that day through
  // a pattern of the settings' notation.
  std::string FromSettingsPattern(std::string_view pattern) const {
    return FromSettings(platform::FormatDateTime(pattern, platform::kDateDelta, Milliseconds(), settings_));
  }
  // A part of day zero's date, written by the settings' notation, which reads runs of d, M and
  // y as this notation reads d, m and y: one or two letters a number (yy and y the year's last
  // two digits), three a short name (or the year), four a long name.
  std::string DayZero(char letter, size_t count) const {
    return FromSettingsPattern(std::string(std::min<size_t>(count, 4), letter));
  }

  int32_t Milliseconds() const { return ((hour_ * 60 + minute_) * 60 + second_) * 1000 + millisecond_; }

  int hour_, minute_, second_, millisecond_;
  const platform::FormatSettings& settings_;
};

}  // namespace

std::string FormatTimeOfDay(std::string_view format, int hour, int minute, int second, int millisecond,
                            const platform::FormatSettings& settings) {
  std::string out;
  Formatter(hour, minute, second, millisecond, settings).Format(format, out);
  return out;
}

std::string FormatTimeOfDay(std::string_view format, int hour, int minute, int second, int millisecond) {
  static const platform::FormatSettings turkish = platform::FormatSettings::Turkish();
  return FormatTimeOfDay(format, hour, minute, second, millisecond, turkish);
}

}  // namespace velimora
