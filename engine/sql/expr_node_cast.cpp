/*
 * Implements CAST. The constructor records the declared target, its storage type and the optional
 * size, and takes the single operand as child 0. GetValue reads that child on each call and
 * returns one of three things: a NULL of the target storage type, a converted fixed-size value, or
 * text cut to GetDataSize characters. WriteText and DescribeAttributes render the same three
 * recorded fields.
 */
#include "engine/sql/expr_node_cast.h"

#include "engine/core/value_conversion.h"

namespace korvel {

TKRVExprNodeCast::TKRVExprNodeCast(TKRVExprNodePtr value, TKRVDeclaredType type, int32_t size,
                                   const TKRVEngineSettings& settings)
    : TKRVExprNode(0, settings), type_(type), storageType_(DeclaredTypeToStorageType(type)), size_(size) {
  AddChild(std::move(value));
}

bool TKRVExprNodeCast::IsCastTarget(TKRVDeclaredType type) noexcept {
  const TKRVStorageType t = DeclaredTypeToStorageType(type);
  return IsStringType(t) || IsFixedSizeType(t);
}

const TKRVVariant& TKRVExprNodeCast::GetValue() {
  const TKRVVariant& value = FChildren[0]->GetValue();
  if (value.IsNull()) {
    SetNullValue(FValue, storageType_);
    return FValue;
  }
  if (IsFixedSizeType(storageType_)) {
    // When the operand already has the target storage type, it is copied and no conversion is
    // done.
    if (value.DataType() == storageType_) {
      CopyValue(FValue, value);
      return FValue;
    }
    // The conversion writes into a zeroed 16-byte buffer and returns how many bytes it filled, and
    // only those n bytes are stored.
    uint8_t bytes[16] = {};
    const int32_t n =
        ConvertValueToFixed(value.Data(), value.DataSize(), value.DataType(), bytes, storageType_, Settings());
    FValue.SetFixedData(bytes, n, storageType_);
    return FValue;
  }
  CopyValue(FValue, value);
  FValue.ConvertTo(IsWideStringType(storageType_) ? stWideString : stString, Settings());
  // The limit is counted in characters of the converted text. For example, with size 3 the text
  // 'abcdef' becomes 'abc'.
  const int32_t limit = GetDataSize();
  if (FValue.StringLength() > limit) {
    if (FValue.IsWideString()) {
      const std::u16string text = FValue.AsWideString(Settings()).substr(0, static_cast<size_t>(limit));
      FValue.Clear(stWideString);
      FValue.SetAsWideString(text, Settings());
    } else {
      const std::string text = FValue.AsString(Settings()).substr(0, static_cast<size_t>(limit));
      FValue.Clear(stString);
      FValue.SetAsString(text, Settings());
    }
  }
  return FValue;
}

int32_t TKRVExprNodeCast::GetDataSize() const {
  // Targets that are not text report 0.
  if (!IsStringType(storageType_)) return 0;
  // A size of -1 falls back to 4096. A size of 0 is kept, so every text is cut to empty.
  return size_ >= 0 ? size_ : kDefaultCastTextSize;
}

void TKRVExprNodeCast::WriteText(std::string& out) const {
  out += "CAST(";
  Child(0).WriteText(out);
  out += " AS ";
  out += DeclaredTypeName(type_);
  if (size_ >= 0) out += "(" + std::to_string(size_) + ")";
  out += ')';
}

void TKRVExprNodeCast::DescribeAttributes(std::string& out) const {
  out += " type=" + std::to_string(type_) + " size=" + std::to_string(size_);
}

}  // namespace korvel
