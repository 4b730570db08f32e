/*
 * Implements ORDER BY parsing and the text writing of ORDER BY and INTO for row-producing
 * statements. ParseOrderBy calls ParseSortKey once per key, appending to FSortKeys. WriteOrderBy
 * and WriteInto turn the fields back into statement text through WriteStatementName. The
 * operator-tree operations raise 40610 naming the statement.
 */
#include "engine/sql/sql_cursor_command.h"

#include "engine/common/exception.h"
#include "engine/sql/expr_node.h"

namespace korvel {

bool TKRVSQLCursorCommand::ConditionsConsumed() { throw KRVError(40610, StatementName()); }

TKRVAO* TKRVSQLCursorCommand::BuildOperatorTree(TKRVStatementQuery&, bool) {
  throw KRVError(40610, StatementName());
}

void TKRVSQLCursorCommand::ParseOrderBy() {
  NextToken();
  if (!IsWord(rwBY)) RaiseExpected(30188, "BY");
  NextToken();
  ParseSortKey(true);
  while (IsKind(tktComma)) {
    // Checked here rather than in ParseSortKey, so a comma followed by the end gives 30161 and a
    // comma followed by a parameter gives 30189 instead of 30187.
    if (!NextToken()) RaiseAt(30161);
    if (!IsNameToken(FToken, ntQuoted | ntReserved | ntNumber) && !IsKind(tktString)) RaiseFound(30189);
    ParseSortKey(false);
  }
}

void TKRVSQLCursorCommand::ParseSortKey(bool parameterAllowed) {
  const unsigned first = ntQuoted | ntReserved | ntNumber | (parameterAllowed ? unsigned{ntParameter} : 0u);
  if (!IsNameToken(FToken, first) && !IsKind(tktString)) RaiseFound(30187);
  TKRVSortKey& key = FSortKeys.emplace_back();
  key.ColumnName = NameText(FToken);
  NextToken();
  if (IsKind(tktDot)) {
    NextToken();
    if (!IsNameToken(FToken, ntQuoted | ntReserved | ntParameter) && !IsKind(tktString)) RaiseFound(30186);
    // Example: "T.a DESC" first stores "T" as the column name, then moves it to TableName, takes
    // "a" as the column name and sets Descending.
    key.TableName = std::move(key.ColumnName);
    key.ColumnName = NameText(FToken);
    NextToken();
  }
  if (IsWord(rwASC)) {
    NextToken();
  } else if (IsWord(rwDESC)) {
    key.Descending = true;
    NextToken();
  }
}

void TKRVSQLCursorCommand::WriteOrderBy(std::string& out) const {
  if (FSortKeys.empty()) return;
  out += " ORDER BY ";
  for (size_t i = 0; i < FSortKeys.size(); ++i) {
    const TKRVSortKey& key = FSortKeys[i];
    if (i > 0) out += ", ";
    if (!key.TableName.empty()) {
      WriteStatementName(out, key.TableName);
      out += '.';
    }
    // An unqualified all-digit name is written bare so that it reads back as a column number: "1"
    // stays 1, while "a" or "T.1" go through WriteStatementName.
    const bool number = key.TableName.empty() && !key.ColumnName.empty() &&
                        key.ColumnName.find_first_not_of("0123456789") == std::string::npos;
    if (number) {
      out += key.ColumnName;
    } else {
      WriteStatementName(out, key.ColumnName);
    }
    if (key.Descending) out += " DESC";
  }
}

void TKRVSQLCursorCommand::WriteInto(std::string& out) const {
  if (FIntoTableName.empty()) return;
  out += " INTO ";
  // IMMEDIATE is written only together with MEMORY.
  if (FIntoMemory) out += FIntoImmediate ? "MEMORY IMMEDIATE " : "MEMORY ";
  if (!FIntoDatabaseName.empty()) {
    WriteStatementName(out, FIntoDatabaseName);
    out += '.';
  }
  WriteStatementName(out, FIntoTableName);
}

void WriteStatementName(std::string& out, std::string_view name) { WriteBracketedName(out, name); }

}  // namespace korvel
