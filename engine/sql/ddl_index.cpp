/*
 * Parses and runs CREATE INDEX and DROP INDEX. CREATE INDEX reads its header in Parse;
 * ParseColumns then fills FFields and may set FPassword. Execute opens the table through a target
 * cursor and builds one index definition with DefineIndex, then adds that index. For a UNIQUE
 * index it scans every row and drops the index again when a row fails its constraints. DROP INDEX
 * collects up to three dotted names, the last two naming the table and the index. Both statements
 * refuse to run inside a transaction.
 */
#include "engine/sql/ddl_index.h"

#include "engine/common/exception.h"
#include "engine/common/memory_manager.h"
#include "engine/access/local_cursor.h"
#include "engine/sql/statement_target.h"
#include "engine/sql/table_definition.h"

namespace korvel {

void TKRVDDLCreateIndex::Parse() {
  if (!ReadToken()) throw KRVError(30266);
  NextToken();
  if (IsWord(rwUNIQUE)) {
    FUnique = true;
    NextToken();
    // Reaching the end right after UNIQUE raises 30268; any other word instead of INDEX raises
    // 30267 below.
    if (AtEnd()) RaiseFound(30268);
  }
  if (!IsWord(rwINDEX)) RaiseFound(30267);
  NextToken();
  if (!IsNameToken(FToken, ntQuoted)) RaiseFound(30269);
  FIndexName = FToken.Text;
  NextToken();
  // The code depends on whether tokens remain: at the end it is 30271, and another token gives
  // 30270.
  if (!IsWord(rwON)) RaiseFound(AtEnd() ? 30271 : 30270);
  NextToken();
  if (IsWord(rwMEMORY)) {
    FInMemory = true;
    NextToken();
  }
  ParseQualifiedName(30230, 30230, FDatabaseName, FTableName);
  if (!IsKind(tktLeftParenthesis)) RaiseFound(30273);
  ParseColumns();
  CheckEndOfStatement();
}

void TKRVDDLCreateIndex::ParseColumns() {
  while (true) {
    // Each round first steps past the "(" or "," that ended the previous item; running out of
    // tokens raises 30277.
    if (!NextToken()) RaiseAt(30277);
    if (IsWord(rwPASSWORD)) {
      NextToken();
      if (!IsKind(tktQuotedString) && !IsKind(tktParameter)) RaiseFound(30275);
      FPassword = NameText(FToken);
      NextToken();
      if (!IsKind(tktComma) && !IsKind(tktRightParenthesis)) RaiseFound(30276);
    } else {
      if (!IsNameToken(FToken, ntQuoted)) RaiseFound(30274);
      TKRVIndexField& field = FFields.emplace_back();
      field.FieldName = FToken.Text;
      while (true) {
        if (!NextToken()) RaiseAt(30277);
        // Tokens between the name and "," or ")" are scanned one by one, so ( a FOO DESC ) gives a
        // descending column a.
        if (IsKind(tktComma) || IsKind(tktRightParenthesis)) break;
        if (IsWord(rwASC) || IsWord(rwDESC)) field.Descending = IsWord(rwDESC);
        if (IsWord(rwCASE) || IsWord(rwNOCASE)) field.CaseInsensitive = IsWord(rwNOCASE);
      }
    }
    // Only ")" ends the list; after a "," the next round's NextToken moves to the following
    // column.
    if (IsKind(tktRightParenthesis)) {
      NextToken();
      return;
    }
  }
}

void TKRVDDLDropIndex::Parse() {
  if (!ReadToken()) throw KRVError(30251);
  NextToken();
  if (!IsWord(rwINDEX)) RaiseFound(30149);
  NextToken();
  if (IsWord(rwMEMORY)) {
    FInMemory = true;
    NextToken();
  }
  std::vector<TToken> names;
  while (true) {
    if (!IsNameToken(FToken, ntQuoted | ntParameter) || NameText(FToken).empty()) RaiseFound(30498);
    names.push_back(FToken);
    NextToken();
    // Stops at three names even when another dot follows, so in a.b.c.d the dot before d is left
    // for CheckEndOfStatement to reject.
    if (!IsKind(tktDot) || names.size() == 3) break;
    NextToken();
  }
  // A lone name has no table part and is reported as the missing table name.
  if (names.size() == 1) throw KRVError(30498, names[0].Text, names[0].LineNum, names[0].ColumnNum);
  if (names.size() == 3) {
    if (names[0].TokenType == tktParameter) throw KRVError(40612, names[0].Text, names[0].LineNum, names[0].ColumnNum);
    FDatabaseName = NameText(names[0]);
  }
  // The second-to-last name is the table in both forms: a.b gives table a, db.a.b also gives table
  // a.
  FTableName = NameText(names[names.size() - 2]);
  FIndexName = NameText(names.back());
  if (IsWord(rwPASSWORD)) {
    NextToken();
    if (!IsKind(tktQuotedString) && !IsKind(tktParameter)) RaiseFound(30178);
    FPassword = NameText(FToken);
    NextToken();
  }
  CheckEndOfStatement();
}

void TKRVDDLCreateIndex::Execute(TKRVStatementQuery& query, bool, bool&) {
  FRowsAffected = 0;
  TKRVStatementTarget target(query, StatementName(), FDatabaseName, FInMemory, FTableName);
  target.RefuseInTransaction(20175, "AddIndex");
  // Declared before the cursor: closing it still reads the BLOB entries of its record buffer.
  KRVBuffer row;
  std::unique_ptr<TKRVLocalCursor> cursor = target.MakeCursor();
  cursor->OpenTable();
  TKRVIndexDefs indexes;
  TKRVConstraintDefs keys;
  // indexes receives the single definition passed in, so GetItem(0) is the new index; keys is not
  // read afterwards.
  DefineIndex(TSQLIndexDef{FIndexName, FUnique, false, FFields}, indexes, keys);
  cursor->AddIndex(indexes.GetItem(0));
  // Only a UNIQUE index is checked against existing rows; on failure it is deleted before 40658 is
  // thrown, so the index does not remain.
  if (FUnique && !RowsKeepUniqueKeys(*cursor, row)) {
    cursor->DeleteIndex(FIndexName);
    throw KRVError(40658, FIndexName, FTableName);
  }
  cursor->CloseTable();
}

bool TKRVDDLCreateIndex::RowsKeepUniqueKeys(TKRVLocalCursor& cursor, KRVBuffer& row) {
  // The buffer is sized by SavedRowSize and owned by the caller's row, since the cursor keeps
  // reading it until it closes.
  row = KRVBuffer(static_cast<size_t>(cursor.SavedRowSize()));
  cursor.SetRecordBuffer(row.data());
  cursor.First();
  // Reads records with grmNext until the result is not grrOK; the first record failing
  // CheckConstraints stops the scan with false.
  while (cursor.GetRecord(grmNext) == grrOK)
    if (!cursor.CheckConstraints(false)) return false;
  return true;
}

void TKRVDDLDropIndex::Execute(TKRVStatementQuery& query, bool, bool&) {
  FRowsAffected = 0;
  TKRVStatementTarget target(query, StatementName(), FDatabaseName, FInMemory, FTableName);
  target.RefuseInTransaction(20177, "DeleteIndex");
  std::unique_ptr<TKRVLocalCursor> cursor = target.MakeCursor();
  cursor->OpenTable();
  cursor->DeleteIndex(FIndexName);
  cursor->CloseTable();
}

}  // namespace korvel
