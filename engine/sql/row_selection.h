// The SELECT through which UPDATE and DELETE find their rows. Each builds it from its own
// tokens in a lexer of its own: "select *" placed where the statement's verb stands, then
// copies of the statement's tokens with their own places, so that an error in them names
// the user's text. The selection is one SELECT that must use every token.
//
// SelectedRows finds the rows: the bookmarks of the rows of the open target table that the
// selection's WHERE accepts (every row without WHERE), in the table's order, all read
// before anything changes. So each row is visited once, however the change moves it in an
// index the table is read through, and the rows a change creates are never visited. The
// selection names one table (40656 "%s changes the rows of one table only" otherwise).
#pragma once

#include <memory>
#include <span>

#include "engine/sql/lexer.h"
#include "engine/sql/row_source.h"
#include "platform/db/data_set_types.h"
#include "engine/sql/sql_select.h"

namespace korvel {

class TKRVTable;

// A lexer of one statement: "select", "*" (at `verb`'s place), then `tokens`.
std::unique_ptr<TKRVLexer> MakeSelectionLexer(const TToken& verb, std::span<const TToken> tokens);
// A token of the word `code` with `text`, at `place`'s place (the "from" UPDATE adds).
TToken MakeWordToken(uint16_t code, std::string_view text, const TToken& place);
// Parses the selection and raises 20260 for a token it leaves.
std::unique_ptr<TKRVSQLSelect> ParseSelection(TKRVLexer& lexer, TKRVStatementQuery& query);
// The selection's one table (40656 for a join, a derived table or a list of tables).
const TKRVTableReference& SelectedTable(const TKRVSQLSelect& selection, std::string_view statement);
// The bookmarks of `table`'s rows that the selection's WHERE accepts, read through `row`
// (a row source over `table`).
std::vector<platform::TBookmark> SelectedRows(TKRVSQLSelect& selection, TKRVTable& table, TKRVExprRowSource& row);

}  // namespace korvel
