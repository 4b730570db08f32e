// TKRVExprNodeAggregated: COUNT(*), COUNT, SUM, AVG, MIN and MAX, driven by the grouping of
// the statement layer: ResetAggregate at the start of each group, Accumulate for each row
// of the group (it evaluates the argument on the current row), GetValue for the result;
// SetCount gives COUNT(*) a row count without rows being fed.
//
//   COUNT(*)          the rows fed (32-bit)
//   COUNT([DISTINCT] x)  rows whose x is not NULL (with DISTINCT: different values)
//   SUM([DISTINCT] x)    sum of the non-NULL values by the value addition; NULL when none.
//                        A float or currency argument keeps its type, every other one sums
//                        as a 64-bit integer; a value that is not a number raises 30132
//                        "Not numeric argument in numeric operator 'SUM'"
//   AVG([DISTINCT] x)    the non-NULL values summed as a double, divided by their count
//                        (double); NULL when there are none; 30133 for a value that is not
//                        a number
//   MIN(x), MAX(x)       the smallest or largest non-NULL value, text compared without
//                        regard to case; of equal values the first stays
// DISTINCT makes COUNT, SUM and AVG take each different value once (values compared as the
// engine orders them, case counting).
#pragma once

#include <set>

#include "engine/sql/expr_node.h"

namespace korvel {

class TKRVExprNodeAggregated : public TKRVExprNode {
 public:
  TKRVExprNodeAggregated(int op, bool distinct, const TKRVEngineSettings& settings);

  bool Distinct() const noexcept { return FDistinct; }
  int64_t Count() const noexcept { return FCount; }

  const TKRVVariant& GetValue() override;
  bool IsAggregated() const override { return true; }
  bool IsCountStar() const override;
  void ResetAggregate() override;
  void Accumulate() override;
  void SetCount(int64_t count) override;
  TKRVDeclaredType GetDataType() const override;
  int32_t GetDataSize() const override;
  // Aggregated columns may be any; the grouping checks only the columns outside aggregates.
  bool UsesOnlyColumns(std::string_view) const override { return true; }
  bool CanEvaluateAt(const TKRVConditionSite&) const override { return false; }
  void WriteText(std::string& out) const override;

 protected:
  std::string_view KindName() const override { return "Aggregated"; }
  void DescribeAttributes(std::string& out) const override;

 private:
  struct ValueLess {
    const TKRVEngineSettings* settings;
    bool operator()(const TKRVVariant& a, const TKRVVariant& b) const;
  };

  int64_t FCount = 0;
  bool FDistinct;
  double FSum = 0;
  TKRVVariant total_;
  std::set<TKRVVariant, ValueLess> seen_;
};

}  // namespace korvel
