// Test support: sub-selects over fixture rows. The statement layer parses and runs the real
// ones; this fixture understands "SELECT column {, column} FROM table [WHERE condition]" over
// named TestRows, with the condition parsed as an expression that may name the enclosing
// query's columns. It counts its runs.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/condition_site.h"
#include "engine/sql/expr_node_field.h"
#include "engine/sql/expression_test_support.h"
#include "engine/sql/subquery.h"

namespace korvel::testing {

// A fixture sub-select projects listed column numbers of one TestRows, keeps the rows its optional
// WHERE holds true for, and adds each run to the owning query's counter.
class FixtureSubquery : public TKRVSubquery {
 public:
  // `runs` refers to the query's counter, which must outlive the sub-select.
  FixtureSubquery(TestRows& table, std::vector<int> columns, std::unique_ptr<TKRVExpression> where, int& runs)
      : table_(table), columns_(std::move(columns)), where_(std::move(where)), runs_(runs) {}

  void SetOuterRowSources(const TKRVExprSources& outer) override {
    // The sub-select's own table is placed ahead of the enclosing sources, which follow nearest
    // first.
    TKRVExprSources sources{&table_};
    sources.insert(sources.end(), outer.begin(), outer.end());
    if (where_) where_->SetRowSource(sources);
    // This marks the WHERE as bound, so Run does not rebind it without the outer sources.
    bound_ = true;
  }
  // It is correlated exactly when the WHERE tree holds a field node marked as an outer reference;
  // with no WHERE it never is.
  bool IsCorrelated() const override { return where_ && Correlated(*where_->Root()); }
  std::unique_ptr<TKRVSubqueryResult> Run() override {
    // A sub-select run before any binding is bound to its own table alone.
    if (!bound_) SetOuterRowSources({});
    ++runs_;
    auto result = std::make_unique<Result>();
    result->fieldCount = static_cast<int>(columns_.size());
    // This moves the fixture table's current row, leaving it on its last row after the run.
    for (size_t r = 0; r < table_.Count(); ++r) {
      table_.MoveTo(r);
      if (where_ && !where_->IsTrue()) continue;
      std::vector<TKRVVariant> row;
      for (int c : columns_) {
        const TKRVValueRef ref = table_.ColumnValue(c);
        TKRVVariant v(ref.Type);
        // A NULL column stays a NULL variant of the column's type; otherwise the value's bytes are
        // set from the column reference.
        if (!ref.IsNull) v.SetData(ref.Data, ref.Size, ref.Type, true);
        row.push_back(std::move(v));
      }
      result->rows.push_back(std::move(row));
    }
    return result;
  }
  // An uncorrelated sub-select fits every site and a correlated one fits none, whichever columns
  // it names.
  bool CanEvaluateAt(const TKRVConditionSite&) const override { return !IsCorrelated(); }
  // Type and size are those of the first listed column.
  TKRVDeclaredType GetDataType() const override { return table_.ColumnDefs().GetItem(columns_[0]).DeclaredType(); }
  int32_t GetDataSize() const override { return table_.ColumnDefs().GetItem(columns_[0]).Size(); }
  std::string Text() const override {
    std::string text = "SELECT ";
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (i > 0) text += ", ";
      text += table_.ColumnDefs().GetItem(columns_[i]).Name();
    }
    text += " FROM " + table_.TableName();
    if (where_) text += " WHERE " + where_->Text();
    return text;
  }

 private:
  struct Result : TKRVSubqueryResult {
    int fieldCount = 0;
    std::vector<std::vector<TKRVVariant>> rows;
    size_t at = 0;
    int FieldCount() const override { return fieldCount; }
    bool First() override {
      at = 0;
      return !rows.empty();
    }
    // `at` may pass the end; the bounds-checked at() calls in GetValue then throw
    // std::out_of_range rather than reading past the rows.
    bool Next() override { return ++at < rows.size(); }
    void GetValue(int column, TKRVVariant& value) override {
      value.Assign(rows.at(at).at(static_cast<size_t>(column)), false);
    }
  };

  static bool Correlated(const TKRVExprNode& node) {
    // The check runs depth first, this node before its children, and stops at the first outer
    // reference.
    if (const auto* f = dynamic_cast<const TKRVExprNodeField*>(&node); f && f->IsOuterReference()) return true;
    for (int i = 0; i < node.ChildCount(); ++i)
      if (Correlated(node.Child(i))) return true;
    return false;
  }

  TestRows& table_;
  std::vector<int> columns_;
  std::unique_ptr<TKRVExpression> where_;
  int& runs_;
  bool bound_ = false;
};

// The query of the expressions under test: it parses the fixture's sub-selects.
class FixtureQuery : public TKRVExpressionQuery, public TKRVSubqueryParser {
 public:
  // Tables are keyed by folded name, and ParseSubquery folds the FROM name the same way before
  // looking it up.
  void AddTable(TestRows& rows) { tables_[platform::FoldIdentifier(rows.TableName())] = &rows; }
  int Runs() const { return runs_; }

  TKRVSubqueryParser* SubqueryParser() override { return this; }

  // Tokens are read in a fixed order: column names separated by commas, FROM, the table name, then
  // an optional WHERE and its condition.
  std::unique_ptr<TKRVSubquery> ParseSubquery(TKRVLexer& lexer) override {
    TToken t;
    lexer.GetCurrentToken(t);  // SELECT
    std::vector<std::string> names;
    do {
      // Each pass reads one column name and the token after it; a comma continues the list, and
      // anything else, FROM here, ends it.
      lexer.GetNextToken(t);
      names.push_back(t.Text);
      lexer.GetNextToken(t);
    } while (t.TokenType == tktComma);
    // The loop already read FROM, so this token is the table name; an unknown table throws
    // std::out_of_range from map::at.
    lexer.GetNextToken(t);  // the table after FROM
    TestRows& table = *tables_.at(platform::FoldIdentifier(t.Text));
    std::vector<int> columns;
    // Column names resolve to their numbers in that table.
    for (const auto& n : names) columns.push_back(table.ColumnDefs().IndexOfName(n));
    lexer.GetNextToken(t);
    std::unique_ptr<TKRVExpression> where;
    if (IsReservedWord(t, rwWHERE)) {
      // This steps past WHERE so the boolean parser starts at the condition's first token;
      // sub-selects inside the condition are parsed by this same query.
      lexer.GetNextToken(t);
      where = std::make_unique<TKRVExpression>();
      where->ParseBoolean(this, lexer);
    }
    // Without WHERE, the last token read is the one after the table name, so the lexer already
    // stands on the first token after the sub-select.
    return std::make_unique<FixtureSubquery>(table, std::move(columns), std::move(where), runs_);
  }

 private:
  std::map<std::string, TestRows*> tables_;
  int runs_ = 0;
};

}  // namespace korvel::testing
