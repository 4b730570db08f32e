/*
 * Evaluates the date functions selected by FOperator. The current date and time come from the
 * platform clock, TODATE and TOSTRING use the formatter given by SetFormat, and EXTRACT uses the
 * part given by SetDatePart. A date is stored as a 4-byte day number and a time as 4-byte
 * milliseconds since midnight. A date-time stores the day followed by the time in 8 bytes.
 * GetDataType, GetDataSize and WriteText read the same formatter for TODATE and TOSTRING, so
 * SetFormat must come before them.
 */
#include "engine/sql/expr_node_date_function.h"

#include "engine/common/exception.h"
#include "engine/sql/operator_codes.h"
#include "platform/os/clock.h"
#include "platform/text/date_text.h"

namespace korvel {

namespace {

constexpr std::string_view kPartWords[] = {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND"};

// The date-time of a non-NULL value; a value without a date falls on 30 December 1899.
TKRVTimeStamp DateTimeOf(const TKRVVariant& v, const TKRVEngineSettings& settings) {
  TKRVTimeStamp ts = v.AsTimeStamp(settings);
  // A value without a date gets kDateDelta as its day, so a time alone is formatted or extracted
  // on that day.
  if (ts.Date == kNoDate) ts.Date = platform::kDateDelta;
  return ts;
}

}  // namespace

const TKRVVariant& TKRVExprNodeDateFunction::GetValue() {
  switch (FOperator) {
    case opCurrentDateTime:
    case opCurrentDate:
    case opCurrentTime: {
      // One clock read feeds every part, so the date and time of a timestamp come from the same
      // moment.
      const platform::LocalDateTime now = platform::Now();
      int32_t day = 0;
      platform::TryEncodeDayNumber(now.year, now.month, now.day, day);
      // For example, 10:30:15.250 gives ((10 * 60 + 30) * 60 + 15) * 1000 + 250 = 37815250.
      const int32_t ms = ((now.hour * 60 + now.minute) * 60 + now.second) * 1000 + now.millisecond;
      uint8_t bytes[8];
      if (FOperator == opCurrentDate) {
        StoreI32(bytes, day);
        FValue.SetFixedData(bytes, 4, stDate);
      } else if (FOperator == opCurrentTime) {
        StoreI32(bytes, ms);
        FValue.SetFixedData(bytes, 4, stTime);
      } else {
        StoreI32(bytes, day);
        StoreI32(bytes + 4, ms);
        FValue.SetFixedData(bytes, 8, stDateTime);
      }
      return FValue;
    }
    case opToDate: {
      const TKRVVariant& s = FChildren[0]->GetValue();
      // The formatter decides among date, time and date-time, and this type is used even for a
      // NULL result.
      const TKRVStorageType type = formatter_->ResultType();
      if (s.IsNull()) {
        SetNullValue(FValue, type);
        return FValue;
      }
      int32_t day = 0, ms = 0;
      formatter_->Parse(s.AsString(Settings()), day, ms);
      uint8_t bytes[8];
      // A time result puts the milliseconds in the first four bytes. A date keeps only the day,
      // and only a date-time keeps all eight bytes.
      StoreI32(bytes, type == stTime ? ms : day);
      StoreI32(bytes + 4, ms);
      FValue.SetFixedData(bytes, type == stDateTime ? 8 : 4, type);
      return FValue;
    }
    case opToString: {
      const TKRVVariant& x = FChildren[0]->GetValue();
      if (x.IsNull()) {
        SetNullValue(FValue, stString);
        return FValue;
      }
      const TKRVTimeStamp ts = DateTimeOf(x, Settings());
      return StoreText(formatter_->Format(ts.Date, ts.Time, Settings().Format));
    }
    case opExtract: {
      const TKRVVariant& x = FChildren[0]->GetValue();
      if (x.IsNull()) {
        SetNullValue(FValue, stWord);
        return FValue;
      }
      const TKRVTimeStamp ts = DateTimeOf(x, Settings());
      int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, milli = 0;
      platform::DecodeDayNumber(ts.Date, year, month, day);
      platform::DecodeTime(ts.Time, hour, minute, second, milli);
      const int parts[] = {year, month, day, hour, minute, second};
      // parts follows the order of TDatePart, so part_ indexes it directly; for example, dpHour
      // picks hour. Milliseconds are decoded but cannot be extracted.
      return StoreInteger(parts[part_], stWord);
    }
    // Any operator not handled above raises 30130.
    default: throw KRVError(30130, OperatorName(FOperator));
  }
}

TKRVDeclaredType TKRVExprNodeDateFunction::GetDataType() const {
  switch (FOperator) {
    case opCurrentDateTime: return dtDateTime;
    case opCurrentDate: return dtDate;
    case opCurrentTime: return dtTime;
    case opToDate: return StorageTypeToDeclaredType(formatter_->ResultType());
    case opToString: return dtString;
    default: return dtWord;
  }
}

int32_t TKRVExprNodeDateFunction::GetDataSize() const {
  if (FOperator != opToString) return 0;
  // The longest text the format can write: names and numbers at their longest.
  int32_t size = 0;
  // For example, a month name, a one-character literal and a number reserve 32 + 1 + 11 = 44
  // characters.
  for (const auto& in : formatter_->Instructions()) {
    switch (in.Code) {
      case TDateFormater::dfMONTH:
      case TDateFormater::dfDAY: size += 32; break;
      case TDateFormater::dfLiteral: size += static_cast<int32_t>(in.Text.size()); break;
      default: size += 11; break;
    }
  }
  return size;
}

void TKRVExprNodeDateFunction::WriteText(std::string& out) const {
  switch (FOperator) {
    case opCurrentDateTime: out += "CURRENT_TIMESTAMP"; return;
    case opCurrentDate: out += "CURRENT_DATE"; return;
    case opCurrentTime: out += "CURRENT_TIME"; return;
    case opExtract:
      out += "EXTRACT(";
      out += kPartWords[part_];
      out += " FROM ";
      Child(0).WriteText(out);
      out += ')';
      return;
    default:
      // Every operator other than the current-time ones and EXTRACT is written as TODATE or
      // TOSTRING, together with the formatter's own format text.
      out += FOperator == opToDate ? "TODATE(" : "TOSTRING(";
      Child(0).WriteText(out);
      out += ", ";
      WriteQuotedString(out, formatter_->FormatText());
      out += ')';
  }
}

void TKRVExprNodeDateFunction::DescribeAttributes(std::string& out) const {
  if (FOperator == opExtract) {
    out += ' ';
    out += kPartWords[part_];
  }
  // The format is described only when one has been set.
  if (formatter_) out += " format=" + formatter_->FormatText();
}

}  // namespace korvel
