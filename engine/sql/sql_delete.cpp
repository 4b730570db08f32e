#include "engine/sql/sql_delete.h"

#include <span>

#include "engine/access/table.h"
#include "engine/common/exception.h"
#include "engine/sql/statement_target.h"
#include "engine/sql/statement_undo.h"
#include "engine/sql/table_change.h"
#include "engine/sql/table_reference.h"
#include "engine/sql/table_row_source.h"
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
  FLexer->SetCurrentTokenIndex(static_cast<int>(tokens.size()));
  ReadToken();
}

void TKRVSQLDelete::Execute(TKRVStatementQuery& query, bool, bool&) {
  FRowsAffected = 0;
  const TKRVTableReference& reference = SelectedTable(*FSelect, StatementName());
  TKRVStatementTarget target(query, StatementName(), reference.DatabaseName, reference.InMemory, reference.TableName);
  std::unique_ptr<TKRVTable> table = target.OpenTable();
  TKRVTableRowSource row(*table, reference.Alias);
  const std::vector<platform::TBookmark> rows = SelectedRows(*FSelect, *table, row);
  RunTableChange(*table, 20223, [&](TKRVStatementUndo& undo) {
    for (const platform::TBookmark& bookmark : rows) {
      table->GotoBookmark(bookmark);
      undo.RowDeleting();
      table->Delete();
      ++FRowsAffected;
    }
  });
  table->Close();
}

}  // namespace korvel
