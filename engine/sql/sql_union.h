// TKRVSQLUnion: a query expression, one SELECT or several joined by set operators. Every
// SELECT statement, derived table and sub-select is parsed through this class.
//
// Grammar:
//   expression := term { (UNION | EXCEPT | MINUS) [ALL] [CORRESPONDING [BY ( columns )]] term }
//   term       := primary { INTERSECT [ALL] [CORRESPONDING [BY ( columns )]] primary }
//   primary    := ( expression [ ) ]  |  a SELECT (TKRVSQLSelect)
//   then [ORDER BY sort keys] for the whole expression
// Set operations are left-associative and INTERSECT binds tighter than the others. A primary
// that is neither "(" nor SELECT raises 30194 "Token 'SELECT' expected, but '%s' found ...";
// CORRESPONDING BY without "(" raises 30193 "Token '(' expected, but '%s' found ..."; in its
// column list a missing name raises 30163, a wrong separator 30212. The closing parenthesis
// of a parenthesised primary may be left out.
//
// The ORDER BY written after the last SELECT of a set operation sorts the whole expression:
// it moves from that SELECT to the expression, unless the SELECT is in parentheses or a
// second ORDER BY follows for the expression. With a
// set operator no SELECT may have an INTO clause (20272); a single SELECT's INTO clause
// becomes the command's.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/sql/query_result_table.h"
#include "engine/sql/sql_cursor_command.h"
#include "engine/sql/sql_select.h"

namespace korvel {

enum TKRVQueryOperation : uint8_t { qoSelect = 0, qoUnion = 1, qoExcept = 2, qoIntersect = 3 };

// A node of a query expression: a single SELECT (qoSelect) or a set operation of Left and Right.
struct TKRVQueryExprNode {
  TKRVQueryOperation Operation = qoSelect;
  std::unique_ptr<TKRVQueryExprNode> Left;
  std::unique_ptr<TKRVQueryExprNode> Right;
  bool All = false;
  bool Corresponding = false;
  // The columns of CORRESPONDING BY (...); none for CORRESPONDING alone.
  std::optional<std::vector<std::string>> CorrespondingColumns;
  std::unique_ptr<TKRVSQLSelect> Select;
};

class TKRVSQLUnion : public TKRVSQLCursorCommand {
 public:
  TKRVSQLUnion(TKRVLexer& lexer, TKRVStatementQuery& query);
  ~TKRVSQLUnion() override;

  void Parse() override;
  std::string_view StatementName() const override { return "SELECT"; }

  // Runs the query expression (query_executor.h) and stores its rows in a TEMP table
  // (query_result_table.h); the result is read-only.
  // With INTO, the result is also copied into a new table (WriteInto).
  void Execute(TKRVStatementQuery& query, bool requestLive, bool& readOnly) override;
  TKRVCursor* GetResultCursor() override { return result_ ? result_->Cursor() : nullptr; }

  const TKRVQueryExprNode& Root() const noexcept { return *root_; }
  // SQL text that reads back as the same query expression.
  std::string Text() const;

 private:
  std::unique_ptr<TKRVQueryExprNode> ParseExpression();
  std::unique_ptr<TKRVQueryExprNode> ParseTerm();
  std::unique_ptr<TKRVQueryExprNode> ParsePrimary();
  // [ALL] [CORRESPONDING [BY (...)]] after a set operator word, then the right operand.
  std::unique_ptr<TKRVQueryExprNode> ParseSetOperation(TKRVQueryOperation operation,
                                                       std::unique_ptr<TKRVQueryExprNode> left, bool intersect);
  void WriteNode(std::string& out, const TKRVQueryExprNode& node) const;
  // SELECT ... INTO [MEMORY] t: the result's structure and rows become the new table t of
  // the query's database (the in-memory one with MEMORY or an in-memory query). A table that
  // exists is not replaced (10515 in the in-memory database, else 30448); inside a
  // transaction the new table is refused like CREATE TABLE (20182); a copy that fails raises
  // 10403 with the cause and leaves no table behind.
  void WriteInto(TKRVStatementQuery& query);

  std::unique_ptr<TKRVQueryExprNode> root_;
  // Whether the last primary read was a SELECT not in parentheses.
  bool lastPrimaryBare_ = false;
  std::unique_ptr<TKRVQueryResultTable> result_;
};

}  // namespace korvel
