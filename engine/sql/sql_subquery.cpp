/*
 * Runs a sub-select's query expression on demand and hands its rows to the expression layer. Run
 * goes through RunRows, which takes the session from the owning statement query and runs the
 * executor with the enclosing row sources stored by SetOuterRowSources. RunRows keeps a copy of
 * the columns before the rows move into a RowsResult cursor. GetDataType and GetDataSize read the
 * first of those kept columns, and if none have been kept yet they run the query once to get them.
 */
#include "engine/sql/sql_subquery.h"

#include "engine/common/exception.h"
#include "engine/sql/query_executor.h"
#include "engine/sql/sql_union.h"

namespace korvel {

namespace {

class RowsResult : public TKRVSubqueryResult {
 public:
  explicit RowsResult(std::vector<TKRVQueryRow> rows, int fieldCount)
      : rows_(std::move(rows)), fieldCount_(fieldCount) {}
  int FieldCount() const override { return fieldCount_; }
  bool First() override {
    position_ = 0;
    return !rows_.empty();
  }
  // With 2 rows, First sets position 0 and returns true, Next reaches 1 and returns true, then
  // reaches 2 and returns false.
  bool Next() override { return ++position_ < rows_.size(); }
  void GetValue(int column, TKRVVariant& value) override {
    value.Assign(rows_.at(position_).at(static_cast<size_t>(column)), false);
  }

 private:
  std::vector<TKRVQueryRow> rows_;
  int fieldCount_;
  size_t position_ = 0;
};

}  // namespace

TKRVSQLSubquery::TKRVSQLSubquery(std::unique_ptr<TKRVSQLUnion> query, TKRVStatementQuery& owner)
    : query_(std::move(query)), owner_(&owner) {}

TKRVSQLSubquery::~TKRVSQLSubquery() = default;

void TKRVSQLSubquery::SetOuterRowSources(const TKRVExprSources& outer) { outer_ = outer; }

std::unique_ptr<TKRVQueryRows> TKRVSQLSubquery::RunRows() const {
  TKRVLocalSession* session = owner_->ExecutionSession();
  // 40620 is raised when the owning query has no execution session to run on.
  if (session == nullptr) throw KRVError(40620, "sub-select");
  std::unique_ptr<TKRVQueryRows> rows = TKRVQueryExecutor(*owner_, *session, outer_).Run(*query_);
  lastColumns_ = std::make_unique<TKRVQueryRows>();
  // Only the column definitions are copied, so FirstColumn can still answer after Run has moved
  // the rows into its result.
  for (int i = 0; i < rows->ColumnCount(); ++i) lastColumns_->AddColumnOf(*rows, i);
  return rows;
}

std::unique_ptr<TKRVSubqueryResult> TKRVSQLSubquery::Run() {
  std::unique_ptr<TKRVQueryRows> rows = RunRows();
  return std::make_unique<RowsResult>(std::move(rows->Rows()), rows->ColumnCount());
}

const TKRVFieldDef* TKRVSQLSubquery::FirstColumn() const {
  if (!lastColumns_) RunRows();
  return lastColumns_->ColumnCount() > 0 ? &lastColumns_->Column(0) : nullptr;
}

TKRVDeclaredType TKRVSQLSubquery::GetDataType() const {
  const TKRVFieldDef* column = FirstColumn();
  return column ? column->DeclaredType() : dtNone;
}

int32_t TKRVSQLSubquery::GetDataSize() const {
  const TKRVFieldDef* column = FirstColumn();
  return column ? column->Size() : 0;
}

std::string TKRVSQLSubquery::Text() const { return query_->Text(); }

}  // namespace korvel
