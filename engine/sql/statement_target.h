// TKRVStatementTarget: the table a statement works on and the database that holds it, for
// the statement's lifetime.
//
// The database is the query's own database component (TKRVStatementQuery::
// ExecutionDatabase). A table written with MEMORY, or any table of an in-memory query, lives
// in the built-in in-memory database: when the query's database is another one, the
// target opens the in-memory database through the query's session and gives it back when
// the statement ends. A query without a database raises 40650 "Cannot execute %s: the query
// has no database to run on".
//
// A database file named before the table ("file.table") raises 40651: statements reach
// tables of the query's own database only, and a private database component for another
// file is not made. An in-memory table of a query on another database cannot be changed
// while that database is in a transaction (40659): the change would not be part of it.
//
// OpenTable answers a table object (TKRVTable) on the target, open, that the caller owns,
// whose fields leave NOT NULL to the table's own check (30026, an engine error with its code);
// MakeCursor a local cursor of the target's session with the table name set, not open, for
// the table's definitions.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace korvel {

class TKRVDatabase;
class TKRVLocalCursor;
class TKRVLocalSession;
class TKRVStatementQuery;
class TKRVTable;

class TKRVStatementTarget {
 public:
  // `statement` names the statement for 40650.
  TKRVStatementTarget(TKRVStatementQuery& query, std::string_view statement, std::string_view databaseFile,
                      bool inMemory, std::string_view tableName);
  TKRVStatementTarget(const TKRVStatementTarget&) = delete;
  TKRVStatementTarget& operator=(const TKRVStatementTarget&) = delete;
  ~TKRVStatementTarget();

  const std::string& TableName() const noexcept { return tableName_; }
  TKRVDatabase& Database() const noexcept { return *database_; }
  // The connected local session of the database.
  TKRVLocalSession& Session() const;
  bool Exists() const;
  // Whether the database is in a transaction.
  bool InTransaction() const;
  // Schema changes are not part of a transaction: inside one they raise `code` ("Cannot
  // perform '%s' operation on a database in transaction") naming `operation`.
  void RefuseInTransaction(int code, std::string_view operation) const;
  std::unique_ptr<TKRVTable> OpenTable() const;
  // As OpenTable, for another table of the same database.
  std::unique_ptr<TKRVTable> OpenTable(std::string_view tableName) const;
  std::unique_ptr<TKRVLocalCursor> MakeCursor() const;
  std::unique_ptr<TKRVLocalCursor> MakeCursor(std::string_view tableName) const;

 private:
  TKRVDatabase* database_ = nullptr;
  // Set when the target opened the in-memory database itself and must give it back.
  bool openedMemory_ = false;
  std::string tableName_;
};

// Runs `action`; an error it raises is raised again as `code` (a statement's "Error creating
// table: '%s'" and the like) with the error's message as the cause.
void RunWithCause(int code, const std::function<void()>& action);

}  // namespace korvel
