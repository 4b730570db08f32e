// TKRVExprNodeField: a column reference, "name" or "qualifier.name". It is bound to the first
// row source (own row first, then enclosing queries' rows) that has a column of that name
// whose table the qualifier names, and reads that column's current value; or, once
// ResolveSelectListReferences made it so, it reads a select-list item.
//
// Errors: binding a name that no source has raises 30197 "Field '%s' not found" in SQL and
// 30115 (the same text) in a dataset filter; evaluating an unbound reference raises 30196
// "Dataset and AO not assigned".
#pragma once

#include <string>

#include "engine/sql/expr_node.h"

namespace korvel {

class TKRVExprNodeField : public TKRVExprNode {
 public:
  TKRVExprNodeField(std::string qualifier, std::string name, bool inFilter, const TKRVEngineSettings& settings);

  const std::string& Qualifier() const noexcept { return qualifier_; }
  const std::string& FieldName() const noexcept { return name_; }
  // "qualifier.name" or "name".
  std::string FullName() const;

  const TKRVVariant& GetValue() override;
  TKRVNumberResult GetNumber(TKRVNumber& number) override;
  void SetRowSource(const TKRVExprSources& sources) override;
  bool IsBound() const noexcept { return source_ != nullptr || selectItem_ != nullptr; }
  // Whether the reference reads a select-list item (an alias) instead of a column.
  bool ReadsSelectItem() const noexcept { return selectItem_ != nullptr; }
  // Bound to a row of an enclosing query (a correlated reference).
  bool IsOuterReference() const noexcept { return level_ > 0; }
  // Binds directly to column `column` of `source`.
  void BindColumn(TKRVExprRowSource& source, int column, int level);
  TKRVExprRowSource* Source() const noexcept { return source_; }
  int Column() const noexcept { return column_; }
  // The bound column's declared type and size (dtNone and 0 while unbound).
  TKRVDeclaredType GetDataType() const override;
  int32_t GetDataSize() const override;
  TKRVStorageType ColumnStorageType() const noexcept;

  bool IsAggregated() const override { return false; }
  bool CanEvaluateAt(const TKRVConditionSite& site) const override;
  void ResolveSelectListReferences(std::span<const TKRVSelectListReference> items) override;
  bool UsesOnlyColumns(std::string_view names) const override;
  void WriteText(std::string& out) const override;

 protected:
  std::string_view KindName() const override { return "Field"; }
  void DescribeAttributes(std::string& out) const override;

 private:
  std::string qualifier_;
  std::string name_;
  bool inFilter_;
  TKRVExprRowSource* source_ = nullptr;
  int column_ = -1;
  int level_ = 0;
  TKRVExprNode* selectItem_ = nullptr;
};

}  // namespace korvel
