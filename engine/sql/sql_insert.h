// TKRVSQLInsert: INSERT INTO [MEMORY] [database .] table [PASSWORD secret] followed by
//   ( SELECT ... )                                          rows of a SELECT
//   [( column { , column } )] VALUES ( value { , value } ) { , ( ... ) }
//   [( column { , column } )] SELECT ...  |  ( SELECT ... )
//
// Errors: 30204 "Blank SQL command"; 30206 "Token 'INTO' expected ..."; a table name missing
// 30207, after MEMORY 30208, after "database." 30493 ("Table name expected ..."); 30210 a
// password that is neither a quoted string nor a parameter; 30203 "Unexpected end of SQL
// command ..." where the target or the rows should follow, 30213 inside a column list or a
// VALUES row; a column that is no name 2156 "Field name expected ..."; 30212 "')' or ','
// symbol expected ..." inside a list; 30214 "'(' symbol expected ..." where a VALUES row or
// the rows should start; a value that is no expression 30357 "Error parsing parameter '%s' at
// line %d, column %d"; with a column list, a row of another length 20259 "Number of field
// names doesn't equal to the number of field values: %d <> %d. Found at line %d, column %d"
// (at the row's "("); a parenthesised SELECT not closed 20256 "Missing symbol ')' at line %d,
// column %d"; tokens after the statement 20260.
//
// Execution: the values of every row are computed first (INSERT ... SELECT reads the whole
// result first, so a source that reads the target sees it as it was), then each row is
// appended and posted through a table object on the target (table_change.h: one statement,
// all rows or none). A value goes to the named field, or by position to the table's fields;
// more values than fields raise 40653 "Too many values: table '%s' has %d columns", a value
// without an expression 30356.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/sql/sql_command.h"
#include "engine/sql/sql_select.h"

namespace platform {
class TField;
}

namespace korvel {

class TKRVSQLInsert : public TKRVSQLCommand {
 public:
  using TKRVSQLCommand::TKRVSQLCommand;

  void Parse() override;
  void Execute(TKRVStatementQuery& query, bool requestLive, bool& readOnly) override;
  std::string_view StatementName() const override { return "INSERT"; }

  const std::string& DatabaseName() const noexcept { return FDatabaseName; }
  const std::string& TableName() const noexcept { return FTableName; }
  bool InMemory() const noexcept { return FInMemory; }
  const std::string& Password() const noexcept { return FPassword; }
  // Empty: every column in table order.
  const std::vector<std::string>& FieldNames() const noexcept { return FFieldNames; }
  const std::vector<std::vector<std::unique_ptr<TKRVExpression>>>& ValueRows() const noexcept { return FValueRows; }
  // The SELECT of INSERT ... SELECT, or nullptr.
  const TKRVSQLSelect* Select() const noexcept { return FSelect.get(); }

 protected:
  std::string FDatabaseName;
  std::string FTableName;
  bool FInMemory = false;
  std::string FPassword;
  std::vector<std::string> FFieldNames;
  std::vector<std::vector<std::unique_ptr<TKRVExpression>>> FValueRows;
  std::unique_ptr<TKRVSQLSelect> FSelect;

 private:
  bool AtParenthesisedSelect() const;
  void ParseFieldNames();
  void ParseValues();
  void ParseSelect();
  // The fields the values go to, in order: the named ones (30259 "Field '%s' not found" for
  // a name the table lacks, 40652 for a name given twice), else every field in table order.
  std::vector<platform::TField*> TargetFields(TKRVTable& table) const;
  // The rows of the SELECT source, each value by position.
  std::vector<std::vector<TKRVVariant>> SelectedValues(TKRVStatementQuery& query);
};

}  // namespace korvel
