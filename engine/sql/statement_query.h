// TKRVStatementQuery: the query component as the statements of a request see it.
//
// A statement parses its expressions for this query (the engine settings, the in-memory flag,
// the database name and the last auto-increment values come from it), and the query parses
// every sub-select inside those expressions into a query expression of the statement layer
// (TKRVSQLUnion), held by the expression as a TKRVSubquery. The query also carries the nesting
// depth of the parse in progress (TKRVExpressionQuery::ParseNesting), which the statements and
// the expression parser share, so that one bound holds for every way of nesting.
//
// A plain TKRVStatementQuery has the default settings and no database; the query component
// derives from it. The statements' execution asks of it what running needs: the session
// whose database the statements read (ExecutionSession; without one a statement that reads
// tables raises 40620 "Cannot execute %s: the query has no database session"), and the
// database component whose tables the other statements change and whose transactions they
// start and end (ExecutionDatabase; without one they raise 40650 "Cannot execute %s: the
// query has no database to run on").
#pragma once

#include <memory>

#include "engine/sql/expression_query.h"
#include "engine/sql/subquery.h"

namespace korvel {

class TKRVDatabase;
class TKRVLocalSession;

class TKRVStatementQuery : public TKRVExpressionQuery, public TKRVSubqueryParser {
 public:
  TKRVSubqueryParser* SubqueryParser() override { return this; }
  // Parses the query expression at the lexer's SELECT up to its end, as a sub-select.
  std::unique_ptr<TKRVSubquery> ParseSubquery(TKRVLexer& lexer) override;
  // The connected session the statements run on, or nullptr.
  virtual TKRVLocalSession* ExecutionSession() { return nullptr; }
  // The database component the statements run on, or nullptr.
  virtual TKRVDatabase* ExecutionDatabase() { return nullptr; }
};

// A statement query that runs on a database component: the statements' tables are the
// database's, and an in-memory database makes the query in-memory. The shell runs its
// requests through one; the database must outlive the query.
class TKRVDatabaseStatementQuery : public TKRVStatementQuery {
 public:
  explicit TKRVDatabaseStatementQuery(TKRVDatabase& database) : database_(database) {}
  // The database's session, connecting the database first.
  TKRVLocalSession* ExecutionSession() override;
  TKRVDatabase* ExecutionDatabase() override { return &database_; }
  bool InMemory() const override;
  std::string DatabaseName() const override;

 private:
  TKRVDatabase& database_;
};

}  // namespace korvel
