/*
 * Caches the current record's columns in values_, with read_ marking which of them hold this
 * record's value. Read fills a column on demand, NextRecord clears the marks, and TakeRow moves
 * the values out.
 */
#include "engine/sql/cursor_row.h"

#include <algorithm>
#include <cassert>

#include "engine/sql/cursor_values.h"

namespace korvel {

TKRVCursorRow::TKRVCursorRow(TKRVLocalCursor& cursor, const TKRVQueryRows& columns)
    : cursor_(cursor),
      columns_(columns),
      values_(static_cast<size_t>(columns.ColumnCount())),
      read_(static_cast<size_t>(columns.ColumnCount()), 0) {}

// values_ keeps its stale contents; the cleared marks make Read overwrite them.
void TKRVCursorRow::NextRecord() noexcept { std::fill(read_.begin(), read_.end(), 0); }

TKRVVariant& TKRVCursorRow::Read(size_t column) {
  assert(column < values_.size());
  if (read_[column] == 0) {
    ReadCursorValue(cursor_, static_cast<int>(column), values_[column]);
    read_[column] = 1;
  }
  return values_[column];
}

TKRVQueryRow TKRVCursorRow::TakeRow(const std::vector<uint8_t>& needed) {
  assert(needed.empty() || needed.size() == values_.size());
  TKRVQueryRow row;
  row.reserve(values_.size());
  for (size_t i = 0; i < values_.size(); ++i) {
    if (!needed.empty() && needed[i] == 0) {
      // A column that is not needed is NULL of its storage type and is never read from the record.
      row.emplace_back(columns_.Column(static_cast<int>(i)).StorageType());
      continue;
    }
    row.emplace_back();
    Read(i);
    row.back() = std::move(values_[i]);
    // The moved-from value no longer holds the record's value, so its mark is cleared and the
    // column is read again if asked.
    read_[i] = 0;
  }
  return row;
}

TKRVValueRef TKRVCursorRow::ColumnValue(int column) { return Read(static_cast<size_t>(column)).Ref(); }

}  // namespace korvel
