/*
 * Holds a dataset's column definitions and turns each one into a field object. Add refuses a name
 * that is empty or that repeats an existing name in any letter case, and gives the new definition
 * the next 1-based FieldNo. Lookups compare names the same way. CreateField copies a definition's
 * name, size, flags and number into a new field of the type's default class, then binds that field
 * to the dataset.
 */
#include "platform/db/field_defs.h"

#include "platform/db/data_set.h"
#include "platform/db/db_errors.h"
#include "platform/db/field_classes.h"
#include "platform/db/names.h"

namespace platform {

TField* TFieldDef::CreateField(TComponent* owner, TDataSet* dataSet) const {
  TField* field = CreateFieldOfType(owner, dataType_, name_);
  try {
    field->SetFieldName(name_);
    field->SetSize(size_);
    field->SetRequired(required_);
    field->SetReadOnly(readOnly_);
    field->SetFieldNoFromDef(fieldNo_);
    field->SetDataSet(dataSet);
  } catch (...) {
    delete field;
    throw;
  }
  return field;
}

TFieldDef& TFieldDefs::Items(int index) {
  if (index < 0 || index >= Count()) DatabaseErrorFmt(texts::kListIndexError, {index}, dataSet_);
  return *items_[static_cast<size_t>(index)];
}

// Reuses the checked non-const overload, so both overloads raise the same index error.
const TFieldDef& TFieldDefs::Items(int index) const { return const_cast<TFieldDefs*>(this)->Items(index); }

TFieldDef& TFieldDefs::Add(std::string name, TFieldType dataType, int size, bool required) {
  if (name.empty()) DatabaseError(texts::kFieldNameMissing, dataSet_);
  if (IndexOf(name) >= 0) DatabaseErrorFmt(texts::kDuplicateFieldName, {name}, dataSet_);
  auto def = std::make_unique<TFieldDef>();
  def->name_ = std::move(name);
  def->dataType_ = dataType;
  def->size_ = size;
  def->required_ = required;
  // The count is taken before the push, so the third definition added gets FieldNo 3.
  def->fieldNo_ = Count() + 1;
  items_.push_back(std::move(def));
  return *items_.back();
}

int TFieldDefs::IndexOf(std::string_view name) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (SameName(items_[i]->name_, name)) return static_cast<int>(i);
  return -1;
}

TFieldDef* TFieldDefs::FindDef(std::string_view name) {
  const int i = IndexOf(name);
  return i < 0 ? nullptr : items_[static_cast<size_t>(i)].get();
}

TFieldDef& TFieldDefs::Find(std::string_view name) {
  TFieldDef* def = FindDef(name);
  if (!def) DatabaseErrorFmt(texts::kFieldNotFound, {name}, dataSet_);
  return *def;
}

void TFieldDefs::Update() {
  // Without a dataset there is nothing to reread the definitions from, so the call does nothing.
  if (dataSet_) dataSet_->InitFieldDefs();
}

}  // namespace platform
