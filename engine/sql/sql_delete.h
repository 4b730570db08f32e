// TKRVSQLDelete: DELETE FROM ... read as the SELECT "select * FROM ..." over the rest of the
// statement (row_selection.h), whose live rows are the rows to delete. Nothing after DELETE
// raises 30224 "Unexpected end of SQL command found at line %d, column %d"; the selection's
// own errors follow, and a token it leaves raises 20260, so that a mistyped WHERE is an error
// and never selects every row.
#pragma once

#include <memory>

#include "engine/sql/sql_command.h"
#include "engine/sql/sql_select.h"

namespace korvel {

class TKRVSQLDelete : public TKRVSQLCommand {
 public:
  using TKRVSQLCommand::TKRVSQLCommand;

  void Parse() override;
  std::string_view StatementName() const override { return "DELETE"; }

  // The SELECT that finds the rows to delete.
  const TKRVSQLSelect& Select() const noexcept { return *FSelect; }

 protected:
  // Holds the selection's tokens; declared first, so that it outlives the selection.
  std::unique_ptr<TKRVLexer> FSelectLexer;
  std::unique_ptr<TKRVSQLSelect> FSelect;
};

}  // namespace korvel
