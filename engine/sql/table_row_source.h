// TKRVTableRowSource: the current row of an open table object as the rows that expressions
// read (row_source.h), for the statements that evaluate conditions and values over a
// table's rows (UPDATE, DELETE). Columns are the table's fields in table order; a column
// reference may be qualified by the table's name or by the alias the statement gave it.
// Values are read when asked and kept until the next read of the same column.
#pragma once

#include <string>
#include <vector>

#include "engine/core/variant.h"
#include "engine/sql/row_source.h"

namespace korvel {

class TKRVTable;

class TKRVTableRowSource : public TKRVExprRowSource {
 public:
  // `table` must be open and outlive the source.
  TKRVTableRowSource(TKRVTable& table, std::string alias);

  const TKRVFieldDefs& ColumnDefs() const override;
  bool ColumnHasQualifier(int column, std::string_view qualifier) const override;
  TKRVValueRef ColumnValue(int column) override;

 private:
  TKRVTable& table_;
  std::string alias_;
  std::vector<TKRVVariant> values_;
};

}  // namespace korvel
