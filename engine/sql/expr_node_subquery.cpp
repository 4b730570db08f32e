/*
 * Wraps a sub-select. Rows runs it through TKRVSubquery::Run and keeps the result, reusing it when
 * uncorrelated and running again on every call when correlated; SetRowSource hands the outer row
 * sources to the sub-select and drops any kept result. GetValue and FetchRow read the first row
 * and then require Next to fail, so only exactly one row passes.
 */
#include "engine/sql/expr_node_subquery.h"

#include "engine/common/exception.h"

namespace korvel {

TKRVExprNodeSubquery::TKRVExprNodeSubquery(std::unique_ptr<TKRVSubquery> subquery, const TKRVEngineSettings& settings)
    : TKRVExprNode(0, settings), subquery_(std::move(subquery)) {}

TKRVSubqueryResult& TKRVExprNodeSubquery::Rows() {
  // reset comes before Run, so the old result is released before the new one is built.
  if (!result_ || subquery_->IsCorrelated()) {
    result_.reset();
    result_ = subquery_->Run();
  }
  return *result_;
}

const TKRVVariant& TKRVExprNodeSubquery::GetValue() {
  TKRVSubqueryResult& rows = Rows();
  if (rows.FieldCount() != 1) throw KRVError(20246, rows.FieldCount());
  if (!rows.First()) throw KRVError(20249);
  TKRVVariant cell;
  rows.GetValue(0, cell);
  CopyValue(FValue, cell);
  if (rows.Next()) throw KRVError(20247);
  return FValue;
}

void TKRVExprNodeSubquery::FetchRow() {
  TKRVSubqueryResult& rows = Rows();
  if (!rows.First()) throw KRVError(20249);
  row_.resize(static_cast<size_t>(rows.FieldCount()));
  TKRVVariant cell;
  for (int i = 0; i < rows.FieldCount(); ++i) {
    rows.GetValue(i, cell);
    CopyValue(row_[static_cast<size_t>(i)], cell);
  }
  if (rows.Next()) throw KRVError(20247);
}

const TKRVVariant& TKRVExprNodeSubquery::GetRowValue(int index) {
  if (index < 0 || static_cast<size_t>(index) >= row_.size()) throw KRVError(40011, index);
  return row_[static_cast<size_t>(index)];
}

void TKRVExprNodeSubquery::SetRowSource(const TKRVExprSources& sources) {
  subquery_->SetOuterRowSources(sources);
  result_.reset();
}

void TKRVExprNodeSubquery::WriteText(std::string& out) const {
  out += '(';
  out += subquery_->Text();
  out += ')';
}

void TKRVExprNodeSubquery::DescribeAttributes(std::string& out) const {
  out += ' ';
  out += subquery_->Text();
}

}  // namespace korvel
