#include "engine/sql/row_selection.h"

#include "engine/access/table.h"
#include "engine/common/exception.h"
#include "engine/sql/table_reference.h"

namespace korvel {

TToken MakeWordToken(uint16_t code, std::string_view text, const TToken& place) {
  TToken token;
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
  auto lexer = std::make_unique<TKRVLexer>(std::string_view(), nullptr);
  lexer->AddCommand();
  lexer->AddToken(MakeWordToken(rwSELECT, "select", verb));
  lexer->AddToken(MakeWordToken(rwNone, "*", verb));
  for (const TToken& token : tokens) lexer->AddToken(token);
  return lexer;
}

std::unique_ptr<TKRVSQLSelect> ParseSelection(TKRVLexer& lexer, TKRVStatementQuery& query) {
  auto select = std::make_unique<TKRVSQLSelect>(lexer, query);
  select->Parse();
  if (const TToken* rest = lexer.TokenAt(lexer.GetCurrentTokenNo()))
    throw KRVError(20260, rest->Text, rest->LineNum, rest->ColumnNum);
  return select;
}

const TKRVTableReference& SelectedTable(const TKRVSQLSelect& selection, std::string_view statement) {
  const auto& from = selection.FromList();
  if (from.size() != 1 || from.front()->Kind != trkTable) throw KRVError(40656, statement);
  return *from.front();
}

std::vector<platform::TBookmark> SelectedRows(TKRVSQLSelect& selection, TKRVTable& table, TKRVExprRowSource& row) {
  TKRVExpression* where = selection.Where();
  if (where != nullptr) where->SetRowSource({&row});
  std::vector<platform::TBookmark> rows;
  for (table.First(); !table.Eof(); table.Next())
    if (where == nullptr || where->IsTrue()) rows.push_back(table.GetBookmark());
  return rows;
}

}  // namespace korvel
