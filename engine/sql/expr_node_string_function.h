// TKRVExprNodeStringFunction: concatenation and the string functions.
//
//   a || b || ...     (also "+" between texts) the first operand taken as text, then every
//                     further one appended by the value addition: a NULL operand adds
//                     nothing, and the result is NULL only when every operand is NULL
//   UPPER(s), LOWER(s)          Turkish case mapping
//   TRIM(s), LTRIM(s), RTRIM(s) remove every character not above the blank at both ends,
//                               the start, the end
//   LENGTH(s)                   characters; 0 for NULL
//   POS(sub, s)                 1-based place of the first occurrence, 0 when absent; a NULL
//                               argument counts as empty text, and empty `sub` is never found
//   SUBSTRING(s, start [, len]) `len` characters from `start` (1-based), to the end without
//                               `len`; a start below 1 counts as 1, a negative length as 0,
//                               and a start past the end gives empty text
// Text arguments that are not text are converted to text first; wide text stays wide.
// UPPER, LOWER, the TRIMs and SUBSTRING answer NULL for a NULL text; empty text is NULL too,
// as every empty engine string is.
#pragma once

#include "engine/sql/expr_node.h"

namespace korvel {

class TKRVExprNodeStringFunction : public TKRVExprNode {
 public:
  TKRVExprNodeStringFunction(int op, const TKRVEngineSettings& settings) : TKRVExprNode(op, settings) {}

  const TKRVVariant& GetValue() override;
  TKRVDeclaredType GetDataType() const override;
  int32_t GetDataSize() const override;
  void WriteText(std::string& out) const override;

  static std::string_view FunctionName(int op) noexcept;

 protected:
  std::string_view KindName() const override { return "StringFunction"; }

 private:
  const TKRVVariant& Concatenate();
  bool AnyWideArgument() const;
};

}  // namespace korvel
