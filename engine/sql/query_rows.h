// TKRVQueryRows: rows that query execution holds between its steps: the rows read from a
// table, a join's combined rows, a SELECT's result before it is stored. Each column has a
// name, a declared type and size, and the qualifiers (table names and aliases) that a
// column reference may write before it; each row holds one value per column, a NULL value
// typed with the column's storage type.
//
// As a row source it serves the columns of the row made current by SetCurrent, so that
// expressions bound to it read that row; without a current row every column reads NULL.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/field_def.h"
#include "engine/core/variant.h"
#include "engine/sql/row_source.h"

namespace korvel {

using TKRVQueryRow = std::vector<TKRVVariant>;

class TKRVQueryRows : public TKRVExprRowSource {
 public:
  TKRVQueryRows() = default;
  TKRVQueryRows(const TKRVQueryRows&) = delete;
  TKRVQueryRows& operator=(const TKRVQueryRows&) = delete;

  // Appends a column; a declared type without storage (dtNone) becomes a string.
  void AddColumn(std::string_view name, TKRVDeclaredType type, int32_t size, std::vector<std::string> qualifiers);
  // Appends column `column` of `source` with its name, type and qualifiers.
  void AddColumnOf(const TKRVQueryRows& source, int column);
  int ColumnCount() const noexcept { return defs_.Count(); }
  const TKRVFieldDef& Column(int column) const { return defs_.GetItem(column); }
  const std::vector<std::string>& Qualifiers(int column) const { return qualifiers_.at(static_cast<size_t>(column)); }
  // The first column named `name` (letters compared without case) that has `qualifier`
  // (any when empty), or -1.
  int FindColumn(std::string_view qualifier, std::string_view name) const;
  // Gives text column `column` the size `width` (its widest value).
  void SetTextWidth(int column, int32_t width);
  // A row of NULL values of the columns' types.
  TKRVQueryRow NullRow() const;

  std::vector<TKRVQueryRow>& Rows() noexcept { return rows_; }
  const std::vector<TKRVQueryRow>& Rows() const noexcept { return rows_; }
  void SetCurrent(const TKRVQueryRow* row) noexcept { current_ = row; }

  const TKRVFieldDefs& ColumnDefs() const override { return defs_; }
  bool ColumnHasQualifier(int column, std::string_view qualifier) const override;
  TKRVValueRef ColumnValue(int column) override;

 private:
  TKRVFieldDefs defs_;
  std::vector<std::vector<std::string>> qualifiers_;
  std::vector<TKRVQueryRow> rows_;
  const TKRVQueryRow* current_ = nullptr;
};

}  // namespace korvel
