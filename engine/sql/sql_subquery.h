// TKRVSQLSubquery: a sub-select inside an expression, parsed into a query expression of the
// statement layer. Its text is the query expression's; binding keeps the enclosing queries'
// rows, and each run executes the query expression over the session of the query it belongs
// to (query_executor.h), its column references bound to its own rows first and then to the
// enclosing rows.
//
// Every sub-select counts as correlated, so it runs again at every evaluation: that is
// always right, and a sub-select that names no enclosing column gives the same rows each
// time. It offers no condition to an enclosing operator (CanEvaluateAt answers false). The
// type and size of its first column are those of its last run; before the first, it runs
// once over NULL enclosing values to learn them.
#pragma once

#include <memory>
#include <string>

#include "engine/sql/query_rows.h"
#include "engine/sql/subquery.h"

namespace korvel {

class TKRVSQLUnion;
class TKRVStatementQuery;

class TKRVSQLSubquery : public TKRVSubquery {
 public:
  TKRVSQLSubquery(std::unique_ptr<TKRVSQLUnion> query, TKRVStatementQuery& owner);
  ~TKRVSQLSubquery() override;

  const TKRVSQLUnion& Query() const noexcept { return *query_; }

  void SetOuterRowSources(const TKRVExprSources& outer) override;
  bool IsCorrelated() const override { return true; }
  std::unique_ptr<TKRVSubqueryResult> Run() override;
  bool CanEvaluateAt(const TKRVConditionSite&) const override { return false; }
  TKRVDeclaredType GetDataType() const override;
  int32_t GetDataSize() const override;
  std::string Text() const override;

 private:
  std::unique_ptr<TKRVQueryRows> RunRows() const;
  const TKRVFieldDef* FirstColumn() const;

  std::unique_ptr<TKRVSQLUnion> query_;
  TKRVStatementQuery* owner_;
  TKRVExprSources outer_;
  // The columns of the last run (their rows moved to its result).
  mutable std::unique_ptr<TKRVQueryRows> lastColumns_;
};

}  // namespace korvel
