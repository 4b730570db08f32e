// TKRVExprNodeSubquery: a sub-select inside an expression, "(SELECT ...)". As a value it is
// scalar: the result must have one column (20246 "Subquery must have only one result field,
// but subquery's FieldCount=%d") and exactly one row (20249 "Subquery must have one row, but
// it contains 0 rows", 20247 "Subquery must have only one row"). EXISTS, IN and quantified
// comparisons read its rows through Rows(); FetchRow and GetRowValue serve a row form that
// assigns several columns at once (the same row-count errors).
//
// A sub-select that names no column of an enclosing query runs once, at its first use, and
// its rows serve every later evaluation; a correlated one runs again at every evaluation.
#pragma once

#include <memory>
#include <vector>

#include "engine/sql/expr_node.h"
#include "engine/sql/subquery.h"

namespace korvel {

class TKRVExprNodeSubquery : public TKRVExprNode {
 public:
  TKRVExprNodeSubquery(std::unique_ptr<TKRVSubquery> subquery, const TKRVEngineSettings& settings);

  // The rows of the sub-select for the current evaluation.
  TKRVSubqueryResult& Rows();
  bool IsCorrelated() const { return subquery_->IsCorrelated(); }
  // Whether the rows read now are those of the single run of an uncorrelated sub-select
  // that an earlier evaluation already made.
  bool ReusesRows() const { return result_ != nullptr && !subquery_->IsCorrelated(); }

  const TKRVVariant& GetValue() override;
  void FetchRow() override;
  const TKRVVariant& GetRowValue(int index) override;
  void SetRowSource(const TKRVExprSources& sources) override;
  TKRVDeclaredType GetDataType() const override { return subquery_->GetDataType(); }
  int32_t GetDataSize() const override { return subquery_->GetDataSize(); }
  bool CanEvaluateAt(const TKRVConditionSite& site) const override { return subquery_->CanEvaluateAt(site); }
  void WriteText(std::string& out) const override;

 protected:
  std::string_view KindName() const override { return "Subquery"; }
  void DescribeAttributes(std::string& out) const override;

 private:
  std::unique_ptr<TKRVSubquery> subquery_;
  std::unique_ptr<TKRVSubqueryResult> result_;
  std::vector<TKRVVariant> row_;
};

}  // namespace korvel
