#include "engine/sql/sql_transaction.h"

#include "engine/access/database.h"
#include "engine/common/exception.h"

namespace korvel {

void TKRVSQLStartTransaction::Parse() {
  if (!ReadToken()) throw KRVError(30457);
  if (!IsWord(rwSTART)) RaiseExpected(30458, "START");
  if (!NextToken()) RaiseAt(30459);
  if (!IsWord(rwTRANSACTION)) RaiseExpected(30460, "TRANSACTION");
  NextToken();
  CheckEndOfStatement();
}

void TKRVSQLCommit::Parse() {
  if (!ReadToken()) throw KRVError(30461);
  if (!IsWord(rwCOMMIT)) RaiseExpected(30462, "COMMIT");
  while (NextToken())
    if (IsWord(rwFLUSH)) FFlush = true;
}

void TKRVSQLRollback::Parse() {
  if (!ReadToken()) throw KRVError(30463);
  if (!IsWord(rwROLLBACK)) RaiseExpected(30464, "ROLLBACK");
  NextToken();
  CheckEndOfStatement();
}

// ---- execution ----------------------------------------------------------------------------

namespace {

// The query's database component, connected (40650 for a query without one).
TKRVDatabase& TransactionDatabase(TKRVStatementQuery& query, std::string_view statement) {
  TKRVDatabase* database = query.ExecutionDatabase();
  if (database == nullptr) throw KRVError(40650, statement);
  if (!database->Connected()) database->Open();
  return *database;
}

}  // namespace

void TKRVSQLStartTransaction::Execute(TKRVStatementQuery& query, bool, bool&) {
  FRowsAffected = 0;
  TKRVDatabase& database = TransactionDatabase(query, StatementName());
  if (database.InTransaction()) throw KRVError(40657);
  database.StartTransaction();
}

void TKRVSQLCommit::Execute(TKRVStatementQuery& query, bool, bool&) {
  FRowsAffected = 0;
  TransactionDatabase(query, StatementName()).Commit(FFlush);
}

void TKRVSQLRollback::Execute(TKRVStatementQuery& query, bool, bool&) {
  FRowsAffected = 0;
  TransactionDatabase(query, StatementName()).Rollback();
}

}  // namespace korvel
