// TKRVExprNodeDateFunction: the current date and time, TODATE, TOSTRING and EXTRACT.
//   SYSDATE, NOW, CURRENT_TIMESTAMP   the current date and time (stDateTime)
//   CURRENT_DATE, CURRENT_TIME        the current date; the time of day
//   TODATE(s, 'format')               s read by the format (date_formatter.h): a date, a time
//                                     or a date-time by the format's words
//   TOSTRING(x, 'format')             x as a date-time, written by the format
//   EXTRACT(part FROM x)              YEAR, MONTH, DAY, HOUR, MINUTE or SECOND of x as a date-
//                                     time, a 16-bit unsigned number
// A NULL argument gives NULL. A time without a date counts as 30 December 1899.
#pragma once

#include <memory>

#include "engine/sql/date_formatter.h"
#include "engine/sql/expr_node.h"

namespace korvel {

class TKRVExprNodeDateFunction : public TKRVExprNode {
 public:
  enum TDatePart : uint8_t { dpYear, dpMonth, dpDay, dpHour, dpMinute, dpSecond };

  TKRVExprNodeDateFunction(int op, const TKRVEngineSettings& settings) : TKRVExprNode(op, settings) {}

  void SetFormat(std::string_view format) { formatter_ = std::make_unique<TDateFormater>(format); }
  void SetDatePart(TDatePart part) noexcept { part_ = part; }

  const TKRVVariant& GetValue() override;
  TKRVDeclaredType GetDataType() const override;
  int32_t GetDataSize() const override;
  void WriteText(std::string& out) const override;

 protected:
  std::string_view KindName() const override { return "DateFunction"; }
  void DescribeAttributes(std::string& out) const override;

 private:
  std::unique_ptr<TDateFormater> formatter_;
  TDatePart part_ = dpYear;
};

}  // namespace korvel
