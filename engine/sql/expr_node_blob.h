// TKRVExprNodeBlob: MIMETOBIN('text'), the bytes that a Base64 (MIME) text encodes, as a
// string value (its bytes followed by a terminator; bytes may include zeros). The text is a
// constant, so the bytes are decoded once, when parsed.
#pragma once

#include <string>

#include "engine/sql/expr_node.h"

namespace korvel {

class TKRVExprNodeBlob : public TKRVExprNode {
 public:
  TKRVExprNodeBlob(std::string mimeText, const TKRVEngineSettings& settings);

  const TKRVVariant& GetValue() override { return FValue; }
  TKRVDeclaredType GetDataType() const override { return dtString; }
  int32_t GetDataSize() const override;
  void WriteText(std::string& out) const override;

 protected:
  std::string_view KindName() const override { return "Blob"; }
  void DescribeAttributes(std::string& out) const override { out += " " + mimeText_; }

 private:
  std::string mimeText_;
};

}  // namespace korvel
