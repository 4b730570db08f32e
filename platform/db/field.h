// TField: one column of a dataset's current record, read and written in the program's
// terms (text, numbers, dates, variants) and stored in the dataset's native field buffer.
//
// Native buffers (what GetData and SetData carry and a dataset's GetFieldData and
// SetFieldData copy) have DataSize bytes:
//   string, fixed char, GUID   Size + 1 bytes of code page 1254 text, zero-terminated
//   wide string                (Size + 1) UTF-16 code units, zero-terminated
//   smallint, word, boolean    2 (signed, unsigned, 0 = false)
//   integer, autoinc           4
//   largeint                   8
//   float, currency, BCD       8, a double
//   date                       4, the day number (1 = 1 January of year 1)
//   time                       4, milliseconds since midnight
//   date-time, timestamp       8, a double: day number * 86,400,000 + milliseconds
//   bytes, varbytes            Size + 1 raw bytes
//   BLOB kinds                 none: their data travels through the dataset's BLOB streams
// All in the machine's byte order.
//
// Text on this side is UTF-8. AsString of a string field converts from code page 1254, and
// storing text that the code page cannot hold is refused (text_boundary.h); storing text
// longer than Size truncates it silently. BLOB fields (memos included) carry their bytes
// unchanged: AsString of a memo gives the stored bytes, as the rich text they usually are.
// Numbers, dates and times are written and parsed with the dataset's format settings.
//
// A NULL field reads as "" / 0 / false and as a Null variant; a field of a closed dataset
// reads as NULL. Conversions a field kind does not offer raise "Cannot access field '%s' as
// type %s"; text that does not parse raises EConvertError.
//
// Fields are components: persistent fields are made by a program (owned by its form) and
// attached with SetDataSet; default fields are made by the dataset at open and destroyed at
// close. Properties that shape the buffer (name, size, kind, dataset) change only while the
// dataset is closed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/component.h"
#include "platform/db/data_set_types.h"
#include "platform/db/field_type.h"
#include "platform/db/variant.h"
#include "platform/text/format_settings.h"

namespace platform {

class TDataSet;

using TFieldNotifyEvent = std::function<void(TField* field)>;
using TFieldGetTextEvent = std::function<void(TField* field, std::string& text, bool displayText)>;
using TFieldSetTextEvent = std::function<void(TField* field, std::string_view text)>;

class TField : public TComponent {
 public:
  TField(TComponent* owner, TFieldType dataType);
  ~TField() override;

  TDataSet* DataSet() const noexcept { return dataSet_; }
  void SetDataSet(TDataSet* dataSet);

  const std::string& FieldName() const noexcept { return fieldName_; }
  void SetFieldName(std::string name);
  // The label shown for the field; the field name unless one was set.
  const std::string& DisplayLabel() const noexcept { return displayLabel_.empty() ? fieldName_ : displayLabel_; }
  void SetDisplayLabel(std::string label) { displayLabel_ = std::move(label); }
  const std::string& DisplayName() const noexcept { return DisplayLabel(); }
  int DisplayWidth() const noexcept { return displayWidth_ > 0 ? displayWidth_ : DefaultDisplayWidth(); }
  void SetDisplayWidth(int width) noexcept { displayWidth_ = width; }
  bool Visible() const noexcept { return visible_; }
  void SetVisible(bool visible) noexcept { visible_ = visible; }
  bool ReadOnly() const noexcept { return readOnly_; }
  void SetReadOnly(bool readOnly) noexcept { readOnly_ = readOnly; }
  bool Required() const noexcept { return required_; }
  void SetRequired(bool required) noexcept { required_ = required; }
  TFieldKind FieldKind() const noexcept { return fieldKind_; }
  void SetFieldKind(TFieldKind kind);
  bool Calculated() const noexcept { return fieldKind_ == fkCalculated; }
  bool Lookup() const noexcept { return fieldKind_ == fkLookup; }

  TFieldType DataType() const noexcept { return dataType_; }
  int Size() const noexcept { return size_; }
  void SetSize(int size);
  // Bytes of the native buffer (see above); 0 for BLOB kinds.
  virtual int DataSize() const;
  virtual bool IsBlob() const { return false; }
  // 1-based number of the field definition it is bound to; 0 for fields of no definition.
  int FieldNo() const noexcept { return fieldNo_; }
  // Position in the dataset's Fields; -1 without a dataset.
  int Index() const;
  void SetIndex(int index);
  // Offset of a calculated or lookup field's value in the dataset's calculated area (a
  // one-byte "has a value" flag, then DataSize bytes).
  int Offset() const noexcept { return offset_; }

  // Lookup fields: the value of LookupResultField in the row of LookupDataSet whose
  // LookupKeyFields equal this dataset's KeyFields (";"-separated lists).
  const std::string& KeyFields() const noexcept { return keyFields_; }
  void SetKeyFields(std::string fields) { keyFields_ = std::move(fields); }
  TDataSet* LookupDataSet() const noexcept { return lookupDataSet_; }
  void SetLookupDataSet(TDataSet* dataSet);
  const std::string& LookupKeyFields() const noexcept { return lookupKeyFields_; }
  void SetLookupKeyFields(std::string fields) { lookupKeyFields_ = std::move(fields); }
  const std::string& LookupResultField() const noexcept { return lookupResultField_; }
  void SetLookupResultField(std::string field) { lookupResultField_ = std::move(field); }

