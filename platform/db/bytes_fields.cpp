/*
 * Copies between a native buffer of Size + 1 bytes and byte strings. Reads hand back the first
 * Size bytes; writes zero the whole buffer before copying at most Size bytes.
 */
#include "platform/db/bytes_fields.h"

#include <algorithm>
#include <cstring>

namespace platform {

TBytesField::TBytesField(TComponent* owner) : TBytesField(owner, ftBytes) {}
TBytesField::TBytesField(TComponent* owner, TFieldType dataType) : TField(owner, dataType) { SetSize(16); }
TVarBytesField::TVarBytesField(TComponent* owner) : TBytesField(owner, ftVarBytes) {}

std::string TBytesField::GetAsString() const {
  uint8_t* buffer = ValueBuffer();
  if (!GetData(buffer)) return {};
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(Size()));
}

void TBytesField::SetAsStringValue(std::string_view bytes) {
  if (bytes.empty()) {
    Clear();
    return;
  }
  uint8_t* buffer = ValueBuffer();
  // With Size 16, a 20-byte string keeps its first 16 bytes. A 3-byte string is followed by 14
  // zero bytes: 13 in the value and the buffer's extra byte.
  const size_t length = std::min(bytes.size(), static_cast<size_t>(Size()));
  std::memset(buffer, 0, static_cast<size_t>(DataSize()));
  std::memcpy(buffer, bytes.data(), length);
  SetData(buffer);
}

void TBytesField::SetVariantValue(const Variant& value) {
  if (value.VarType() == varString) {
    SetAsString(value.StringValue());
  } else {
    TField::SetVariantValue(value);
  }
}

}  // namespace platform
