// The rows the SQL fuzz targets evaluate over: three rows of a table T with a column of each
// kind of value, NULLs included, and parameters p, s, w, n and three positional ones.
#pragma once

#include <string_view>
#include <vector>

#include "engine/sql/row_source.h"
#include "engine/sql/sql_params.h"
#include "platform/text/case_mapping.h"

namespace korvel::fuzzing {

// Serves one row at a time: MoveTo chooses the row, and ColumnValue then reads that row's value
// for a column index in the order of defs_, so MoveTo must be given an index below Count() first.
class FuzzRows : public TKRVExprRowSource {
 public:
  FuzzRows() {
    const struct {
      const char* name;
      TKRVDeclaredType type;
      int32_t size;
    } columns[] = {{"A", dtInteger, 0}, {"B", dtLargeInt, 0}, {"F", dtFloat, 0}, {"S", dtString, 20},
                   {"W", dtWideString, 20}, {"D", dtDate, 0}, {"T", dtDateTime, 0}, {"L", dtLogical, 0},
                   {"M", dtMemo, 0}, {"C", dtCurrency, 0}};
    for (const auto& c : columns) {
      TKRVFieldDef& f = defs_.AddCreated();
      f.SetName(c.name);
      f.SetDataType(c.type, c.size);
    }
    defs_.ComputeOffsets();
    // Rows 0 and 2 hold values, row 0 the extremes (smallest 32-bit integer, largest 64-bit
    // integer, 1e308, date 1); row 1 is NULL in every column.
    for (int r = 0; r < 3; ++r) {
      std::vector<TKRVVariant> row(10);
      if (r != 1) {
        // Written as -2147483647 - 1 because 2147483648 does not fit an int literal, so plain
        // -2147483648 would not be an int.
        row[0].SetAsInteger(r == 0 ? -2147483647 - 1 : 7);
        row[1].SetAsLargeInt(r == 0 ? 9223372036854775807 : 0);
        row[2].SetAsDouble(r == 0 ? 1e308 : -0.5);
        row[3].SetAsString(r == 0 ? "abc" : "\xDEu%_'");
        row[4].SetAsWideString(r == 0 ? u"\u015Fey" : u"x");
        row[5].SetAsDate(r == 0 ? 1 : 732000);
        row[6].SetAsTimeStamp(TKRVTimeStamp{732000, 86399999});
        row[7].SetAsBoolean(r == 0);
        row[8].SetData("memo text", 9, stMemo, true);
        row[9].SetAsCurrency(r == 0 ? 1e15 : 2.5);
      } else {
        // Clear takes each column's own storage type, so the NULL keeps the column's kind.
        for (int i = 0; i < 10; ++i) row[static_cast<size_t>(i)].Clear(defs_.GetItem(i).StorageType());
      }
      rows_.push_back(std::move(row));
    }
    // Returns the new parameter so its value can be set in the same statement.
    auto add = [this](const char* name) -> TKRVSQLParam& {
      TKRVSQLParam& p = params_.AddParam();
      p.SetName(name);
      return p;
    };
    add("p").SetAsInteger(3);
    add("s").SetAsString("x%");
    add("w").SetAsWideString(u"\u0130");
    // n is a NULL string parameter.
    add("n").Clear(stString);
    add("q").SetAsDouble(0.5);
    add("r").SetAsBoolean(true);
  }

  const TKRVFieldDefs& ColumnDefs() const override { return defs_; }
  // Ignores the column index: every column accepts the qualifier T, compared by SameIdentifier,
  // and no other qualifier.
  bool ColumnHasQualifier(int, std::string_view qualifier) const override {
    return platform::SameIdentifier(qualifier, "T");
  }
  TKRVValueRef ColumnValue(int column) override { return rows_[current_][static_cast<size_t>(column)].Ref(); }
  size_t Count() const { return rows_.size(); }
  void MoveTo(size_t row) { current_ = row; }
  const TKRVSQLParams& Params() const { return params_; }

 private:
  TKRVFieldDefs defs_;
  std::vector<std::vector<TKRVVariant>> rows_;
  size_t current_ = 0;
  TKRVSQLParams params_;
};

}  // namespace korvel::fuzzing
