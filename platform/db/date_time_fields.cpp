/*
 * Stores date, time and date-time field values as a day number and milliseconds, and converts them
 * to and from the platform date-time, text and display text. ReadParts and WriteParts are the only
 * code that touches the native buffer: they read or write 4 bytes for a date or time field and an
 * 8-byte double for the other kinds. Each getter calls ReadParts and then converts. Each setter
 * converts first and then calls WriteParts, which stores through SetData.
 */
#include "platform/db/date_time_fields.h"

#include <cmath>
#include <cstring>

#include "platform/db/db_errors.h"
#include "platform/db/field_text.h"
#include "platform/text/code_page_1254.h"
#include "platform/text/date_text.h"
#include "platform/text/number_text.h"

namespace platform {

TDateTimeField::TDateTimeField(TComponent* owner) : TDateTimeField(owner, ftDateTime) {}

TDateTimeField::TDateTimeField(TComponent* owner, TFieldType dataType) : TField(owner, dataType) {}

TSQLTimeStampField::TSQLTimeStampField(TComponent* owner) : TDateTimeField(owner, ftTimeStamp) {}
TDateField::TDateField(TComponent* owner) : TDateTimeField(owner, ftDate) {}
TTimeField::TTimeField(TComponent* owner) : TDateTimeField(owner, ftTime) {}

// Date and time fields hold one int32_t; date-time and timestamp fields hold a double.
int TDateTimeField::DataSize() const { return DataType() == ftDate || DataType() == ftTime ? 4 : 8; }

bool TDateTimeField::ReadParts(int32_t& day, int32_t& ms) const {
  uint8_t* buffer = ValueBuffer();
  if (!GetData(buffer)) return false;
  // These defaults fill the part a kind does not store, so a time field reads as its milliseconds
  // on day kDateDelta.
  day = kDateDelta;
  ms = 0;
  if (DataType() == ftDate) {
    std::memcpy(&day, buffer, sizeof day);
  } else if (DataType() == ftTime) {
    std::memcpy(&ms, buffer, sizeof ms);
  } else {
    double total = 0;
    std::memcpy(&total, buffer, sizeof total);
    // floor keeps ms in 0 to one day even for negative totals: with 86,400,000 ms per day, -1000
    // gives day -1 and ms 86,399,000. A NaN or infinite value, or a day beyond int32_t, is refused
    // before the cast.
    const double days = std::floor(total / kMsPerDay);
    if (!std::isfinite(days) || days < INT32_MIN || days > INT32_MAX)
      throw EConvertError(korvel::DelphiFormat(texts::kInvalidDateTime, {FloatToStr(total, Format())}));
    day = static_cast<int32_t>(days);
    ms = static_cast<int32_t>(total - days * kMsPerDay);
  }
  return true;
}

void TDateTimeField::WriteParts(int32_t day, int32_t ms) {
  uint8_t* buffer = ValueBuffer();
  if (DataType() == ftDate) {
    std::memcpy(buffer, &day, sizeof day);
  } else if (DataType() == ftTime) {
    std::memcpy(buffer, &ms, sizeof ms);
  } else {
    // Day 2 with ms 3,600,000 stores 176,400,000, which ReadParts splits back into the same parts.
    const double total = static_cast<double>(day) * kMsPerDay + ms;
    std::memcpy(buffer, &total, sizeof total);
  }
  SetData(buffer);
}

double TDateTimeField::GetAsDateTime() const {
  int32_t day = 0;
  int32_t ms = 0;
  // A NULL field reads as 0.0.
  return ReadParts(day, ms) ? PartsToDateTime(day, ms) : 0.0;
}

void TDateTimeField::SetAsDateTimeValue(double value) {
  int32_t day = 0;
  int32_t ms = 0;
  // DatabaseErrorFmt never returns, so a value beyond the day numbers never reaches WriteParts.
  if (!DateTimeToParts(value, day, ms))
    DatabaseErrorFmt(texts::kDateTimeOutOfRange, {FloatToStr(value, Format()), DisplayName()});
  WriteParts(day, ms);
}

std::string TDateTimeField::TextOfParts(int32_t day, int32_t ms) const {
  switch (DataType()) {
    case ftDate: return Cp1254ToUtf8(DateToStr(day, Format()));
    case ftTime: return Cp1254ToUtf8(TimeToStr(ms, Format()));
    default: return Cp1254ToUtf8(DateTimeToStr(day, ms, Format()));
  }
}

std::string TDateTimeField::GetAsString() const {
  int32_t day = 0;
  int32_t ms = 0;
  return ReadParts(day, ms) ? TextOfParts(day, ms) : std::string();
}

void TDateTimeField::GetText(std::string& text, bool displayText) const {
  int32_t day = 0;
  int32_t ms = 0;
  if (!ReadParts(day, ms)) {
    text.clear();
  } else if (displayText && !displayFormat_.empty()) {
    // The pattern is converted to code page 1254 for the formatter, and its result back to UTF-8.
    text = Cp1254ToUtf8(FormatDateTime(Utf8ToCp1254(displayFormat_), day, ms, Format()));
  } else {
    text = TextOfParts(day, ms);
  }
}

void TDateTimeField::SetAsStringValue(std::string_view text) {
  // An empty text, or one of only spaces and tabs, makes the field NULL and is not parsed.
  if (text.find_first_not_of(" \t") == std::string_view::npos) {
    Clear();
    return;
  }
  int32_t day = kDateDelta;
  int32_t ms = 0;
  bool parsed;
  std::string_view error;
  switch (DataType()) {
    case ftDate:
      parsed = ParseDateText(text, Format(), day);
      error = texts::kInvalidDate;
      break;
    case ftTime:
      parsed = ParseTimeText(text, Format(), ms);
      error = texts::kInvalidTime;
      break;
    default:
      parsed = ParseDateTimeText(text, Format(), day, ms);
      error = texts::kInvalidDateTime;
      break;
  }
  // The message quotes the text as given, using the error text of the field's kind.
  if (!parsed) throw EConvertError(korvel::DelphiFormat(error, {text}));
  WriteParts(day, ms);
}

}  // namespace platform
