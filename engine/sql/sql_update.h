// TKRVSQLUpdate: UPDATE [MEMORY] [database .] table [alias] [PASSWORD secret] SET
//   column = value { , column = value }        the SET list
//   | ( column { , column } ) = ( sub-select )  the row form: the columns take the values of
//                                               the sub-select's single row
// then [WHERE condition].
//
// The rows to change are those of a SELECT built from the statement (row_selection.h):
// "select * from" followed by the table reference as written and the WHERE clause.
//
// Errors: 30216 "Blank SQL command"; 30217 "Table name expected ..."; 30220 "Token 'SET'
// expected ..."; 30221 "Token '=' expected ..."; after a SET value a token that is neither
// ",", WHERE nor the end 30222 "Token ',' expected ..." (a mistyped WHERE is an error, never
// every row); 30223 "Unexpected end of SQL command ..." inside the SET list; a column that is
// no name 2156 "Field name expected ..."; in the row form 30494 "Token ')' expected ..." and
// 30495 "Token '=' expected ..."; the sub-select's own errors; tokens after the WHERE
// condition 20260.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/sql/sql_command.h"
#include "engine/sql/sql_select.h"

namespace korvel {

class TKRVSQLUpdate : public TKRVSQLCommand {
 public:
  using TKRVSQLCommand::TKRVSQLCommand;

  void Parse() override;
  std::string_view StatementName() const override { return "UPDATE"; }

  const std::string& DatabaseName() const noexcept { return FDatabaseName; }
  const std::string& TableName() const noexcept { return FTableName; }
  bool InMemory() const noexcept { return FInMemory; }
  const std::string& Password() const noexcept { return FPassword; }
  const std::string& Alias() const noexcept { return FAlias; }
  const std::vector<std::string>& FieldNames() const noexcept { return FFieldNames; }
  // One value per name (the SET list).
  const std::vector<std::unique_ptr<TKRVExpression>>& Values() const noexcept { return FValues; }
  bool RowForm() const noexcept { return FRowForm; }
  // The parenthesised sub-select of the row form, or nullptr.
  const TKRVExpression* RowSource() const noexcept { return FRowSource.get(); }
  // The SELECT that finds the rows to change.
  const TKRVSQLSelect& Select() const noexcept { return *FSelect; }

 protected:
  std::string FDatabaseName;
  std::string FTableName;
  bool FInMemory = false;
  std::string FPassword;
  std::string FAlias;
  std::vector<std::string> FFieldNames;
  std::vector<std::unique_ptr<TKRVExpression>> FValues;
  bool FRowForm = false;
  std::unique_ptr<TKRVExpression> FRowSource;
  // Holds the selection's tokens; declared first, so that it outlives the selection.
  std::unique_ptr<TKRVLexer> FSelectLexer;
  std::unique_ptr<TKRVSQLSelect> FSelect;

 private:
  void ParseSetList();
  void ParseRowForm();
};

}  // namespace korvel
