/*
 * Implements the dataset-independent side of a field: attaching it to a dataset, the properties
 * that change only while that dataset is closed, and native buffer access. It also gives the typed
 * accessors that subclasses override. GetData and SetData go through the dataset's GetFieldData
 * and SetFieldData, except while Validate runs, when GetData answers with the value being
 * validated. The base accessors raise an access error. AsVariant, SetAsVariant and the text paths
 * send each value to the matching virtual accessor.
 */
#include "platform/db/field.h"

#include <algorithm>
#include <cstring>

#include "platform/db/data_set.h"
#include "platform/db/db_errors.h"
#include "platform/db/variant_text.h"

namespace platform {

TField::TField(TComponent* owner, TFieldType dataType) : TComponent(owner), dataType_(dataType) {}

TField::~TField() {
  Destroying();
  if (lookupDataSet_) RemoveFreeNotification(lookupDataSet_);
  // The dataset is closed before the field leaves its Fields, so no open record refers to a
  // removed field.
  if (dataSet_) {
    // A dataset does not keep running without one of its fields.
    if (dataSet_->Active()) {
      try {
        dataSet_->Close();
      } catch (...) {
        // Nothing can be reported from a destructor; the field leaves regardless.
      }
    }
    dataSet_->Fields().Remove(this);
  }
}

void TField::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  // Both the old and the new dataset must be closed. The duplicate-name check runs before anything
  // is detached, so a refusal leaves the field where it was.
  if (dataSet_) dataSet_->CheckInactive();
  if (dataSet) {
    dataSet->CheckInactive();
    if (dataSet->FindField(fieldName_)) DatabaseErrorFmt(texts::kDuplicateFieldName, {fieldName_}, dataSet);
  }
  if (dataSet_) dataSet_->Fields().Remove(this);
  dataSet_ = dataSet;
  if (dataSet_) dataSet_->Fields().Add(this);
}

void TField::CheckInactive() const {
  if (dataSet_) dataSet_->CheckInactive();
}

void TField::SetFieldName(std::string name) {
  if (name == fieldName_) return;
  CheckInactive();
  if (dataSet_) {
    const TField* other = dataSet_->FindField(name);
    // Finding the field itself is not a duplicate.
    if (other && other != this) DatabaseErrorFmt(texts::kDuplicateFieldName, {name}, dataSet_);
  }
  fieldName_ = std::move(name);
}

void TField::SetFieldKind(TFieldKind kind) {
  if (kind == fieldKind_) return;
  CheckInactive();
  fieldKind_ = kind;
}

void TField::SetSize(int size) {
  if (size == size_) return;
  CheckInactive();
  CheckSize(size);
  size_ = size;
}

void TField::CheckSize(int size) const {
  // The message reports 0 as the expected size and the negative value given.
  if (size < 0) DatabaseErrorFmt(texts::kFieldSizeMismatch, {DisplayName(), 0, size}, dataSet_);
}

int TField::DataSize() const { return 0; }

int TField::Index() const { return dataSet_ ? dataSet_->Fields().IndexOf(this) : -1; }

void TField::SetIndex(int index) {
  if (dataSet_) dataSet_->Fields().Move(this, index);
}

void TField::SetLookupDataSet(TDataSet* dataSet) {
  if (dataSet == lookupDataSet_) return;
  CheckInactive();
  if (lookupDataSet_) RemoveFreeNotification(lookupDataSet_);
  lookupDataSet_ = dataSet;
  if (lookupDataSet_) FreeNotification(lookupDataSet_);
}

void TField::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == TOperation::opRemove && component == lookupDataSet_) lookupDataSet_ = nullptr;
}

bool TField::CanModify() const {
  if (readOnly_ || !dataSet_) return false;
  if (fieldKind_ != fkData && fieldKind_ != fkInternalCalc) return false;
  return dataSet_->CanModify();
}

const FormatSettings& TField::Format() const {
  static const FormatSettings kDefault = FormatSettings::Turkish();
  return dataSet_ ? dataSet_->Format() : kDefault;
}

uint8_t* TField::ValueBuffer() const {
  // BLOB kinds have a DataSize of 0, so at least one byte is kept for a usable pointer. The buffer
  // is zero-filled again only when the size changes.
  const size_t size = static_cast<size_t>(std::max(DataSize(), 1));
  if (valueBuffer_.size() != size) valueBuffer_.assign(size, 0);
  return valueBuffer_.data();
}

// ---- Native data ------------------------------------------------------------------------

