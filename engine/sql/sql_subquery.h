// TKRVSQLSubquery: a sub-select inside an expression, parsed into a query expression of the
// statement layer. Its text is the query expression's; binding keeps the enclosing queries'
// rows for the run. Running it, and the questions that need its columns bound to tables
// (correlation, where its conditions can be evaluated, the type of its first column), belong
// to the statements' execution: until that is built they raise 40610 "Cannot execute %s:
// statement execution is not available".
#pragma once

#include <memory>
#include <string>

#include "engine/sql/subquery.h"

namespace korvel {

class TKRVSQLUnion;

class TKRVSQLSubquery : public TKRVSubquery {
 public:
  explicit TKRVSQLSubquery(std::unique_ptr<TKRVSQLUnion> query);
  ~TKRVSQLSubquery() override;

  const TKRVSQLUnion& Query() const noexcept { return *query_; }

  void SetOuterRowSources(const TKRVExprSources& outer) override;
  bool IsCorrelated() const override;
  std::unique_ptr<TKRVSubqueryResult> Run() override;
  bool CanEvaluateAt(const TKRVConditionSite& site) const override;
  TKRVDeclaredType GetDataType() const override;
  int32_t GetDataSize() const override;
  std::string Text() const override;

 private:
  std::unique_ptr<TKRVSQLUnion> query_;
  TKRVExprSources outer_;
};

}  // namespace korvel
