#include "engine/sql/sql_insert.h"

#include "engine/access/table.h"
#include "platform/db/field.h"
#include "engine/common/exception.h"
#include "engine/sql/query_executor.h"
#include "engine/sql/query_rows.h"
#include "engine/sql/statement_target.h"
#include "engine/sql/statement_undo.h"
#include "engine/sql/table_change.h"
#include "platform/text/case_mapping.h"

namespace korvel {

void TKRVSQLInsert::Parse() {
  if (!ReadToken()) throw KRVError(30204);
  if (!NextToken()) RaiseAt(30203);
  if (!IsWord(rwINTO)) RaiseExpected(30206, "INTO");
  if (!NextToken()) RaiseAt(30203);
  std::string alias;
  ParseTableName(TKRVTableNameCodes{30207, 30208, 30493, 30210, false}, FDatabaseName, FTableName, FInMemory,
                 FPassword, alias);
  if (AtParenthesisedSelect()) {
    ParseSelect();
    CheckEndOfStatement();
    return;
  }
  if (IsKind(tktLeftParenthesis)) ParseFieldNames();
  if (AtEnd()) RaiseAt(30203);
  if (IsWord(rwVALUES)) {
    ParseValues();
  } else if (IsWord(rwSELECT) || AtParenthesisedSelect()) {
    ParseSelect();
  } else {
    RaiseFound(30214);
  }
  CheckEndOfStatement();
}

bool TKRVSQLInsert::AtParenthesisedSelect() const {
  if (!IsKind(tktLeftParenthesis)) return false;
  const TToken* next = FLexer->TokenAt(FLexer->GetCurrentTokenNo() + 1);
  return next && IsReservedWord(*next, rwSELECT);
}

void TKRVSQLInsert::ParseFieldNames() {
  while (true) {
    if (!NextToken()) RaiseAt(30213);
    if (!IsNameToken(FToken, ntQuoted | ntReserved)) RaiseFound(2156);
    FFieldNames.push_back(FToken.Text);
    if (!NextToken()) RaiseAt(30213);
    if (IsKind(tktComma)) continue;
    if (!IsKind(tktRightParenthesis)) RaiseFound(30212);
    NextToken();
    return;
  }
}

void TKRVSQLInsert::ParseValues() {
  NextToken();
  while (true) {
    if (AtEnd()) RaiseAt(30213);
    if (!IsKind(tktLeftParenthesis)) RaiseFound(30214);
    const TToken rowStart = FToken;
    std::vector<std::unique_ptr<TKRVExpression>> row;
    while (true) {
      if (!NextToken()) RaiseAt(30213);
      auto value = std::make_unique<TKRVExpression>();
      if (!value->TryParseValue(FQuery, *FLexer)) RaiseFound(30357);
      row.push_back(std::move(value));
      if (!ReadToken()) RaiseAt(30213);
      if (IsKind(tktComma)) continue;
      if (!IsKind(tktRightParenthesis)) RaiseFound(30212);
      break;
    }
    if (!FFieldNames.empty() && row.size() != FFieldNames.size())
      throw KRVError(20259, static_cast<int64_t>(FFieldNames.size()), static_cast<int64_t>(row.size()),
                     rowStart.LineNum, rowStart.ColumnNum);
    FValueRows.push_back(std::move(row));
    NextToken();
    if (!IsKind(tktComma)) return;
    NextToken();
  }
}

void TKRVSQLInsert::ParseSelect() {
  const bool parenthesised = IsKind(tktLeftParenthesis);
  if (parenthesised) NextToken();
  FSelect = std::make_unique<TKRVSQLSelect>(*FLexer, *FQuery);
  FSelect->Parse();
  ReadToken();
  if (!parenthesised) return;
  if (!IsKind(tktRightParenthesis)) RaiseAt(20256);
  NextToken();
}

// ---- execution ----------------------------------------------------------------------------

void TKRVSQLInsert::Execute(TKRVStatementQuery& query, bool, bool&) {
  FRowsAffected = 0;
  TKRVStatementTarget target(query, StatementName(), FDatabaseName, FInMemory, FTableName);
  std::unique_ptr<TKRVTable> table = target.OpenTable();
  std::vector<platform::TField*> fields = TargetFields(*table);

  // The rows to insert, read in full before the first insert, so that a source that reads
  // the target sees it as it was.
  std::vector<std::vector<TKRVVariant>> rows;
  if (FSelect) {
    rows = SelectedValues(query);
  } else {
    for (auto& row : FValueRows) {
      std::vector<TKRVVariant>& values = rows.emplace_back();
      for (size_t i = 0; i < row.size(); ++i) {
        TKRVExpression& value = *row[i];
        if (value.IsEmpty()) {
          if (i >= fields.size()) throw KRVError(40653, FTableName, static_cast<int64_t>(table->FieldCount()));
          const TKRVFieldDef* def = table->Cursor()->TableFieldDefs().FindByName(fields[i]->FieldName());
          throw KRVError(30356, fields[i]->FieldName(),
                         std::string(DeclaredTypeName(def ? def->DeclaredType() : dtNone)));
        }
        value.SetRowSource({});
        values.push_back(value.GetValue(true));
      }
    }
  }
  for (const auto& values : rows)
    if (values.size() > fields.size())
      throw KRVError(40653, FTableName, static_cast<int64_t>(table->FieldCount()));

  RunTableChange(*table, 20224, [&](TKRVStatementUndo& undo) {
    for (auto& values : rows) {
      table->Append();
      for (size_t i = 0; i < values.size(); ++i) table->WriteFieldValue(fields[i], values[i]);
      table->Post();
      undo.RowInserted();
      ++FRowsAffected;
    }
  });
  table->Close();
}

std::vector<platform::TField*> TKRVSQLInsert::TargetFields(TKRVTable& table) const {
  std::vector<platform::TField*> fields;
  if (FFieldNames.empty()) {
    for (int i = 0; i < table.FieldCount(); ++i) fields.push_back(table.Fields()[i]);
    return fields;
  }
  for (const std::string& name : FFieldNames) {
    platform::TField* field = table.FindField(name);
    if (field == nullptr) throw KRVError(30259, name);
    for (const platform::TField* earlier : fields)
      if (earlier == field) throw KRVError(40652, name);
    fields.push_back(field);
  }
  return fields;
}

std::vector<std::vector<TKRVVariant>> TKRVSQLInsert::SelectedValues(TKRVStatementQuery& query) {
  TKRVLocalSession* session = query.ExecutionSession();
  if (session == nullptr) throw KRVError(40620, StatementName());
  TKRVQueryExecutor executor(query, *session);
  std::unique_ptr<TKRVQueryRows> result = executor.Run(*FSelect);
  return std::move(result->Rows());
}

}  // namespace korvel
