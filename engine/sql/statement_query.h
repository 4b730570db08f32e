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
// tables raises 40620 "Cannot execute %s: the query has no database session").
#pragma once

#include <memory>

#include "engine/sql/expression_query.h"
#include "engine/sql/subquery.h"

namespace korvel {

class TKRVLocalSession;

class TKRVStatementQuery : public TKRVExpressionQuery, public TKRVSubqueryParser {
 public:
  TKRVSubqueryParser* SubqueryParser() override { return this; }
  // Parses the query expression at the lexer's SELECT up to its end, as a sub-select.
  std::unique_ptr<TKRVSubquery> ParseSubquery(TKRVLexer& lexer) override;
  // The connected session the statements run on, or nullptr.
  virtual TKRVLocalSession* ExecutionSession() { return nullptr; }
};

}  // namespace korvel
