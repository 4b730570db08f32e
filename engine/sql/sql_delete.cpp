/*
 * Parses DELETE by giving every token after the verb to a separate selection lexer and a SELECT
 * parser, then moving the main lexer past the whole statement.
 */
#include "engine/sql/sql_delete.h"

#include <span>

#include "engine/common/exception.h"
#include "engine/sql/row_selection.h"

namespace korvel {

void TKRVSQLDelete::Parse() {
  if (!ReadToken()) throw KRVError(30224, FToken.LineNum, FToken.ColumnNum);
  const TToken verb = FToken;
  if (!NextToken()) RaiseAt(30224);
  const std::vector<TToken>& tokens = FLexer->Command(FLexer->CurrentCommand()).Tokens;
  const int from = FLexer->GetCurrentTokenNo();
  FSelectLexer = MakeSelectionLexer(verb, std::span<const TToken>(tokens).subspan(static_cast<size_t>(from)));
  FSelect = ParseSelection(*FSelectLexer, *FQuery);
  // The selection has read these tokens, so the main lexer jumps past all of them.
  FLexer->SetCurrentTokenIndex(static_cast<int>(tokens.size()));
  ReadToken();
}

}  // namespace korvel
