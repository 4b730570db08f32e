/*
 * Implements the parsing services that the statement commands share: moving through tokens,
 * recognising names, parsing table and column names, handling lists, raising errors and counting
 * nesting depth. Each service reads FToken, which ReadToken and NextToken keep as a copy of the
 * lexer's current token. Each leaves FToken at the first token it did not use, so the services
 * chain in the order the grammar reads them. Errors are thrown as KRVError with FToken's text and
 * place. Nesting adds levels to the query's ParseNesting counter, which expression parsing also
 * uses, for as long as it lives.
 */
#include "engine/sql/sql_command.h"

#include <algorithm>

#include "engine/common/exception.h"
#include "engine/sql/expression_parser.h"

namespace korvel {

TKRVSQLCommand::TKRVSQLCommand(TKRVLexer& lexer, TKRVStatementQuery& query) : FLexer(&lexer), FQuery(&query) {}

TKRVSQLCommand::~TKRVSQLCommand() = default;

// Resets the count before raising 40610, so a command whose execution is not built reports zero
// affected rows.
void TKRVSQLCommand::Execute(TKRVStatementQuery&, bool, bool&) {
  FRowsAffected = 0;
  throw KRVError(40610, StatementName());
}

TKRVCursor* TKRVSQLCommand::GetResultCursor() { return nullptr; }

TKRVTable* TKRVSQLCommand::GetResultTable() { return nullptr; }

bool TKRVSQLCommand::ReadToken() { return FLexer->GetCurrentToken(FToken); }

bool TKRVSQLCommand::NextToken() { return FLexer->GetNextToken(FToken); }

// An empty `kinds` accepts any token, so only the end of the statement fails, and it fails with
// 30161 rather than with `code`.
void TKRVSQLCommand::NextTokenExpect(std::initializer_list<TTokenType> kinds, int code) {
  if (!NextToken()) RaiseAt(30161);
  if (kinds.size() != 0 && std::find(kinds.begin(), kinds.end(), FToken.TokenType) == kinds.end()) RaiseFound(code);
}

bool TKRVSQLCommand::IsWord(uint16_t code) const noexcept {
  return FToken.TokenType == tktReservedWord && FToken.ReservedWord == code;
}

bool TKRVSQLCommand::IsOperator(std::string_view text) const noexcept {
  return FToken.TokenType == tktString && FToken.Text == text;
}

// Operator text such as "=" is never a name, and a reserved-word token with code rwNone always is;
// other reserved words count only with ntReserved. Quoted strings, parameters and integers count
// only when their flag is in `accepted`.
bool TKRVSQLCommand::IsNameToken(const TToken& token, unsigned accepted) noexcept {
  switch (token.TokenType) {
    case tktString: return !IsOperatorText(token.Text);
    case tktBracketedString: return true;
    case tktReservedWord: return token.ReservedWord == rwNone || (accepted & ntReserved) != 0;
    case tktQuotedString: return (accepted & ntQuoted) != 0;
    case tktParameter: return (accepted & ntParameter) != 0;
    case tktInt: return (accepted & ntNumber) != 0;
    default: return false;
  }
}

// A parameter without a value, or with a NULL value, gives an empty name, which ParseQualifiedName
// then rejects with its name code.
std::string TKRVSQLCommand::NameText(const TToken& token) const {
  if (token.TokenType != tktParameter) return token.Text;
  if (!token.ParamValue || token.ParamValue->IsNull()) return std::string();
  return token.ParamValue->AsString(FQuery->Settings());
}

void TKRVSQLCommand::ParseTableName(const TKRVTableNameCodes& codes, std::string& database, std::string& table,
                                    bool& inMemory, std::string& password, std::string& alias) {
  inMemory = false;
  int nameCode = codes.Name;
  // After MEMORY a missing name reports codes.AfterMemory instead of codes.Name.
  if (IsWord(rwMEMORY)) {
    inMemory = true;
    NextToken();
    nameCode = codes.AfterMemory;
  }
  ParseQualifiedName(nameCode, codes.AfterDot, database, table);
  if (codes.Alias) ParseAlias(alias);
  if (IsWord(rwPASSWORD)) {
    NextToken();
    if (!IsKind(tktQuotedString) && !IsKind(tktParameter)) RaiseFound(codes.Password);
    password = NameText(FToken);
    NextToken();
  }
}

void TKRVSQLCommand::ParseQualifiedName(int nameCode, int afterDotCode, std::string& database, std::string& name) {
  constexpr unsigned kAccepted = ntQuoted | ntParameter;
  if (!IsNameToken(FToken, kAccepted)) RaiseFound(nameCode);
  // The first token is kept because a following dot makes it the database name, and a parameter
  // there is reported at its own line and column.
  const TToken first = FToken;
  name = NameText(first);
  if (name.empty()) RaiseFound(nameCode);
  NextToken();
  if (!IsKind(tktDot)) return;
  if (first.TokenType == tktParameter) throw KRVError(40612, first.Text, first.LineNum, first.ColumnNum);
  NextToken();
  if (!IsNameToken(FToken, kAccepted)) RaiseFound(afterDotCode);
  // Example: "db.t" gives database "db" and name "t"; a plain "t" leaves `database` as the caller
  // passed it.
  database = std::move(name);
  name = NameText(FToken);
  if (name.empty()) RaiseFound(afterDotCode);
  NextToken();
}

bool TKRVSQLCommand::ParseAlias(std::string& alias) {
  if (IsWord(rwAS)) {
    NextTokenExpect({tktString, tktQuotedString, tktBracketedString, tktParameter, tktReservedWord}, 30177);
    // NextTokenExpect lets reserved words and operator strings through, so this check raises 30177
    // with their text when they are not names.
    if (!IsNameToken(FToken, ntQuoted | ntParameter)) RaiseFound(30177);
  } else if (!IsNameToken(FToken, ntParameter)) {
    return false;
  }
  alias = NameText(FToken);
  NextToken();
  return true;
}

void TKRVSQLCommand::ParseFieldNameList(std::vector<std::string>& names, int nameCode, int separatorCode) {
  do {
    if (!IsNameToken(FToken, ntQuoted)) RaiseFound(nameCode);
    names.push_back(FToken.Text);
    NextToken();
  } while (ListContinues(separatorCode));
}

bool TKRVSQLCommand::ListContinues(int separatorCode) {
  // Both "," and ")" are consumed, so after the last name FToken stands past the closing
  // parenthesis.
  if (!IsKind(tktComma) && !IsKind(tktRightParenthesis)) RaiseFound(separatorCode);
  const bool more = IsKind(tktComma);
  NextToken();
  return more;
}

void TKRVSQLCommand::ParseColumnRefList(std::vector<TKRVSelectListItem>& fields) {
  while (true) {
    const TToken start = FToken;
    TKRVExpression column;
    // ParseValue moves the lexer on its own, so ReadToken brings FToken back in step before the
    // comma test. Errors point at `start`, where the expression began. Example: "a, t.b" yields
    // the items ("", "a") and ("t", "b").
    column.ParseValue(FQuery, *FLexer);
    ReadToken();
    if (!column.IsField()) throw KRVError(10409, column.Text(), start.LineNum, start.ColumnNum);
    TKRVSelectListItem& item = fields.emplace_back();
    column.GetFieldName(item.TableName, item.FieldName);
    if (!IsKind(tktComma)) return;
    NextToken();
  }
}

void TKRVSQLCommand::CheckEndOfStatement() const {
  if (!AtEnd()) RaiseFound(20260);
}

void TKRVSQLCommand::RaiseFound(int code) const {
  throw KRVError(code, FToken.Text, FToken.LineNum, FToken.ColumnNum);
}

void TKRVSQLCommand::RaiseExpected(int code, std::string_view expected) const {
  throw KRVError(code, expected, FToken.Text, FToken.LineNum, FToken.ColumnNum);
}

void TKRVSQLCommand::RaiseAt(int code) const { throw KRVError(code, FToken.LineNum, FToken.ColumnNum); }

// Binds to the query's counter by reference, so all Nesting objects and expression parsing of that
// query share one depth.
TKRVSQLCommand::Nesting::Nesting(const TKRVSQLCommand& command, int levels)
    : command_(command), depth_(command.FQuery->ParseNesting()) {
  while (levels_ < levels) Deeper();
}

// Removes only the levels this object added, so the levels of enclosing statements stay counted.
TKRVSQLCommand::Nesting::~Nesting() { depth_ -= levels_; }

void TKRVSQLCommand::Nesting::Deeper() {
  // With depth_ one below kMaxParseNesting, one call succeeds and the next raises 40611.
  if (depth_ >= kMaxParseNesting)
    throw KRVError(40611, kMaxParseNesting, command_.FToken.LineNum, command_.FToken.ColumnNum);
  ++depth_;
  ++levels_;
}

}  // namespace korvel
