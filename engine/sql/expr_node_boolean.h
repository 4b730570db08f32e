// TKRVExprNodeBoolean: the logical operators and the predicates other than comparisons.
//   NOT x         NULL stays NULL
//   AND (n-ary)   false as soon as one operand is false, else NULL if one is NULL, else true
//   OR (binary)   true as soon as one operand is true, else NULL if one is NULL, else false
//   x [NOT] LIKE p [ESCAPE e]   NULL when p or x is NULL; both must be text (30120 "Not
//                 string argument in function 'LIKE'"); see like_pattern.h
//   x [NOT] IN (list)           NULL when x is NULL; true when x equals an item, ignoring case
//   x [NOT] IN (sub-select)     NULL when x is NULL; true when the first column holds a value
//                 equal to x (case counts); an uncorrelated sub-select is searched again only
//                 when x differs from the previous evaluation's
//   EXISTS (sub-select)         whether it yields a row
//   x [NOT] BETWEEN lo AND hi   NULL when one of them is NULL; lo <= x <= hi, ignoring case
//   x IS [NOT] NULL
// Where WHERE, HAVING, ON and filters ask for a condition, NULL counts as false.
#pragma once

#include <string>

#include "engine/sql/expr_node.h"

namespace korvel {

class TKRVExprNodeBoolean : public TKRVExprNode {
 public:
  TKRVExprNodeBoolean(int op, const TKRVEngineSettings& settings) : TKRVExprNode(op, settings) {}

  // The LIKE escape text (one character), empty for none.
  const std::string& Escape() const noexcept { return FEscape; }
  void SetEscape(std::string escape) { FEscape = std::move(escape); }
  // IN with a sub-select instead of a list.
  bool IsInSubquery() const noexcept;

  const TKRVVariant& GetValue() override { return StoreTruth(GetTruth()); }
  TKRVTruth GetTruth() override;
  TKRVDeclaredType GetDataType() const override { return dtLogical; }
  int32_t GetDataSize() const override { return 0; }
  void WriteText(std::string& out) const override;

 protected:
  std::string_view KindName() const override { return "Boolean"; }
  void DescribeAttributes(std::string& out) const override;

 private:
  TKRVTruth LikeTruth();
  TKRVTruth InListTruth();
  TKRVTruth InSubqueryTruth();
  TKRVTruth BetweenTruth();
  void WriteOrChain(std::string& out) const;

  std::string FEscape;
  // IN over an uncorrelated sub-select: the last value searched for and the answer.
  TKRVVariant lastTested_;
  bool lastFound_ = false;
  TKRVVariant work_;
};

}  // namespace korvel
