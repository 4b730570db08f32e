/*
 * Keeps each column as a field definition plus a qualifier list in a parallel vector, one entry
 * per AddColumn so both stay index-aligned. Name and qualifier lookups use the platform's
 * identifier comparison, and ColumnValue reads the row that SetCurrent last set.
 */
#include "engine/sql/query_rows.h"

#include <cassert>

#include "platform/text/case_mapping.h"

namespace korvel {

void TKRVQueryRows::AddColumn(std::string_view name, TKRVDeclaredType type, int32_t size,
                              std::vector<std::string> qualifiers) {
  TKRVFieldDef& def = defs_.AddCreated();
  def.SetName(name);
  // A dtNone column would have no storage, so it becomes a string at least one wide: size 0 gives
  // width 1, size 12 stays 12.
  if (type == dtNone) {
    type = dtString;
    size = std::max(size, 1);
  }
  def.SetDataType(type, size);
  qualifiers_.push_back(std::move(qualifiers));
}

void TKRVQueryRows::AddColumnOf(const TKRVQueryRows& source, int column) {
  const TKRVFieldDef& def = source.Column(column);
  AddColumn(def.Name(), def.DeclaredType(), def.Size(), source.Qualifiers(column));
}

int TKRVQueryRows::FindColumn(std::string_view qualifier, std::string_view name) const {
  for (int i = 0; i < ColumnCount(); ++i) {
    if (!platform::SameIdentifier(defs_.GetItem(i).Name(), name)) continue;
    // Columns are scanned in order, so when several match, the lowest index wins; an empty
    // qualifier accepts any column of that name.
    if (qualifier.empty() || ColumnHasQualifier(i, qualifier)) return i;
  }
  return -1;
}

void TKRVQueryRows::SetTextWidth(int column, int32_t width) {
  TKRVFieldDef& def = defs_.GetItem(column);
  // The declared type is kept; only the size is replaced.
  def.SetDataType(def.DeclaredType(), width);
}

TKRVQueryRow TKRVQueryRows::NullRow() const {
  TKRVQueryRow row;
  row.reserve(static_cast<size_t>(ColumnCount()));
  for (int i = 0; i < ColumnCount(); ++i) row.emplace_back(defs_.GetItem(i).StorageType());
  return row;
}

bool TKRVQueryRows::ColumnHasQualifier(int column, std::string_view qualifier) const {
  for (const std::string& q : Qualifiers(column))
    if (platform::SameIdentifier(q, qualifier)) return true;
  return false;
}

TKRVValueRef TKRVQueryRows::ColumnValue(int column) {
  assert(column >= 0 && column < ColumnCount());
  // Without a current row (a sub-select asked for its types) every column reads NULL.
  if (current_ == nullptr) return TKRVValueRef{nullptr, 0, defs_.GetItem(column).StorageType(), true};
  return (*current_)[static_cast<size_t>(column)].Ref();
}

}  // namespace korvel
