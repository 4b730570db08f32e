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
  ParseSortSpecification(true);
  while (IsKind(tktComma)) {
    if (!NextToken()) RaiseAt(30161);
    if (!IsNameToken(FToken, ntQuoted | ntReserved | ntNumber) && !IsKind(tktString)) RaiseFound(30189);
    ParseSortSpecification(false);
  }
}

void TKRVSQLCursorCommand::ParseSortSpecification(bool parameterAllowed) {
  const unsigned first = ntQuoted | ntReserved | ntNumber | (parameterAllowed ? unsigned{ntParameter} : 0u);
  if (!IsNameToken(FToken, first) && !IsKind(tktString)) RaiseFound(30187);
  TKRVSortSpecification& spec = FSortSpecs.emplace_back();
  spec.ColumnName = NameText(FToken);
  NextToken();
  if (IsKind(tktDot)) {
    NextToken();
    if (!IsNameToken(FToken, ntQuoted | ntReserved | ntParameter) && !IsKind(tktString)) RaiseFound(30186);
    spec.TableName = std::move(spec.ColumnName);
    spec.ColumnName = NameText(FToken);
    NextToken();
  }
  if (IsWord(rwASC)) {
    NextToken();
  } else if (IsWord(rwDESC)) {
    spec.Descending = true;
    NextToken();
  }
}

void TKRVSQLCursorCommand::WriteOrderBy(std::string& out) const {
  if (FSortSpecs.empty()) return;
  out += " ORDER BY ";
  for (size_t i = 0; i < FSortSpecs.size(); ++i) {
    const TKRVSortSpecification& spec = FSortSpecs[i];
    if (i > 0) out += ", ";
    if (!spec.TableName.empty()) {
      WriteStatementName(out, spec.TableName);
      out += '.';
    }
    const bool number = spec.TableName.empty() && !spec.ColumnName.empty() &&
                        spec.ColumnName.find_first_not_of("0123456789") == std::string::npos;
    if (number) {
      out += spec.ColumnName;
    } else {
      WriteStatementName(out, spec.ColumnName);
    }
    if (spec.Descending) out += " DESC";
  }
}

void TKRVSQLCursorCommand::WriteInto(std::string& out) const {
  if (FIntoTableName.empty()) return;
  out += " INTO ";
  if (FIntoMemory) out += FIntoImmediate ? "MEMORY IMMEDIATE " : "MEMORY ";
  if (!FIntoDatabaseName.empty()) {
    WriteStatementName(out, FIntoDatabaseName);
    out += '.';
  }
  WriteStatementName(out, FIntoTableName);
}

void WriteStatementName(std::string& out, std::string_view name) { WriteBracketedName(out, name); }

}  // namespace korvel
