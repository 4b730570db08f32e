/*
 * Exposes the current row of an open table as expression columns. Values are read into one cached
 * variant per field, and the table's name or the statement's alias matches a qualifier.
 */
#include "engine/sql/table_row_source.h"

#include "engine/access/table.h"
#include "platform/text/case_mapping.h"

namespace korvel {

TKRVTableRowSource::TKRVTableRowSource(TKRVTable& table, std::string alias)
    : table_(table), alias_(std::move(alias)), values_(static_cast<size_t>(table.FieldCount())) {}

const TKRVFieldDefs& TKRVTableRowSource::ColumnDefs() const { return table_.Cursor()->TableFieldDefs(); }

// The column is ignored: every column belongs to the one table. An empty alias matches no
// qualifier.
bool TKRVTableRowSource::ColumnHasQualifier(int, std::string_view qualifier) const {
  return platform::SameIdentifier(qualifier, table_.TableName()) ||
         (!alias_.empty() && platform::SameIdentifier(qualifier, alias_));
}

TKRVValueRef TKRVTableRowSource::ColumnValue(int column) {
  // at() throws for a column outside the field range. The slot is reread on every call, and the
  // returned reference points into values_.
  TKRVVariant& value = values_.at(static_cast<size_t>(column));
  table_.ReadFieldValue(table_.Fields()[column], value);
  return value.Ref();
}

}  // namespace korvel
