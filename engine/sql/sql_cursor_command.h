// TKRVSQLCursorCommand: the base of the statements that produce rows (a SELECT, a query
// expression). It holds what every query result needs beyond its rows: the INTO table that
// receives them and the ORDER BY that sorts them.
//
// ORDER BY grammar: ORDER BY (30188 "Token 'BY' expected") key { , key }, each key
//   name [. name] [ASC | DESC]
// The first name of a sort key is a name, quoted or bracketed name, number, reserved word or
// parameter (whose value gives the name), else 30187 "Field name expected, but '%s' found at
// line %d, column %d" (also when the statement ends after BY). With a second name the first is
// the table; the second is a name, quoted or bracketed name, reserved word or parameter, else
// 30186 "Unexpected token '%s' found at line %d, column %d". After a comma a parameter is not
// accepted: 30189 "Unexpected token '%s' found at line %d, column %d", 30161 at the end of the
// statement. A column number is kept as its digits in ColumnName.
//
// The operations through which execution builds and reads the operator tree are declared
// here; until the statements' execution is built they raise 40610.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/sql/sql_command.h"

namespace korvel {

class TKRVAO;

struct TKRVSortKey {
  std::string TableName;   // qualifier, or empty
  std::string ColumnName;  // a name, or a column number written as digits
  bool Descending = false;
};

class TKRVSQLCursorCommand : public TKRVSQLCommand {
 public:
  using TKRVSQLCommand::TKRVSQLCommand;

  // Whether none of the WHERE and HAVING conditions was left over after they were handed to
  // the operators, and no derived table reports leftovers.
  virtual bool ConditionsConsumed();
  // Builds the operator tree of the statement for `query` and answers its root.
  virtual TKRVAO* BuildOperatorTree(TKRVStatementQuery& query, bool requestLive);

  const std::string& IntoDatabaseName() const noexcept { return FIntoDatabaseName; }
  const std::string& IntoTableName() const noexcept { return FIntoTableName; }
  bool IntoMemory() const noexcept { return FIntoMemory; }
  bool IntoImmediate() const noexcept { return FIntoImmediate; }
  const std::vector<TKRVSortKey>& SortKeys() const noexcept { return FSortKeys; }

 protected:
  // ORDER BY at FToken (the word ORDER); appends to FSortKeys.
  void ParseOrderBy();
  // " ORDER BY ..." of FSortKeys, when there are any.
  void WriteOrderBy(std::string& out) const;
  // " INTO ..." of the INTO table, when there is one.
  void WriteInto(std::string& out) const;

  std::string FIntoDatabaseName;
  std::string FIntoTableName;
  bool FIntoMemory = false;
  bool FIntoImmediate = false;
  std::vector<TKRVSortKey> FSortKeys;

 private:
  void ParseSortKey(bool parameterAllowed);
};

// Writes a name of a statement's text so that it reads back as the same name.
void WriteStatementName(std::string& out, std::string_view name);

}  // namespace korvel
