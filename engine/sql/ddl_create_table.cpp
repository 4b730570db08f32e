/*
 * Parses CREATE TABLE into the inherited target, column and index lists, and runs it. Execute
 * refuses to run inside a transaction and checks whether the table exists. It then has a cursor
 * define the columns and indexes and create the table.
 */
#include "engine/sql/ddl_create_table.h"

#include "engine/common/exception.h"
#include "engine/access/local_cursor.h"
#include "engine/sql/statement_target.h"
#include "engine/sql/table_definition.h"

namespace korvel {

void TKRVDDLCreateTable::Parse() {
  if (!ReadToken()) throw KRVError(30249);
  NextToken();
  if (!IsWord(rwTABLE)) RaiseFound(30147);
  NextToken();
  if (IsWord(rwIF)) {
    NextToken();
    if (!IsWord(rwNOT)) RaiseExpected(30486, "NOT");
    NextToken();
    if (!IsWord(rwEXISTS)) RaiseExpected(30487, "EXISTS");
    NextToken();
    FIfNotExists = true;
  }
  ParseTarget();
  ParseElementList(true);
  if (!AtEnd()) RaiseFound(30246);
}

void TKRVDDLCreateTable::Execute(TKRVStatementQuery& query, bool, bool&) {
  // Set before any return, so a statement skipped by IF NOT EXISTS reports 0.
  FRowsAffected = 0;
  TKRVStatementTarget target(query, StatementName(), FDatabaseName, FInMemory, FTableName);
  target.RefuseInTransaction(20182, "CreateTable");
  if (target.Exists()) {
    // With IF NOT EXISTS, an existing table ends the statement without error.
    if (FIfNotExists) return;
    throw KRVError(30247, FTableName);
  }
  std::unique_ptr<TKRVLocalCursor> cursor = target.MakeCursor();
  // Any error from defining or creating the table is raised under 30248 by RunWithCause.
  RunWithCause(30248, [&] {
    DefineTable(FFieldDefs, FIndexes, *cursor);
    cursor->CreateTable();
  });
}

}  // namespace korvel
