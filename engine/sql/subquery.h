// Sub-selects inside expressions. The statement layer parses a sub-select into a query and
// runs it; the expression holds it in a sub-select node and reads its result rows through
// these interfaces.
//
// A sub-select that names no column of an enclosing query is run at its first evaluation and
// its rows serve every later one; a correlated one is run again at every evaluation.
#pragma once

#include <memory>
#include <string>

#include "engine/core/variant.h"
#include "engine/sql/row_source.h"

namespace korvel {

class TKRVConditionSite;
class TKRVLexer;

// The rows of one run of a sub-select.
class TKRVSubqueryResult {
 public:
  virtual ~TKRVSubqueryResult() = default;
  virtual int FieldCount() const = 0;
  // Moves to the first row; false when there is none.
  virtual bool First() = 0;
  // Moves to the next row; false past the last.
  virtual bool Next() = 0;
  // The current row's value of column `column`; it may borrow bytes valid until the row moves.
  virtual void GetValue(int column, TKRVVariant& value) = 0;
};

// A parsed sub-select.
class TKRVSubquery {
 public:
  virtual ~TKRVSubquery() = default;
  // The enclosing queries' rows, nearest first, whose columns the sub-select may name.
  virtual void SetOuterRowSources(const TKRVExprSources& outer) = 0;
  // Whether the sub-select names a column of an enclosing query.
  virtual bool IsCorrelated() const = 0;
  // Runs the sub-select over the enclosing queries' current rows.
  virtual std::unique_ptr<TKRVSubqueryResult> Run() = 0;
  // Whether every column of an enclosing query that it names is a column of `site`.
  virtual bool CanEvaluateAt(const TKRVConditionSite& site) const = 0;
  // The declared type and size of its first column.
  virtual TKRVDeclaredType GetDataType() const = 0;
  virtual int32_t GetDataSize() const = 0;
  // The sub-select's SQL text, without the parentheses around it.
  virtual std::string Text() const = 0;
};

class TKRVSubqueryParser {
 public:
  virtual ~TKRVSubqueryParser() = default;
  // Parses the query expression that starts at the lexer's current token (its SELECT) and
  // leaves the lexer at the first token after it.
  virtual std::unique_ptr<TKRVSubquery> ParseSubquery(TKRVLexer& lexer) = 0;
};

}  // namespace korvel