  // Values.
  std::string AsString() const { return GetAsString(); }
  void SetAsString(std::string_view text) { SetAsStringValue(text); }
  int32_t AsInteger() const { return GetAsInteger(); }
  void SetAsInteger(int32_t value) { SetAsIntegerValue(value); }
  int64_t AsLargeInt() const { return GetAsLargeInt(); }
  void SetAsLargeInt(int64_t value) { SetAsLargeIntValue(value); }
  double AsFloat() const { return GetAsFloat(); }
  void SetAsFloat(double value) { SetAsFloatValue(value); }
  double AsCurrency() const { return GetAsCurrency(); }
  void SetAsCurrency(double value) { SetAsCurrencyValue(value); }
  bool AsBoolean() const { return GetAsBoolean(); }
  void SetAsBoolean(bool value) { SetAsBooleanValue(value); }
  // The platform date-time: days since 30 December 1899, the fraction the time of day.
  double AsDateTime() const { return GetAsDateTime(); }
  void SetAsDateTime(double value) { SetAsDateTimeValue(value); }
  Variant AsVariant() const;
  void SetAsVariant(const Variant& value);
  Variant Value() const { return AsVariant(); }
  void SetValue(const Variant& value) { SetAsVariant(value); }
  // The value before the current edit, as the dataset keeps it (Null when it keeps none).
  Variant OldValue() const;

  // Edit text (what an editor shows for changing the value) and display text.
  std::string Text() const { return TextOf(false); }
  void SetText(std::string_view text);
  std::string DisplayText() const { return TextOf(true); }

  bool IsNull() const { return !GetData(nullptr); }
  virtual void Clear() { SetData(nullptr); }
  bool CanModify() const;

  // The native buffer: false (nothing copied) when the field is NULL; a null `buffer` asks
  // only whether it is NULL. SetData with a null buffer makes the field NULL.
  bool GetData(void* buffer) const;
  void SetData(const void* buffer);

  // Hooks a dataset calls while storing a value: Validate runs OnValidate with the new value
  // visible through the field; Change runs OnChange after the value was stored.
  void Validate(const void* buffer);
  void Change();
  void FocusControl();

  TFieldNotifyEvent OnChange;
  TFieldNotifyEvent OnValidate;
  TFieldGetTextEvent OnGetText;
  TFieldSetTextEvent OnSetText;

 protected:
  virtual std::string GetAsString() const;
  virtual void SetAsStringValue(std::string_view text);
  virtual int32_t GetAsInteger() const;
  virtual void SetAsIntegerValue(int32_t value);
  virtual int64_t GetAsLargeInt() const;
  virtual void SetAsLargeIntValue(int64_t value);
  virtual double GetAsFloat() const;
  virtual void SetAsFloatValue(double value);
  virtual double GetAsCurrency() const { return GetAsFloat(); }
  virtual void SetAsCurrencyValue(double value) { SetAsFloatValue(value); }
  virtual bool GetAsBoolean() const;
  virtual void SetAsBooleanValue(bool value);
  virtual double GetAsDateTime() const;
  virtual void SetAsDateTimeValue(double value);
  // Called only when the field is not NULL.
  virtual Variant GetAsVariant() const;
  // Called only for values that are neither Empty nor Null.
  virtual void SetVariantValue(const Variant& value);
  // Edit text (displayText false) or display text; the base gives AsString ("" for NULL).
  virtual void GetText(std::string& text, bool displayText) const;
  virtual int DefaultDisplayWidth() const { return 10; }
  // Checked by SetSize; the base accepts any size >= 0.
  virtual void CheckSize(int size) const;
  void Notification(TComponent* component, TOperation operation) override;

  [[noreturn]] void AccessError(std::string_view typeName) const;
  [[noreturn]] void ConvertError(std::string_view format, std::string_view text) const;
  void CheckInactive() const;
  // The dataset's number and date settings, or the Turkish defaults without a dataset.
  const FormatSettings& Format() const;
  // A scratch buffer of DataSize bytes for reading the native value.
  uint8_t* ValueBuffer() const;
  void SetDataType(TFieldType type) noexcept { dataType_ = type; }

 private:
  friend class TDataSet;
  friend class TFieldDef;
  void SetFieldNoFromDef(int fieldNo) noexcept { fieldNo_ = fieldNo; }
  void SetOffset(int offset) noexcept { offset_ = offset; }
  std::string TextOf(bool displayText) const;

  TDataSet* dataSet_ = nullptr;
  TDataSet* lookupDataSet_ = nullptr;
  std::string fieldName_;
  std::string displayLabel_;
  std::string keyFields_;
  std::string lookupKeyFields_;
  std::string lookupResultField_;
  TFieldType dataType_;
  TFieldKind fieldKind_ = fkData;
  int size_ = 0;
  int fieldNo_ = 0;
  int offset_ = 0;
  int displayWidth_ = 0;
  bool visible_ = true;
  bool readOnly_ = false;
  bool required_ = false;
  // While OnValidate runs: the new value, which GetData answers instead of the dataset's.
  const void* validating_ = nullptr;
  bool validatingNull_ = false;
  mutable std::vector<uint8_t> valueBuffer_;
};

}  // namespace platform
