// TFieldDefs: the descriptions of the columns a dataset's cursor delivers, filled by the
// dataset when its cursor opens (or when FieldDefs are updated) and used to create and bind
// its field objects. A table component also fills them itself to create a table.
//
// FieldNo is the 1-based position of the definition, given when it is added. Names are
// unique without regard to letter case.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/field_type.h"

namespace platform {

class TComponent;
class TDataSet;
class TField;

class TFieldDef {
 public:
  const std::string& Name() const noexcept { return name_; }
  TFieldType DataType() const noexcept { return dataType_; }
  int Size() const noexcept { return size_; }
  bool Required() const noexcept { return required_; }
  int FieldNo() const noexcept { return fieldNo_; }
  int Precision() const noexcept { return precision_; }
  bool ReadOnly() const noexcept { return readOnly_; }

  void SetName(std::string name) { name_ = std::move(name); }
  void SetDataType(TFieldType type) noexcept { dataType_ = type; }
  void SetSize(int size) noexcept { size_ = size; }
  void SetRequired(bool required) noexcept { required_ = required; }
  void SetPrecision(int precision) noexcept { precision_ = precision; }
  void SetReadOnly(bool readOnly) noexcept { readOnly_ = readOnly; }

  // Creates the default field object for this definition in `dataSet`, owned by `owner`.
  TField* CreateField(TComponent* owner, TDataSet* dataSet) const;

 private:
  friend class TFieldDefs;
  std::string name_;
  TFieldType dataType_ = ftUnknown;
  int size_ = 0;
  bool required_ = false;
  bool readOnly_ = false;
  int fieldNo_ = 0;
  int precision_ = 0;
};

class TFieldDefs {
 public:
  // `dataSet` names the errors and answers Update.
  explicit TFieldDefs(TDataSet* dataSet = nullptr) : dataSet_(dataSet) {}

  int Count() const noexcept { return static_cast<int>(items_.size()); }
  TFieldDef& Items(int index);
  const TFieldDef& Items(int index) const;
  TFieldDef& operator[](int index) { return Items(index); }
  const TFieldDef& operator[](int index) const { return Items(index); }

  // "Duplicate field name '%s'" when the name is taken; "Field name missing" when empty.
  TFieldDef& Add(std::string name, TFieldType dataType, int size = 0, bool required = false);
  void Clear() noexcept { items_.clear(); }
  int IndexOf(std::string_view name) const;
  TFieldDef* FindDef(std::string_view name);
  // "Field '%s' not found" when missing.
  TFieldDef& Find(std::string_view name);
  // Asks the dataset to read its definitions again.
  void Update();

 private:
  TDataSet* dataSet_;
  std::vector<std::unique_ptr<TFieldDef>> items_;
};

}  // namespace platform
