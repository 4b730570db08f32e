/*
 * Keeps a dataset's field pointers in order and searches them: by position with a bounds error, by
 * name without regard to letter case, by definition number, or by pointer identity. Only the
 * dataset and fields change the list. Move reorders it and tells the dataset that its layout
 * changed.
 */
#include "platform/db/fields.h"

#include <algorithm>

#include "platform/db/data_set.h"
#include "platform/db/db_errors.h"
#include "platform/db/field.h"
#include "platform/db/names.h"

namespace platform {

TField* TFields::operator[](int index) const {
  if (index < 0 || index >= Count()) DatabaseErrorFmt(texts::kListIndexError, {index}, dataSet_);
  return fields_[static_cast<size_t>(index)];
}

TField* TFields::FindField(std::string_view name) const {
  for (TField* field : fields_)
    if (SameName(field->FieldName(), name)) return field;
  // With two fields of names differing only in case, the first in list order is found.
  return nullptr;
}

TField* TFields::FieldByName(std::string_view name) const {
  TField* field = FindField(name);
  if (!field) DatabaseErrorFmt(texts::kFieldNotFound, {name}, dataSet_);
  return field;
}

TField* TFields::FieldByNumber(int fieldNo) const {
  for (TField* field : fields_)
    if (field->FieldNo() == fieldNo) return field;
  return nullptr;
}

int TFields::IndexOf(const TField* field) const {
  auto it = std::find(fields_.begin(), fields_.end(), field);
  return it == fields_.end() ? -1 : static_cast<int>(it - fields_.begin());
}

void TFields::Add(TField* field) { fields_.push_back(field); }

// Removes every copy of the pointer; a pointer not in the list leaves it unchanged.
void TFields::Remove(TField* field) { fields_.erase(std::remove(fields_.begin(), fields_.end(), field), fields_.end()); }

void TFields::Move(TField* field, int index) {
  const int from = IndexOf(field);
  if (from < 0) return;
  // The target is clamped to the list: index 9 in a list of 3 moves the field to position 2, the
  // last.
  index = std::clamp(index, 0, Count() - 1);
  fields_.erase(fields_.begin() + from);
  fields_.insert(fields_.begin() + index, field);
  if (dataSet_) dataSet_->DataEvent(deLayoutChange);
}

}  // namespace platform
