// TBooleanField (ftBoolean): a two-byte flag, 0 false and anything else true (true is
// stored as all bits set). Its text is DisplayValues, "<true text>;<false text>", by
// default the dataset settings' TrueBoolStr and FalseBoolStr ("True", "False"). Text is
// accepted when it equals, or begins, one of the two without regard to letter case; an
// empty text makes the field NULL; other text raises "'%s' is not a valid boolean value
// for field '%s'".
#pragma once

#include <string>

#include "platform/db/field.h"

namespace platform {

class TBooleanField : public TField {
 public:
  explicit TBooleanField(TComponent* owner = nullptr);
  int DataSize() const override { return 2; }
  const std::string& DisplayValues() const noexcept { return displayValues_; }
  void SetDisplayValues(std::string values) { displayValues_ = std::move(values); }

 protected:
  bool GetAsBoolean() const override;
  void SetAsBooleanValue(bool value) override;
  std::string GetAsString() const override;
  void SetAsStringValue(std::string_view text) override;
  Variant GetAsVariant() const override { return Variant::FromBoolean(AsBoolean()); }
  void SetVariantValue(const Variant& value) override;
  int DefaultDisplayWidth() const override { return 5; }

 private:
  // The true (index 0) or false (index 1) text.
  std::string ValueText(bool value) const;

  std::string displayValues_;
};

}  // namespace platform
