// TKRVExprNodeCase: CASE and COALESCE.
//   CASE x WHEN v THEN r ... [ELSE e] END   the r of the first v equal to x (text compared
//                                           without regard to case; two NULLs are equal)
//   CASE WHEN c THEN r ... [ELSE e] END     the r of the first condition c that is true
//   no match: e, or NULL without ELSE
//   COALESCE(a, b, ...)                     the first argument that is not NULL, or NULL
// The result type is the common type of the results; a number, date or boolean result is
// converted to it, so that every row's result has that type.
#pragma once

#include "engine/sql/expr_node.h"

namespace korvel {

class TKRVExprNodeCase : public TKRVExprNode {
 public:
  explicit TKRVExprNodeCase(const TKRVEngineSettings& settings) : TKRVExprNode(0, settings) {}

  // Building, in order: SetInput (simple form only), AddWhen for each branch, SetElse.
  void SetInput(TKRVExprNodePtr input);
  void AddWhen(TKRVExprNodePtr when, TKRVExprNodePtr then);
  void SetElse(TKRVExprNodePtr otherwise);
  void AddCoalesceArgument(TKRVExprNodePtr argument);

  bool IsCoalesce() const noexcept { return coalesce_; }
  int WhenCount() const noexcept { return whenCount_; }

  void Prepare() override;
  const TKRVVariant& GetValue() override;
  TKRVDeclaredType GetDataType() const override;
  int32_t GetDataSize() const override;
  void WriteText(std::string& out) const override;

 protected:
  std::string_view KindName() const override { return "Case"; }
  void DescribeAttributes(std::string& out) const override;

 private:
  // Whether child `index` is a result (a THEN, the ELSE or a COALESCE argument).
  bool IsResult(int index) const noexcept;
  int FirstWhen() const noexcept { return hasInput_ ? 1 : 0; }

  // The result's storage type, worked out at the first evaluation after Prepare.
  TKRVStorageType ResultType();
  const TKRVVariant& SetResult(const TKRVVariant& value);

  bool typed_ = false;
  TKRVStorageType resultType_ = stNone;
  bool hasInput_ = false;
  bool hasElse_ = false;
  bool coalesce_ = false;
  int whenCount_ = 0;
};

}  // namespace korvel
