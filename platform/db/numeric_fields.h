// Number fields.
//
// Whole numbers: TIntegerField (ftInteger, 32 bits), TSmallintField (ftSmallint, 16 bits),
// TWordField (ftWord, 16 bits unsigned), TAutoIncField (ftAutoInc, 32 bits, given by the
// cursor on insert), TLargeintField (ftLargeint, 64 bits). A value outside the type's range,
// or outside MinValue .. MaxValue when these are set (not both 0), raises "%s is not a valid
// value for field '%s'. The allowed range is %s to %s". A float stored in one is rounded
// half to even.
//
// Fractions: TFloatField (ftFloat), TCurrencyField (ftCurrency) and TBCDField (ftBCD), all
// held as a double; the currency kinds give Currency variants and show four decimals at
// most. Text is written with the dataset's settings (decimal comma in Turkish) and parsed
// with their decimal separator. Storing an empty text makes the field NULL.
#pragma once

#include <cstdint>

#include "platform/db/field.h"

namespace platform {

class TNumericField : public TField {
 protected:
  using TField::TField;
};

// The whole-number kinds: the value travels as int64 between the conversions and the
// native buffer of the concrete width.
class TWholeNumberField : public TNumericField {
 public:
  int64_t MinValue() const noexcept { return minValue_; }
  int64_t MaxValue() const noexcept { return maxValue_; }
  void SetMinValue(int64_t value) noexcept { minValue_ = value; }
  void SetMaxValue(int64_t value) noexcept { maxValue_ = value; }

 protected:
  TWholeNumberField(TComponent* owner, TFieldType dataType, int64_t typeMin, int64_t typeMax);

  // The native buffer as int64; false when NULL.
  virtual bool ReadValue(int64_t& value) const = 0;
  virtual void WriteValue(int64_t value) = 0;

  std::string GetAsString() const override;
  void SetAsStringValue(std::string_view text) override;
  int32_t GetAsInteger() const override;
  void SetAsIntegerValue(int32_t value) override { Store(value); }
  int64_t GetAsLargeInt() const override;
  void SetAsLargeIntValue(int64_t value) override { Store(value); }
  double GetAsFloat() const override;
  void SetAsFloatValue(double value) override;

 private:
  void Store(int64_t value);
  [[noreturn]] void RangeError(std::string_view valueText) const;

  int64_t typeMin_;
  int64_t typeMax_;
  int64_t minValue_ = 0;
  int64_t maxValue_ = 0;
};

class TIntegerField : public TWholeNumberField {
 public:
  explicit TIntegerField(TComponent* owner = nullptr);
  int DataSize() const override;

 protected:
  TIntegerField(TComponent* owner, TFieldType dataType, int64_t typeMin, int64_t typeMax);
  bool ReadValue(int64_t& value) const override;
  void WriteValue(int64_t value) override;
  Variant GetAsVariant() const override;
};

class TSmallintField : public TIntegerField {
 public:
  explicit TSmallintField(TComponent* owner = nullptr);
};

class TWordField : public TIntegerField {
 public:
  explicit TWordField(TComponent* owner = nullptr);
};

class TAutoIncField : public TIntegerField {
 public:
  explicit TAutoIncField(TComponent* owner = nullptr);
};

class TLargeintField : public TWholeNumberField {
 public:
  explicit TLargeintField(TComponent* owner = nullptr);
  int DataSize() const override { return 8; }

 protected:
  bool ReadValue(int64_t& value) const override;
  void WriteValue(int64_t value) override;
  Variant GetAsVariant() const override { return Variant::FromInt64(AsLargeInt()); }
  int DefaultDisplayWidth() const override { return 15; }
};

class TFloatField : public TNumericField {
 public:
  explicit TFloatField(TComponent* owner = nullptr);
  int DataSize() const override { return 8; }
  bool Currency() const noexcept { return currency_; }
  void SetCurrency(bool currency) noexcept { currency_ = currency; }
  int Precision() const noexcept { return precision_; }
  void SetPrecision(int precision) noexcept { precision_ = precision; }
  double MinValue() const noexcept { return minValue_; }
  double MaxValue() const noexcept { return maxValue_; }
  void SetMinValue(double value) noexcept { minValue_ = value; }
  void SetMaxValue(double value) noexcept { maxValue_ = value; }

 protected:
  TFloatField(TComponent* owner, TFieldType dataType, bool currency);

  std::string GetAsString() const override;
  void SetAsStringValue(std::string_view text) override;
  int32_t GetAsInteger() const override;
  void SetAsIntegerValue(int32_t value) override { SetAsFloatValue(value); }
  int64_t GetAsLargeInt() const override;
  void SetAsLargeIntValue(int64_t value) override { SetAsFloatValue(static_cast<double>(value)); }
  double GetAsFloat() const override;
  void SetAsFloatValue(double value) override;
  Variant GetAsVariant() const override;
  void GetText(std::string& text, bool displayText) const override;
  int DefaultDisplayWidth() const override { return precision_ + 1; }

 private:
  bool currency_;
  int precision_ = 15;
  double minValue_ = 0;
  double maxValue_ = 0;
};

class TCurrencyField : public TFloatField {
 public:
  explicit TCurrencyField(TComponent* owner = nullptr);
};

class TBCDField : public TFloatField {
 public:
  explicit TBCDField(TComponent* owner = nullptr);
};

}  // namespace platform
