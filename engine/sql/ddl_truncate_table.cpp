#include "engine/sql/ddl_truncate_table.h"

#include "engine/common/exception.h"
#include "engine/access/local_cursor.h"
#include "engine/sql/statement_target.h"

namespace korvel {

void TKRVDDLTruncateTable::Parse() {
  if (!ReadToken()) throw KRVError(30490);
  NextToken();
  if (IsWord(rwTABLE)) NextToken();
  ParseTarget();
  CheckEndOfStatement();
}

void TKRVDDLTruncateTable::Execute(TKRVStatementQuery& query, bool, bool&) {
  FRowsAffected = 0;
  TKRVStatementTarget target(query, StatementName(), FDatabaseName, FInMemory, FTableName);
  RunWithCause(30491, [&] {
    std::unique_ptr<TKRVLocalCursor> cursor = target.MakeCursor();
    cursor->OpenTable();
    cursor->EmptyTable();
    cursor->CloseTable();
  });
}

}  // namespace korvel
