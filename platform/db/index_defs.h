// TIndexDefs: the descriptions of a table's indexes. A table component fills them from the
// engine's index definitions and resolves an IndexFieldNames text to an index through
// GetIndexForFields; table maintenance creates indexes from them.
//
// Field lists are names separated by ";" (blanks around a name are ignored), compared
// without regard to letter case.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class TComponent;

enum TIndexOption : uint8_t {
  ixPrimary = 1u << 0,
  ixUnique = 1u << 1,
  ixDescending = 1u << 2,
  ixCaseInsensitive = 1u << 3,
  ixExpression = 1u << 4,
  ixNonMaintained = 1u << 5,
};
using TIndexOptions = uint8_t;

// The names of a ";"-separated list, trimmed of blanks; empty names are dropped.
std::vector<std::string> SplitFieldNames(std::string_view list);

class TIndexDef {
 public:
  const std::string& Name() const noexcept { return name_; }
  const std::string& Fields() const noexcept { return fields_; }
  const std::string& DescFields() const noexcept { return descFields_; }
  const std::string& CaseInsFields() const noexcept { return caseInsFields_; }
  TIndexOptions Options() const noexcept { return options_; }

  void SetName(std::string name) { name_ = std::move(name); }
  void SetFields(std::string fields) { fields_ = std::move(fields); }
  void SetDescFields(std::string fields) { descFields_ = std::move(fields); }
  void SetCaseInsFields(std::string fields) { caseInsFields_ = std::move(fields); }
  void SetOptions(TIndexOptions options) noexcept { options_ = options; }

 private:
  std::string name_;
  std::string fields_;
  std::string descFields_;
  std::string caseInsFields_;
  TIndexOptions options_ = 0;
};

class TIndexDefs {
 public:
  // `owner` names the errors.
  explicit TIndexDefs(const TComponent* owner = nullptr) : owner_(owner) {}

  int Count() const noexcept { return static_cast<int>(items_.size()); }
  TIndexDef& Items(int index);
  const TIndexDef& Items(int index) const;
  TIndexDef& operator[](int index) { return Items(index); }

  TIndexDef& Add(std::string name, std::string fields, TIndexOptions options = 0);
  void Clear() noexcept { items_.clear(); }
  int IndexOf(std::string_view name) const;
  TIndexDef* FindDef(std::string_view name);
  // "Index '%s' not found" when missing.
  TIndexDef& Find(std::string_view name);

  // The index that serves `fields`: first one whose field list is exactly `fields`, else
  // the first whose list begins with them; expression indexes never serve, and the index
  // must be case-insensitive exactly when `caseInsensitive` is asked. Null when none.
  TIndexDef* GetIndexForFields(std::string_view fields, bool caseInsensitive);
  // The same; "No index for fields '%s'" when none.
  TIndexDef& FindIndexForFields(std::string_view fields);

 private:
  const TComponent* owner_;
  std::vector<std::unique_ptr<TIndexDef>> items_;
};

}  // namespace platform
