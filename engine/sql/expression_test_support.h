// Test support for expressions: a row source that is a vector of rows of values with field
// definitions (a test fixture, not a table), and helpers that parse and evaluate.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/common/exception.h"
#include "engine/sql/expression.h"
#include "engine/sql/row_source.h"
#include "platform/text/case_mapping.h"

namespace korvel::testing {

// A column of a fixture: name, declared type, size.
struct ColumnDescription {
  std::string name;
  TKRVDeclaredType type;
  int32_t size = 0;
};

// Rows held as values. Column values are lent to the expression without copying.
class TestRows : public TKRVExprRowSource {
 public:
  TestRows(std::string tableName, std::vector<ColumnDescription> columns) : tableName_(std::move(tableName)) {
    for (const auto& c : columns) {
      TKRVFieldDef& f = defs_.AddCreated();
      f.SetName(c.name);
      f.SetDataType(c.type, c.size);
    }
    defs_.ComputeOffsets();
  }

  const TKRVFieldDefs& ColumnDefs() const override { return defs_; }
  bool ColumnHasQualifier(int, std::string_view qualifier) const override {
    return platform::SameIdentifier(qualifier, tableName_);
  }
  TKRVValueRef ColumnValue(int column) override { return rows_.at(current_).at(static_cast<size_t>(column)).Ref(); }

  // Appends a row; each value is converted to its column's storage type.
  void Add(std::vector<TKRVVariant> values) {
    for (size_t i = 0; i < values.size(); ++i) values[i].ConvertTo(defs_.GetItem(static_cast<int>(i)).StorageType());
    rows_.push_back(std::move(values));
  }
  size_t Count() const { return rows_.size(); }
  void MoveTo(size_t row) { current_ = row; }
  const std::string& TableName() const { return tableName_; }

 private:
  std::string tableName_;
  TKRVFieldDefs defs_;
  std::vector<std::vector<TKRVVariant>> rows_;
  size_t current_ = 0;
};

// Values for rows and expected results.
inline TKRVVariant Null(TKRVStorageType type = stNone) { return TKRVVariant(type); }
inline TKRVVariant Int(int32_t v) {
  TKRVVariant x;
  x.SetAsInteger(v);
  return x;
}
inline TKRVVariant Big(int64_t v) {
  TKRVVariant x;
  x.SetAsLargeInt(v);
  return x;
}
inline TKRVVariant Dbl(double v) {
  TKRVVariant x;
  x.SetAsDouble(v);
  return x;
}
inline TKRVVariant Str(std::string_view v) {
  TKRVVariant x(stString);
  x.SetAsString(v);
  return x;
}
inline TKRVVariant Wide(std::u16string_view v) {
  TKRVVariant x(stWideString);
  x.SetAsWideString(v);
  return x;
}
inline TKRVVariant Bool(bool v) {
  TKRVVariant x;
  x.SetAsBoolean(v);
  return x;
}

// A value's type and text, for comparing results: "7:42", "3:abc", "null".
inline std::string Shown(const TKRVVariant& v) {
  if (v.IsNull()) return "null";
  return std::to_string(v.DataType()) + ":" + v.AsString(TKRVEngineSettings::Turkish());
}

// A parsed expression over an optional row source.
class Parsed {
 public:
  explicit Parsed(std::string_view sql, TKRVExprRowSource* rows = nullptr, const TKRVSQLParams* params = nullptr,
                  TKRVExpressionQuery* query = nullptr, bool boolean = true)
      : lexer_(sql, params) {
    lexer_.NextCommand();
    if (boolean) {
      expression_.ParseBoolean(query, lexer_);
    } else {
      expression_.ParseValue(query, lexer_);
    }
    if (rows) expression_.SetRowSource({rows});
  }
  TKRVExpression& operator*() { return expression_; }
  TKRVExpression* operator->() { return &expression_; }
  TKRVLexer& Lexer() { return lexer_; }

 private:
  TKRVLexer lexer_;
  TKRVExpression expression_;
};

// The value of a value expression without rows, shown.
inline std::string ValueOf(std::string_view sql, TKRVExprRowSource* rows = nullptr) {
  Parsed p(sql, rows, nullptr, nullptr, false);
  return Shown(p->GetValue(true));
}

// The value of a boolean expression without rows, shown.
inline std::string BooleanOf(std::string_view sql, TKRVExprRowSource* rows = nullptr) {
  Parsed p(sql, rows);
  return Shown(p->GetValue(true));
}

// The truth of a boolean expression on the current row: "T", "F" or "N".
inline std::string TruthOf(TKRVExpression& e) {
  const TKRVTruth t = e.Root()->GetTruth();
  return t == TKRVTruth::True ? "T" : t == TKRVTruth::False ? "F" : "N";
}

// The truth of a boolean expression on every row, one letter per row.
inline std::string TruthsOver(std::string_view sql, TestRows& rows) {
  Parsed p(sql, &rows);
  std::string out;
  for (size_t i = 0; i < rows.Count(); ++i) {
    rows.MoveTo(i);
    out += TruthOf(*p);
  }
  return out;
}

// The truth of a boolean expression on a source's current row.
inline std::string TruthOnce(std::string_view sql, TKRVExprRowSource& source) {
  Parsed p(sql, &source);
  return TruthOf(*p);
}

// The message of the engine error that `f` raises, or "no error".
inline std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EKRVException& e) {
    return e.Message();
  }
  return "no error";
}

}  // namespace korvel::testing
