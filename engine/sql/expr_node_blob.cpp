/*
 * Decodes the MIMETOBIN text once, when the node is built, into a string value with a terminator,
 * and writes the call back as SQL text.
 */
#include "engine/sql/expr_node_blob.h"

#include "engine/sql/mime_decode.h"
#include "engine/sql/operator_codes.h"

namespace korvel {

TKRVExprNodeBlob::TKRVExprNodeBlob(std::string mimeText, const TKRVEngineSettings& settings)
    : TKRVExprNode(opMimeToBin, settings), mimeText_(std::move(mimeText)) {
  std::string bytes = MimeDecode(mimeText_);
  FValue.Clear(stString);
  if (!bytes.empty()) {
    // The terminator is counted in the stored size, so GetDataSize subtracts one from it.
    bytes += '\0';
    FValue.SetData(bytes.data(), static_cast<int32_t>(bytes.size()), stString, true);
  }
}

int32_t TKRVExprNodeBlob::GetDataSize() const { return FValue.IsNull() ? 0 : FValue.DataSize() - 1; }

void TKRVExprNodeBlob::WriteText(std::string& out) const {
  out += "MIMETOBIN(";
  WriteQuotedString(out, mimeText_);
  out += ')';
}

}  // namespace korvel
