// The SELECT through which UPDATE and DELETE find their rows. Each builds it from its own
// tokens in a lexer of its own: "select *" placed where the statement's verb stands, then
// copies of the statement's tokens with their own places, so that an error in them names
// the user's text. The selection is a query specification that must use every token.
#pragma once

#include <memory>
#include <span>

#include "engine/sql/lexer.h"
#include "engine/sql/sql_select.h"

namespace korvel {

// A lexer of one statement: "select", "*" (at `verb`'s place), then `tokens`.
std::unique_ptr<TKRVLexer> MakeSelectionLexer(const TToken& verb, std::span<const TToken> tokens);
// A token of the word `code` with `text`, at `place`'s place (the "from" UPDATE adds).
TToken MakeWordToken(uint16_t code, std::string_view text, const TToken& place);
// Parses the selection and raises 20260 for a token it leaves.
std::unique_ptr<TKRVSQLSelect> ParseSelection(TKRVLexer& lexer, TKRVStatementQuery& query);

}  // namespace korvel
