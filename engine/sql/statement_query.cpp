/*
 * Answers the statements' questions from the query's database component: whether it is the
 * in-memory database, which session to run on (opening the database on demand), and its name.
 */
#include "engine/sql/statement_query.h"

#include "engine/access/database.h"
#include "engine/access/local_session.h"

namespace korvel {

bool TKRVDatabaseStatementQuery::InMemory() const {
  if (database_.Connected()) return database_.LocalSession()->DatabaseName() == "MEMORY";
  // Before it connects, only a component with no file name and the name MEMORY counts as
  // in-memory.
  return database_.DatabaseFileName().empty() && database_.DatabaseName() == "MEMORY";
}

TKRVLocalSession* TKRVDatabaseStatementQuery::ExecutionSession() {
  if (!database_.Connected()) database_.Open();
  return database_.LocalSession();
}

std::string TKRVDatabaseStatementQuery::DatabaseName() const { return database_.DatabaseName(); }

}  // namespace korvel
