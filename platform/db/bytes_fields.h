// Fixed-size binary fields: TBytesField (ftBytes) and TVarBytesField (ftVarBytes). Their
// native buffer is Size + 1 bytes wide, the width of the engine's binary slots; the value
// is the first Size bytes. AsString and the varString variant carry those bytes unchanged;
// shorter data is padded with zero bytes, longer data truncated; empty data makes the field
// NULL.
#pragma once

#include "platform/db/field.h"

namespace platform {

class TBytesField : public TField {
 public:
  explicit TBytesField(TComponent* owner = nullptr);
  int DataSize() const override { return Size() + 1; }

 protected:
  TBytesField(TComponent* owner, TFieldType dataType);
  std::string GetAsString() const override;
  void SetAsStringValue(std::string_view bytes) override;
  Variant GetAsVariant() const override { return Variant::FromString(AsString()); }
  void SetVariantValue(const Variant& value) override;
};

class TVarBytesField : public TBytesField {
 public:
  explicit TVarBytesField(TComponent* owner = nullptr);
};

}  // namespace platform
