/*
 * Binds a statement to the database component that holds its table. That is the query's own
 * component, or the in-memory database opened for the statement when MEMORY is wanted and the
 * query's database is another one. The constructor picks the database and connects it, and the
 * destructor gives back only an in-memory database the target opened itself. Every table object
 * and cursor it makes is named on that database.
 */
#include "engine/sql/statement_target.h"

#include "engine/access/database.h"
#include "engine/access/local_cursor.h"
#include "engine/access/local_session.h"
#include "engine/access/session.h"
#include "engine/access/table.h"
#include "engine/common/exception.h"
#include "platform/db/field.h"
#include "engine/sql/statement_query.h"

namespace korvel {

namespace {
constexpr std::string_view kMemoryDatabase = "MEMORY";
}

TKRVStatementTarget::TKRVStatementTarget(TKRVStatementQuery& query, std::string_view statement,
                                         std::string_view databaseFile, bool inMemory, std::string_view tableName)
    : tableName_(tableName) {
  // This runs before the query's database is looked up, so a file-qualified name fails even for a
  // query without a database.
  if (!databaseFile.empty()) throw KRVError(40651, tableName_, std::string(databaseFile));
  TKRVDatabase* database = query.ExecutionDatabase();
  if (database == nullptr) throw KRVError(40650, statement);
  if (!database->Connected()) database->Open();
  // Either the statement's MEMORY or an in-memory query sends the table to the in-memory database.
  const bool memoryWanted = inMemory || query.InMemory();
  // When the connected database already is MEMORY, the query's own component is used and nothing
  // extra is opened.
  if (memoryWanted && database->LocalSession()->DatabaseName() != kMemoryDatabase) {
    // The in-memory database is reached through a component of its own, outside the query
    // database's transaction.
    if (database->InTransaction()) throw KRVError(40659, tableName_);
    TKRVSession* session = database->Session();
    // The component is opened through the database's session, or through the default session when
    // it has none; the target keeps a pointer to it and hands it back in the destructor.
    database_ = &(session != nullptr ? *session : Sessions().DefaultSession()).OpenDatabase(kMemoryDatabase, nullptr);
    openedMemory_ = true;
  } else {
    database_ = database;
  }
}

TKRVStatementTarget::~TKRVStatementTarget() {
  // Nothing is given back for the query's own database, or when the component has no session to
  // close it through.
  if (!openedMemory_ || database_->Session() == nullptr) return;
  try {
    database_->Session()->CloseDatabase(*database_);
  } catch (...) {
    // Giving the in-memory database back cannot fail the statement.
  }
}

TKRVLocalSession& TKRVStatementTarget::Session() const {
  // It connects on demand as the constructor does, so the local session answered belongs to a
  // connected database.
  if (!database_->Connected()) database_->Open();
  return *database_->LocalSession();
}

bool TKRVStatementTarget::Exists() const { return Session().TableExists(tableName_); }

bool TKRVStatementTarget::InTransaction() const { return Session().InTransaction(); }

void TKRVStatementTarget::RefuseInTransaction(int code, std::string_view operation) const {
  if (InTransaction()) throw KRVError(code, std::string(operation));
}

std::unique_ptr<TKRVTable> TKRVStatementTarget::OpenTable() const { return OpenTable(tableName_); }

std::unique_ptr<TKRVTable> TKRVStatementTarget::OpenTable(std::string_view tableName) const {
  auto table = std::make_unique<TKRVTable>();
  // A component without a session leaves the table's session name unset.
  if (database_->Session() != nullptr) table->SetSessionName(database_->Session()->SessionName());
  table->SetDatabaseName(database_->DatabaseName());
  table->SetTableName(std::string(tableName));
  table->Open();
  // NOT NULL is left to the table's own check, whose error carries its code.
  for (int i = 0; i < table->FieldCount(); ++i) table->Fields()[i]->SetRequired(false);
  return table;
}

std::unique_ptr<TKRVLocalCursor> TKRVStatementTarget::MakeCursor() const { return MakeCursor(tableName_); }

std::unique_ptr<TKRVLocalCursor> TKRVStatementTarget::MakeCursor(std::string_view tableName) const {
  auto cursor = std::make_unique<TKRVLocalCursor>(Session());
  // The options are built fresh, so every option but the table name keeps its default.
  TKRVLocalCursorOptions options;
  options.TableName = std::string(tableName);
  cursor->SetOptions(options);
  return cursor;
}

// Only std::exception is caught; anything else passes through unchanged.
void RunWithCause(int code, const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    // Only what() survives into the new error as its argument; the original error's type is not
    // kept.
    throw KRVError(code, std::string(error.what()));
  }
}

}  // namespace korvel
