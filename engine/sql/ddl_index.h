// The index statements.
//
// TKRVDDLCreateIndex: CREATE [UNIQUE] INDEX name ON [MEMORY] [database .] table ( column
// { , column } ). After UNIQUE a word other than INDEX raises 30267, the end 30268 "'INDEX'
// keyword expected ..."; a name missing 30269 "index name expected ..."; ON missing 30270, the
// end there 30271 "'ON' keyword expected ..."; a table name missing 30230; "(" missing 30273
// "'(' symbol expected ...". Each column is a name (30274 "Field name expected ...") followed,
// up to the next "," or ")", by any of ASC, DESC, CASE, NOCASE in any order (the last of each
// pair counts; other tokens there are passed over; the end of the statement raises 30277
// "Unexpected end of SQL command ..."). In a column's place, PASSWORD and a quoted string or
// parameter (30275) give the password of the table's database, followed by "," or ")" (30276).
// A statement without tokens raises 30266 "Blank SQL command"; tokens after it 20260.
//
// TKRVDDLDropIndex: DROP INDEX [MEMORY] [database .] table . index [PASSWORD secret]; with a
// single name there is no table: 30498 "Table name expected, but '%s' found ..." (the name);
// a password that is neither a quoted string nor a parameter 30178; tokens after it 20260.
#pragma once

#include <string>
#include <vector>

#include "engine/common/memory_manager.h"
#include "engine/sql/ddl_table_manipulation.h"
#include "engine/sql/sql_command.h"

namespace korvel {

class TKRVLocalCursor;

class TKRVDDLCreateIndex : public TKRVSQLCommand {
 public:
  using TKRVSQLCommand::TKRVSQLCommand;

  void Parse() override;
  void Execute(TKRVStatementQuery& query, bool requestLive, bool& readOnly) override;
  std::string_view StatementName() const override { return "CREATE INDEX"; }

  const std::string& IndexName() const noexcept { return FIndexName; }
  bool Unique() const noexcept { return FUnique; }
  const std::string& DatabaseName() const noexcept { return FDatabaseName; }
  const std::string& TableName() const noexcept { return FTableName; }
  bool InMemory() const noexcept { return FInMemory; }
  const std::string& Password() const noexcept { return FPassword; }
  const std::vector<TKRVIndexField>& Fields() const noexcept { return FFields; }

 protected:
  std::string FIndexName;
  bool FUnique = false;
  std::string FDatabaseName;
  std::string FTableName;
  bool FInMemory = false;
  std::string FPassword;
  std::vector<TKRVIndexField> FFields;

 private:
  void ParseColumns();
  // Whether every row's key is its own in the cursor's table (the unique index just added).
  static bool RowsKeepUniqueKeys(TKRVLocalCursor& cursor, KRVBuffer& row);
};

class TKRVDDLDropIndex : public TKRVSQLCommand {
 public:
  using TKRVSQLCommand::TKRVSQLCommand;

  void Parse() override;
  void Execute(TKRVStatementQuery& query, bool requestLive, bool& readOnly) override;
  std::string_view StatementName() const override { return "DROP INDEX"; }

  const std::string& IndexName() const noexcept { return FIndexName; }
  const std::string& DatabaseName() const noexcept { return FDatabaseName; }
  const std::string& TableName() const noexcept { return FTableName; }
  bool InMemory() const noexcept { return FInMemory; }
  const std::string& Password() const noexcept { return FPassword; }

 protected:
  std::string FIndexName;
  std::string FDatabaseName;
  std::string FTableName;
  bool FInMemory = false;
  std::string FPassword;
};

}  // namespace korvel