bool TField::GetData(void* buffer) const {
  // During OnValidate the new value is answered instead of the dataset's: validatingNull_ reads as
  // NULL, and otherwise DataSize bytes are copied from validating_.
  if (validating_ || validatingNull_) {
    if (validatingNull_) return false;
    if (buffer) std::memcpy(buffer, validating_, static_cast<size_t>(DataSize()));
    return true;
  }
  if (!dataSet_) DatabaseErrorFmt(texts::kFieldHasNoDataSet, {DisplayName()});
  // A closed dataset reads as NULL and is not asked.
  if (!dataSet_->Active()) return false;
  return dataSet_->GetFieldData(const_cast<TField*>(this), buffer);
}

void TField::SetData(const void* buffer) {
  if (!dataSet_) DatabaseErrorFmt(texts::kFieldHasNoDataSet, {DisplayName()});
  const TDataSetState state = dataSet_->State();
  // The read-only check applies only in edit and insert states. In other states the value is
  // passed on.
  if (readOnly_ && (state == dsEdit || state == dsInsert)) DatabaseErrorFmt(texts::kFieldReadOnly, {DisplayName()}, dataSet_);
  dataSet_->SetFieldData(this, buffer);
}

void TField::Validate(const void* buffer) {
  if (!OnValidate) return;
  validating_ = buffer;
  validatingNull_ = buffer == nullptr;
  // Both flags are cleared on the normal and on the exception path, so GetData returns to the
  // dataset once the handler ends.
  try {
    OnValidate(this);
  } catch (...) {
    validating_ = nullptr;
    validatingNull_ = false;
    throw;
  }
  validating_ = nullptr;
  validatingNull_ = false;
}

void TField::Change() {
  if (OnChange) OnChange(this);
}

void TField::FocusControl() {
  if (dataSet_) dataSet_->DataEvent(deFocusControl, this);
}

// ---- Values -----------------------------------------------------------------------------

void TField::AccessError(std::string_view typeName) const {
  DatabaseErrorFmt(texts::kFieldAccessError, {DisplayName(), typeName});
}

void TField::ConvertError(std::string_view format, std::string_view text) const {
  throw EConvertError(korvel::DelphiFormat(format, {text, DisplayName()}));
}

// AccessError never returns, so these bodies need no return value.
std::string TField::GetAsString() const { AccessError("String"); }
void TField::SetAsStringValue(std::string_view) { AccessError("String"); }
int32_t TField::GetAsInteger() const { AccessError("Integer"); }
void TField::SetAsIntegerValue(int32_t) { AccessError("Integer"); }
// By default a large integer reads through GetAsInteger, so integer fields need not override it.
int64_t TField::GetAsLargeInt() const { return GetAsInteger(); }
void TField::SetAsLargeIntValue(int64_t) { AccessError("LargeInt"); }
double TField::GetAsFloat() const { AccessError("Float"); }
void TField::SetAsFloatValue(double) { AccessError("Float"); }
bool TField::GetAsBoolean() const { AccessError("Boolean"); }
void TField::SetAsBooleanValue(bool) { AccessError("Boolean"); }
double TField::GetAsDateTime() const { AccessError("DateTime"); }
void TField::SetAsDateTimeValue(double) { AccessError("DateTime"); }
Variant TField::GetAsVariant() const { AccessError("Variant"); }

Variant TField::AsVariant() const { return IsNull() ? Variant::Null() : GetAsVariant(); }

void TField::SetAsVariant(const Variant& value) {
  if (value.IsEmpty() || value.IsNull()) {
    Clear();
  } else {
    SetVariantValue(value);
  }
}

void TField::SetVariantValue(const Variant& value) {
  // Any integer variant is stored through SetAsLargeInt, so 32-bit fields get it through their own
  // SetAsLargeIntValue.
  if (value.IsInteger()) {
    SetAsLargeInt(value.IntegerValue());
    return;
  }
  switch (value.VarType()) {
    case varSingle:
    case varDouble: SetAsFloat(value.FloatValue()); break;
    case varCurrency: SetAsCurrency(value.CurrencyValue()); break;
    case varDate: SetAsDateTime(value.FloatValue()); break;
    case varBoolean: SetAsBoolean(value.BooleanValue()); break;
    // Kinds with no case here, strings among them, are stored as text made with the dataset's
    // format settings.
    default: SetAsString(VarToStr(value, Format())); break;
  }
}

Variant TField::OldValue() const {
  if (!dataSet_ || !dataSet_->Active()) return Variant::Null();
  return dataSet_->OldValueOf(*this);
}

std::string TField::TextOf(bool displayText) const {
  std::string text;
  if (OnGetText) {
    // A set OnGetText replaces GetText entirely. It starts from an empty string.
    OnGetText(const_cast<TField*>(this), text, displayText);
  } else {
    GetText(text, displayText);
  }
  return text;
}

void TField::GetText(std::string& text, bool) const { text = GetAsString(); }

void TField::SetText(std::string_view text) {
  if (OnSetText) {
    OnSetText(this, text);
  } else {
    SetAsString(text);
  }
}

}  // namespace platform
