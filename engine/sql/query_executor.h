// TKRVQueryExecutor: runs a query expression (TKRVSQLUnion) over the tables of a local
// session and answers its rows (TKRVQueryRows); the SELECT command stores them in a TEMP
// table for its result cursor (query_result_table.h), a sub-select reads them directly.
//
// One SELECT runs in these steps:
//   1. FROM: each reference becomes rows. A table is read through a local cursor of the
//      session (the built-in MEMORY database for `MEMORY name`); its columns are qualified
//      by the table name and the alias. A lone table is read only over the index range that
//      WHERE allows (index_range_choice.h), its rows put back in the table's order. A derived table is run as a query expression of its
//      own, qualified by its alias. References separated by commas are crossed.
//   2. Joins pair every left row with every right row: CROSS keeps every pair; INNER keeps
//      the pairs whose ON condition is true or whose USING / NATURAL columns are equal (the
//      values compared in their common type, so an INTEGER 10 meets a VARCHAR '10'); LEFT,
//      RIGHT and FULL add the rows of their kept side that met none, with NULLs on the other
//      side. A NULL key never meets anything.
//   3. WHERE keeps the rows whose condition is true (NULL counts as false).
//   4. Grouping, when there is GROUP BY, HAVING or an aggregate in the list: the rows are
//      ordered by the GROUP BY columns (ascending, case counting, rows of one group in their
//      order), each group feeds the aggregates, HAVING keeps the groups whose condition is
//      true. Without GROUP BY the whole input is one group, also when it is empty. A column
//      outside the aggregates reads the group's first row.
//   5. Projection: "*" and "t.*" give the source's columns, a plain column its column, a
//      computed item its value; an unnamed computed column is named "Expr<n>", the smallest
//      n from 1 that no other column uses; names that repeat get "_1", "_2", ...
//   6. DISTINCT keeps the first of equal rows (values compared case counting, NULL equal to
//      NULL).
//   7. ORDER BY by output column name (with its table qualifier when written) or number,
//      ascending or descending, NULL first; equal rows keep their order (30195 "Column '%s'
//      from ORDER BY clause not found" for a column the result does not have).
//   8. TOP count [, start]: from the start-th row (1 when absent) at most count rows of the
//      rows that passed every condition.
// A set operation runs both operands and pairs their columns by position (10338 "Error -
// different lists length. L1 = %d, L2 = %d" when the counts differ) or, with CORRESPONDING,
// by the names both have (or the names of its BY list). UNION keeps one of equal rows unless
// ALL; INTERSECT keeps the left rows that the right input has (ALL: as often as both have
// them); EXCEPT the left rows that it has not (ALL: the count on the left minus the count on
// the right). The result's columns are the left operand's. The query expression's ORDER BY
// then sorts the whole result.
//
// Expressions are bound to the rows of their step, then to the rows of the enclosing queries
// given as `outer` (a correlated sub-select names their columns).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine_settings.h"
#include "engine/sql/query_rows.h"
#include "engine/sql/row_source.h"

namespace korvel {

class TKRVExpression;
class TKRVLocalSession;
class TKRVStatementQuery;
class TKRVSQLUnion;
class TKRVSQLSelect;
struct TKRVQueryExprNode;
struct TKRVTableReference;
struct TKRVSortKey;

class TKRVQueryExecutor {
 public:
  // The session must stay connected while the executor runs.
  TKRVQueryExecutor(TKRVStatementQuery& query, TKRVLocalSession& session, TKRVExprSources outer = {});
  TKRVQueryExecutor(const TKRVQueryExecutor&) = delete;
  TKRVQueryExecutor& operator=(const TKRVQueryExecutor&) = delete;
  ~TKRVQueryExecutor();

  // `writesInto`: the caller writes the result into the INTO table of the expression's
  // single SELECT; any other SELECT with INTO (a sub-select, a derived table) raises 40623.
  std::unique_ptr<TKRVQueryRows> Run(TKRVSQLUnion& expression, bool writesInto = false);
  // One SELECT (INSERT ... SELECT).
  std::unique_ptr<TKRVQueryRows> Run(TKRVSQLSelect& select) { return RunSelect(select); }

 private:
  std::unique_ptr<TKRVQueryRows> RunNode(const TKRVQueryExprNode& node);
  std::unique_ptr<TKRVQueryRows> RunSelect(TKRVSQLSelect& select);
  std::unique_ptr<TKRVQueryRows> RunSetOperation(const TKRVQueryExprNode& node);
  std::unique_ptr<TKRVQueryRows> ReadReference(TKRVTableReference& reference);
  // What a lone table's read does for its SELECT: the WHERE to test on each row (with the
  // computed items it may name), how many passing rows to leave out first and how many
  // passing rows to keep after them (-1: all).
  struct TableFilter {
    TKRVExpression* Where = nullptr;
    std::vector<TKRVExpression*> Items;
    int64_t Skip = 0;
    int64_t RowLimit = -1;
    // The SELECT whose rows are read: only the columns it names are copied out of a record.
    const TKRVSQLSelect* Select = nullptr;
    // A DISTINCT list of plain columns: a record equal to a kept one in those columns is
    // not kept (the first of equal records stays).
    bool Distinct = false;
  };
  // Reads the table; with a filter only the rows that pass it, through the index range that
  // its WHERE allows when one serves (index_range_choice.h).
  std::unique_ptr<TKRVQueryRows> ReadTable(TKRVTableReference& reference, const TableFilter* filter);
  std::unique_ptr<TKRVQueryRows> Join(TKRVTableReference& reference);
  // Binds `expression` to `rows`, then to the enclosing queries' rows.
  void Bind(TKRVExpression& expression, TKRVExprRowSource& rows) const;
  TKRVLocalSession& MemorySession();

  TKRVStatementQuery& query_;
  TKRVLocalSession& session_;
  TKRVExprSources outer_;
  std::unique_ptr<TKRVLocalSession> memorySession_;
  // The SELECT whose INTO table the caller writes (nullptr: none).
  const TKRVSQLSelect* intoSelect_ = nullptr;
};

// Sorts `rows` stably by `orderBy` resolved against its columns (30195 for an unknown one).
void SortQueryRows(TKRVQueryRows& rows, const std::vector<TKRVSortKey>& orderBy,
                   const TKRVEngineSettings& settings);

}  // namespace korvel
