// TKRVSQLInsert: INSERT INTO [MEMORY] [database .] table [PASSWORD secret] followed by
//   ( SELECT ... )                                          rows of a query specification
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
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/sql/sql_command.h"
#include "engine/sql/sql_select.h"

namespace korvel {

class TKRVSQLInsert : public TKRVSQLCommand {
 public:
  using TKRVSQLCommand::TKRVSQLCommand;

  void Parse() override;
  std::string_view StatementName() const override { return "INSERT"; }

  const std::string& DatabaseName() const noexcept { return FDatabaseName; }
  const std::string& TableName() const noexcept { return FTableName; }
  bool InMemory() const noexcept { return FInMemory; }
  const std::string& Password() const noexcept { return FPassword; }
  // Empty: every column in table order.
  const std::vector<std::string>& FieldNames() const noexcept { return FFieldNames; }
  const std::vector<std::vector<std::unique_ptr<TKRVExpression>>>& ValueRows() const noexcept { return FValueRows; }
  // The query specification of INSERT ... SELECT, or nullptr.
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
};

}  // namespace korvel
