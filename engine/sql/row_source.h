// What an expression needs of the rows it is evaluated over: a row whose column values can
// be read by position, with the column definitions that column references are bound to by
// name. The table layer's cursor (dataset filters), the query operators (SQL conditions
// and computed columns) and the sub-selects' result rows implement it.
//
// An expression's column references are bound to a list of row sources, the own row first
// and then the rows of the enclosing queries (a correlated sub-select names their columns).
#pragma once

#include <string_view>
#include <vector>

#include "engine/core/field_def.h"
#include "engine/core/value_compare.h"

namespace korvel {

class TKRVExprRowSource {
 public:
  virtual ~TKRVExprRowSource() = default;

  // The columns: names, declared types and sizes, in position order.
  virtual const TKRVFieldDefs& ColumnDefs() const = 0;
  // Whether `qualifier` (a table name or alias written before a dot) names the table that
  // column `column` belongs to.
  virtual bool ColumnHasQualifier(int column, std::string_view qualifier) const = 0;
  // The current row's value of column `column`, of the column's storage type: bytes the
  // source keeps (in its record buffer, or its copy of a BLOB's data) that stay valid until
  // the row changes. Text may be its whole slot, read up to its terminator.
  virtual TKRVValueRef ColumnValue(int column) = 0;
};

// Row sources for binding, the expression's own row first, then the enclosing queries' rows
// from the nearest outwards.
using TKRVExprSources = std::vector<TKRVExprRowSource*>;

}  // namespace korvel
