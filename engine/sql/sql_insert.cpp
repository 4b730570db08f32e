/*
 * Parses INSERT in one pass over the main lexer: the target table, then either a parenthesised
 * SELECT, or an optional column list followed by VALUES rows or a SELECT. Every path ends with the
 * check for leftover tokens.
 */
#include "engine/sql/sql_insert.h"

#include "engine/common/exception.h"

namespace korvel {

void TKRVSQLInsert::Parse() {
  if (!ReadToken()) throw KRVError(30204);
  if (!NextToken()) RaiseAt(30203);
  if (!IsWord(rwINTO)) RaiseExpected(30206, "INTO");
  if (!NextToken()) RaiseAt(30203);
  std::string alias;
  ParseTableName(TKRVTableNameCodes{30207, 30208, 30493, 30210, false}, FDatabaseName, FTableName, FInMemory,
                 FPassword, alias);
  // Checked before the column list, because "(SELECT" and "(a" both open with '(' and only the
  // next token tells them apart.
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
    // Anything else at this point, such as a name, raises 30214 at that token.
    RaiseFound(30214);
  }
  CheckEndOfStatement();
}

bool TKRVSQLInsert::AtParenthesisedSelect() const {
  if (!IsKind(tktLeftParenthesis)) return false;
  // A missing next token counts as no SELECT.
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
    // The length check applies only with a column list: "(a, b) VALUES (1)" raises 20259 with 2
    // and 1, at the position of the row's "(".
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
  // A parenthesised SELECT must be closed: "(SELECT k FROM u" raises 20256.
  if (!IsKind(tktRightParenthesis)) RaiseAt(20256);
  NextToken();
}

}  // namespace korvel
