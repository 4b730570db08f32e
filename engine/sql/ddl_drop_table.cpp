/*
 * Parses DROP TABLE and runs it outside a transaction. A cursor deletes the table only when it
 * exists.
 */
#include "engine/sql/ddl_drop_table.h"

#include "engine/common/exception.h"
#include "engine/access/local_cursor.h"
#include "engine/sql/statement_target.h"

namespace korvel {

void TKRVDDLDropTable::Parse() {
  if (!ReadToken()) throw KRVError(30251);
  NextToken();
  if (!IsWord(rwTABLE)) RaiseFound(30149);
  NextToken();
  if (IsWord(rwIF)) {
    NextToken();
    if (!IsWord(rwEXISTS)) RaiseExpected(30485, "EXISTS");
    NextToken();
    FIfExists = true;
  }
  ParseTarget();
  CheckEndOfStatement();
}

void TKRVDDLDropTable::Execute(TKRVStatementQuery& query, bool, bool&) {
  FRowsAffected = 0;
  TKRVStatementTarget target(query, StatementName(), FDatabaseName, FInMemory, FTableName);
  target.RefuseInTransaction(20183, "DeleteTable");
  // A table that does not exist ends the statement without error; FIfExists is not read here.
  if (!target.Exists()) return;
  RunWithCause(30250, [&] { target.MakeCursor()->DeleteTable(); });
}

}  // namespace korvel
