/*
 * Builds and parses the SELECT that UPDATE and DELETE use to find their rows. MakeSelectionLexer
 * puts "select" and "*" tokens at the verb's place ahead of copies of the statement's tokens.
 * ParseSelection parses them and rejects any token left over.
 */
#include "engine/sql/row_selection.h"

#include "engine/common/exception.h"

namespace korvel {

TToken MakeWordToken(uint16_t code, std::string_view text, const TToken& place) {
  TToken token;
  // rwNone marks a plain string token, as used for "*".
  token.TokenType = code == rwNone ? tktString : tktReservedWord;
  token.ReservedWord = code;
  token.Text = text;
  token.LineNum = place.LineNum;
  token.ColumnNum = place.ColumnNum;
  token.EndLineNum = place.EndLineNum;
  token.EndColumnNum = place.EndColumnNum;
  return token;
}

std::unique_ptr<TKRVLexer> MakeSelectionLexer(const TToken& verb, std::span<const TToken> tokens) {
  // No source text or parameters: every token is added directly below.
  auto lexer = std::make_unique<TKRVLexer>(std::string_view(), nullptr);
  // A command must exist before tokens are added to it.
  lexer->AddCommand();
  lexer->AddToken(MakeWordToken(rwSELECT, "select", verb));
  lexer->AddToken(MakeWordToken(rwNone, "*", verb));
  for (const TToken& token : tokens) lexer->AddToken(token);
  return lexer;
}

std::unique_ptr<TKRVSQLSelect> ParseSelection(TKRVLexer& lexer, TKRVStatementQuery& query) {
  auto select = std::make_unique<TKRVSQLSelect>(lexer, query);
  select->Parse();
  // Any token remaining after the parse is reported with its text and place.
  if (const TToken* rest = lexer.TokenAt(lexer.GetCurrentTokenNo()))
    throw KRVError(20260, rest->Text, rest->LineNum, rest->ColumnNum);
  return select;
}

}  // namespace korvel
