/*
 * Parses an UPDATE into its target table, its assignments (a SET list or the parenthesised row
 * form) and a SELECT that finds the rows to change. Parse records token positions around the table
 * reference and the WHERE clause while reading them. It then copies those ranges behind a FROM
 * word into a lexer of their own and parses that as a selection; the command keeps both the lexer
 * and the selection.
 */
#include "engine/sql/sql_update.h"

#include "engine/common/exception.h"
#include "engine/sql/row_selection.h"

namespace korvel {

void TKRVSQLUpdate::Parse() {
  if (!ReadToken()) throw KRVError(30216);
  const TToken verb = FToken;
  NextToken();
  // The two positions bracket the table reference, alias and PASSWORD included, so the selection
  // repeats it exactly as written.
  const int tableStart = FLexer->GetCurrentTokenNo();
  ParseTableName(TKRVTableNameCodes{30217, 30217, 30217, 30178, true}, FDatabaseName, FTableName, FInMemory,
                 FPassword, FAlias);
  const int tableEnd = FLexer->GetCurrentTokenNo();
  if (!IsWord(rwSET)) RaiseExpected(30220, "SET");
  if (!NextToken()) RaiseAt(30223);
  if (IsKind(tktLeftParenthesis)) {
    ParseRowForm();
  } else {
    ParseSetList();
  }
  const int whereStart = FLexer->GetCurrentTokenNo();
  if (IsWord(rwWHERE)) {
    // Read the condition here to find where it ends; the selection parses its copy.
    NextToken();
    TKRVExpression condition;
    condition.ParseBoolean(FQuery, *FLexer);
    ReadToken();
  } else if (!AtEnd()) {
    RaiseExpected(30222, ",");
  }
  CheckEndOfStatement();
  const int whereEnd = FLexer->GetCurrentTokenNo();

  const std::vector<TToken>& tokens = FLexer->Command(FLexer->CurrentCommand()).Tokens;
  std::vector<TToken> selection;
  selection.push_back(MakeWordToken(rwFROM, "from", verb));
  selection.insert(selection.end(), tokens.begin() + tableStart, tokens.begin() + tableEnd);
  selection.insert(selection.end(), tokens.begin() + whereStart, tokens.begin() + whereEnd);
  FSelectLexer = MakeSelectionLexer(verb, selection);
  FSelect = ParseSelection(*FSelectLexer, *FQuery);
}

void TKRVSQLUpdate::ParseSetList() {
  while (true) {
    if (!IsNameToken(FToken, ntQuoted)) RaiseFound(2156);
    FFieldNames.push_back(FToken.Text);
    if (!NextToken()) RaiseAt(30223);
    if (!IsOperator("=")) RaiseExpected(30221, "=");
    if (!NextToken()) RaiseAt(30223);
    auto value = std::make_unique<TKRVExpression>();
    value->ParseValue(FQuery, *FLexer);
    FValues.push_back(std::move(value));
    ReadToken();
    if (!IsKind(tktComma)) return;
    if (!NextToken()) RaiseAt(30223);
  }
}

void TKRVSQLUpdate::ParseRowForm() {
  FRowForm = true;
  while (true) {
    if (!NextToken()) RaiseAt(30223);
    if (!IsNameToken(FToken, ntQuoted)) RaiseFound(2156);
    FFieldNames.push_back(FToken.Text);
    if (!NextToken()) RaiseAt(30223);
    // Each pass starts by stepping past '(' or a comma, so '()' and a trailing comma both meet
    // error 2156 at the ')' that follows.
    if (IsKind(tktComma)) continue;
    if (!IsKind(tktRightParenthesis)) RaiseExpected(30494, ")");
    break;
  }
  if (!NextToken()) RaiseAt(30223);
  if (!IsOperator("=")) RaiseExpected(30495, "=");
  NextToken();
  FRowSource = std::make_unique<TKRVExpression>();
  FRowSource->ParseSubquery(FQuery, *FLexer);
  ReadToken();
}

}  // namespace korvel
