/*
 * Binds a control's link to one field of the linked dataset by name. The field is looked up again
 * whenever the dataset opens, closes or changes its layout, and each switch to another field makes
 * the control reload its value and reread the edit state.
 */
#include "platform/db/field_data_link.h"

#include "platform/db/data_set.h"
#include "platform/db/field.h"

namespace platform {

void TFieldDataLink::SetFieldName(std::string name) {
  if (name == fieldName_) return;
  fieldName_ = std::move(name);
  UpdateField();
}

bool TFieldDataLink::CanModify() const { return !ReadOnly() && (!field_ || field_->CanModify()); }

bool TFieldDataLink::Edit() {
  if (CanModify()) TDataLink::Edit();
  return Editing();
}

void TFieldDataLink::UpdateField() {
  TField* field = nullptr;
  // A closed dataset or an empty name leaves the link without a field.
  if (Active() && !fieldName_.empty()) field = DataSet()->FieldByName(fieldName_);
  SetField(field);
}

void TFieldDataLink::SetField(TField* field) {
  if (field_ == field) return;
  field_ = field;
  // Both notifications run on every switch, including the switch to null when the dataset closes,
  // so the control never keeps the old field's value or edit state.
  EditingChanged();
  RecordChanged(nullptr);
}

void TFieldDataLink::ActiveChanged() {
  UpdateField();
  if (OnActiveChange) OnActiveChange(this);
}

void TFieldDataLink::EditingChanged() {
  if (OnEditingChange) OnEditingChange(this);
}

void TFieldDataLink::LayoutChanged() { UpdateField(); }

void TFieldDataLink::RecordChanged(TField* field) {
  // A change to another field of the record is ignored; null means the whole record changed.
  if (field && field != field_) return;
  if (OnDataChange) OnDataChange(this);
  modified_ = false;
}

void TFieldDataLink::UpdateData() {
  if (!modified_) return;
  if (field_ && OnUpdateData) OnUpdateData(this);
  modified_ = false;
}

}  // namespace platform
