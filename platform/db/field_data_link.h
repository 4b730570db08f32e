// TFieldDataLink: the link of a control that shows and edits one field of the current
// record (the data-aware rich edit, an edit box).
//
// The control is told through four callbacks: OnDataChange when the value it shows must be
// reloaded (record moved, dataset rebuilt, this field changed, Reset), OnEditingChange when
// the dataset enters or leaves edit mode, OnUpdateData when its pending value must be
// written into the field, OnActiveChange when the dataset opens or closes.
//
// A control calls Edit before it accepts input (false: refuse the input), and Modified
// when the user changed its value. UpdateData runs OnUpdateData only when Modified, so a
// field the user did not touch is never rewritten; reloading the value clears Modified.
#pragma once

#include <string>

#include "platform/db/data_link.h"

namespace platform {

class TFieldDataLink : public TDataLink {
 public:
  const std::string& FieldName() const noexcept { return fieldName_; }
  void SetFieldName(std::string name);
  TField* Field() const noexcept { return field_; }

  // Not read-only, and the field (when there is one) can be modified.
  bool CanModify() const;
  // Puts the dataset into edit mode when it can; true when it is now editing.
  bool Edit();
  void Modified() noexcept { modified_ = true; }
  bool IsModified() const noexcept { return modified_; }
  // Drops the control's pending value: reloads it from the field.
  void Reset() { RecordChanged(nullptr); }

  TNotifyEvent OnDataChange;
  TNotifyEvent OnEditingChange;
  TNotifyEvent OnUpdateData;
  TNotifyEvent OnActiveChange;

 protected:
  void ActiveChanged() override;
  void EditingChanged() override;
  void LayoutChanged() override;
  void RecordChanged(TField* field) override;
  void UpdateData() override;

 private:
  void UpdateField();
  void SetField(TField* field);

  std::string fieldName_;
  TField* field_ = nullptr;
  bool modified_ = false;
};

}  // namespace platform
