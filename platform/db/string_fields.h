// Text fields. TStringField (ftString, ftFixedChar) holds code page 1254 text of at most
// Size characters; TGuidField is a string field of 38 characters ("{...}"); TWideStringField
// (ftWideString) holds UTF-16 text of at most Size code units.
//
// AsString reads and writes UTF-8. A string field refuses a character that code page 1254
// cannot hold ("Field 'X' cannot hold the character ..."), truncates longer text to Size
// and stores an empty text as NULL, as the engine does. AsCp1254 gives and takes the
// engine's bytes unchanged. Numbers, booleans and dates convert through the text (with the
// dataset's settings); AsBoolean is true for a text beginning with T or Y.
#pragma once

#include <string>
#include <string_view>

#include "platform/db/field.h"

namespace platform {

class TStringField : public TField {
 public:
  explicit TStringField(TComponent* owner = nullptr);

  int DataSize() const override { return Size() + 1; }
  bool FixedChar() const noexcept { return DataType() == ftFixedChar; }
  void SetFixedChar(bool fixedChar);

  std::string AsCp1254() const;
  void SetAsCp1254(std::string_view text);

 protected:
  TStringField(TComponent* owner, TFieldType dataType, int size);

  std::string GetAsString() const override;
  void SetAsStringValue(std::string_view text) override;
  int32_t GetAsInteger() const override;
  void SetAsIntegerValue(int32_t value) override;
  int64_t GetAsLargeInt() const override;
  void SetAsLargeIntValue(int64_t value) override;
  double GetAsFloat() const override;
  void SetAsFloatValue(double value) override;
  bool GetAsBoolean() const override;
  void SetAsBooleanValue(bool value) override;
  double GetAsDateTime() const override;
  void SetAsDateTimeValue(double value) override;
  Variant GetAsVariant() const override;
  void SetVariantValue(const Variant& value) override;
  int DefaultDisplayWidth() const override { return Size(); }

 private:
  // The stored 1254 text, viewing the value buffer; empty when NULL.
  std::string_view Raw() const;
};

class TGuidField : public TStringField {
 public:
  explicit TGuidField(TComponent* owner = nullptr);
};

class TWideStringField : public TField {
 public:
  explicit TWideStringField(TComponent* owner = nullptr);

  int DataSize() const override { return (Size() + 1) * 2; }

 protected:
  std::string GetAsString() const override;
  void SetAsStringValue(std::string_view text) override;
  Variant GetAsVariant() const override;
  void SetVariantValue(const Variant& value) override;
  int DefaultDisplayWidth() const override { return Size(); }

 private:
  void StoreUtf16(std::u16string_view text);
};

}  // namespace platform
