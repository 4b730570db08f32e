// TFields: a dataset's field objects in their order (the select-list or table order for
// default fields, the order of creation for persistent ones). The list does not own them.
#pragma once

#include <string_view>
#include <vector>

namespace platform {

class TDataSet;
class TField;

class TFields {
 public:
  explicit TFields(TDataSet* dataSet) : dataSet_(dataSet) {}

  int Count() const noexcept { return static_cast<int>(fields_.size()); }
  // "List index out of bounds (%d)" outside 0 .. Count-1.
  TField* operator[](int index) const;
  TField* FindField(std::string_view name) const;
  // "Field '%s' not found", prefixed with the dataset's name.
  TField* FieldByName(std::string_view name) const;
  // The field bound to definition `fieldNo` (1-based); null when none.
  TField* FieldByNumber(int fieldNo) const;
  int IndexOf(const TField* field) const;

  auto begin() const { return fields_.begin(); }
  auto end() const { return fields_.end(); }

 private:
  friend class TDataSet;
  friend class TField;
  void Add(TField* field);
  void Remove(TField* field);
  void Move(TField* field, int index);

  TDataSet* dataSet_;
  std::vector<TField*> fields_;
};

}  // namespace platform
