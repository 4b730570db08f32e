// TKRVExprNodeComparison: "=", "<>", ">", "<", ">=", "<=" between two values, optionally
// quantified over a sub-select's first column (ALL, or ANY / SOME). A comparison is never
// NULL.
//
// Values are compared by the engine's value comparison, case-insensitively only when the
// node's case flag is set (dataset filters may ask for it). A comparison between a column of
// the own row and a constant (raw result off) treats NULL as smaller than every value and
// two NULLs as equal, so "x = NULL" holds for a NULL x and "NOT (x > 1)" for a NULL x; any
// other comparison is false as soon as either side is NULL, "<>" included.
//
// A prefix comparison (partial) compares only the first characters of both sides, as many
// as the constant has: a value shorter than the constant is never equal, and no byte beyond
// a value's own text is read. It comes from a filter's partial key ("KONU = 'MAT*'", still a
// comparison) or from "x LIKE 'ab%'", which keeps LIKE's answers: NULL when either side is
// NULL, and 30120 "Not string argument in function 'LIKE'" for a value that is not text.
//
// Quantified: ANY/SOME holds when some row's first column satisfies the comparison; ALL
// when rows exist and none satisfies the opposite one. A NULL tested value satisfies neither.
//
// Prepare turns a wide text constant compared with a code page 1254 column into 1254 text
// when every character has a byte there; otherwise the two compare as wide text.
#pragma once

#include "engine/sql/expr_node.h"

namespace korvel {

class TKRVExprNodeSubquery;

class TKRVExprNodeComparison : public TKRVExprNode {
 public:
  enum TQuantifier : uint8_t { qNone = 0, qAll = 1, qAny = 2 };
  // How a prefix comparison was written, for its text.
  enum class PrefixForm : uint8_t { None, PartialKey, Like };

  TKRVExprNodeComparison(int op, TKRVExprNodePtr left, TKRVExprNodePtr right, const TKRVEngineSettings& settings);
  // A quantified comparison of `left` with the first column of `subquery`.
  static std::unique_ptr<TKRVExprNodeComparison> Quantified(int op, TQuantifier quantifier, TKRVExprNodePtr left,
                                                            std::unique_ptr<TKRVExprNodeSubquery> subquery,
                                                            const TKRVEngineSettings& settings);
  // Makes the comparison a prefix comparison over the constant child `constantIndex` (whose
  // value no longer holds the "*" or "%" that marked it).
  void MakePrefix(PrefixForm form, int constantIndex);

  bool RawResult() const noexcept { return rawResult_; }
  TQuantifier Quantifier() const noexcept { return quantifier_; }
  PrefixForm Prefix() const noexcept { return prefix_; }

  void Prepare() override;
  void SetRowSource(const TKRVExprSources& sources) override;
  const TKRVVariant& GetValue() override { return StoreTruth(GetTruth()); }
  TKRVTruth GetTruth() override;
  TKRVDeclaredType GetDataType() const override { return dtLogical; }
  int32_t GetDataSize() const override { return 0; }
  bool IsJoinKeyComparison(const TKRVConditionSite& left, const TKRVConditionSite& right) const override;
  void WriteText(std::string& out) const override;

 protected:
  std::string_view KindName() const override { return "Comparison"; }
  void DescribeAttributes(std::string& out) const override;

 private:
  bool Holds(int code) const noexcept;
  // The truth of a comparison code under the NULL rules.
  TKRVTruth FromCode(int code) const;
  TKRVTruth QuantifiedTruth();
  void UpdateRawResult();

  TQuantifier quantifier_ = qNone;
  PrefixForm prefix_ = PrefixForm::None;
  int constantIndex_ = -1;
  int32_t prefixLength_ = -1;
  bool rawResult_ = true;
  // Numbers are compared without value objects until an operand turns out not to be one.
  bool numberPath_ = true;
  TKRVVariant rowValue_;
};

}  // namespace korvel
