// TKRVCursorRow: the record a local cursor stands on, as the row that a condition is
// evaluated over while a table is read (row_source.h). A column's value is copied out of the
// record the first time an expression asks for it after NextRecord, so a condition that
// rejects a record never pays for the columns it does not name. The column definitions and
// the qualifiers that a reference may write come from the rows the read fills (their
// columns are the table's fields in table order).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/sql/query_rows.h"
#include "engine/sql/row_source.h"

namespace korvel {

class TKRVLocalCursor;

class TKRVCursorRow : public TKRVExprRowSource {
 public:
  // `cursor` (open on the table) and `columns` must outlive the row.
  TKRVCursorRow(TKRVLocalCursor& cursor, const TKRVQueryRows& columns);

  // The cursor moved to another record: every value is read again when asked.
  void NextRecord() noexcept;
  // The record as a row of values: every column, or those whose `needed` entry is non-zero
  // (the others NULL of their type).
  TKRVQueryRow TakeRow(const std::vector<uint8_t>& needed = {});

  const TKRVFieldDefs& ColumnDefs() const override { return columns_.ColumnDefs(); }
  bool ColumnHasQualifier(int column, std::string_view qualifier) const override {
    return columns_.ColumnHasQualifier(column, qualifier);
  }
  TKRVValueRef ColumnValue(int column) override;

 private:
  TKRVVariant& Read(size_t column);

  TKRVLocalCursor& cursor_;
  const TKRVQueryRows& columns_;
  TKRVQueryRow values_;
  std::vector<uint8_t> read_;  // 1 once values_[i] holds the current record's value
};

}  // namespace korvel
