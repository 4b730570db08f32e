// TKRVExprNodeCast: CAST(x AS type [(size)]), also written CAST(x, type). The value is
// converted to the type's storage type by the engine's conversions (their errors included);
// a text result is cut to the given size, or to 4096 characters without one. A NULL value
// gives a NULL of the target type.
//
// Targets are the text, number, date and time, boolean and currency types; a BLOB, memo or
// byte-array type is refused when parsed (30077 "Cannot convert an expression to specified
// type: '%s'").
#pragma once

#include "engine/sql/expr_node.h"

namespace korvel {

inline constexpr int32_t kDefaultCastTextSize = 4096;

class TKRVExprNodeCast : public TKRVExprNode {
 public:
  // `size` is the given size, or -1 when none was given.
  TKRVExprNodeCast(TKRVExprNodePtr value, TKRVDeclaredType type, int32_t size, const TKRVEngineSettings& settings);

  // Whether values can be cast to a declared type.
  static bool IsCastTarget(TKRVDeclaredType type) noexcept;

  const TKRVVariant& GetValue() override;
  TKRVDeclaredType GetDataType() const override { return type_; }
  int32_t GetDataSize() const override;
  void WriteText(std::string& out) const override;

 protected:
  std::string_view KindName() const override { return "Cast"; }
  void DescribeAttributes(std::string& out) const override;

 private:
  TKRVDeclaredType type_;
  TKRVStorageType storageType_;
  int32_t size_;
};

}  // namespace korvel
