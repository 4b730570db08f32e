/*
 * Keeps a table's index descriptions as owned TIndexDef objects in the order they were added, and
 * looks them up by index name or by the fields an index covers. SplitFieldNames parses both the
 * requested field list and each index's own list, and every name comparison goes through SameName,
 * so letter case never matters. The lookups that must succeed raise a database error tagged with
 * owner_, while IndexOf, FindDef and GetIndexForFields answer -1 or null instead.
 */
#include "platform/db/index_defs.h"

#include "platform/db/db_errors.h"
#include "platform/db/names.h"

namespace platform {

std::vector<std::string> SplitFieldNames(std::string_view list) {
  std::vector<std::string> names;
  size_t start = 0;
  // `<=` lets the segment after the last ";" be read too, so "A; ;B;" yields segments "A", " ",
  // "B" and "", which are kept as {"A","B"}; an empty list yields one empty segment and so no
  // names.
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string_view::npos) end = list.size();
    std::string_view name = list.substr(start, end - start);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (!name.empty()) names.emplace_back(name);
    start = end + 1;
  }
  return names;
}

TIndexDef& TIndexDefs::Items(int index) {
  // An out-of-range index raises kListIndexError with the index and owner_.
  if (index < 0 || index >= Count()) DatabaseErrorFmt(texts::kListIndexError, {index}, owner_);
  return *items_[static_cast<size_t>(index)];
}

// Shares the bounds check of the non-const overload, which changes nothing.
const TIndexDef& TIndexDefs::Items(int index) const { return const_cast<TIndexDefs*>(this)->Items(index); }

// Duplicate names are not rejected; IndexOf returns the first match, so a later definition with
// the same name cannot be reached by name.
TIndexDef& TIndexDefs::Add(std::string name, std::string fields, TIndexOptions options) {
  auto def = std::make_unique<TIndexDef>();
  def->SetName(std::move(name));
  def->SetFields(std::move(fields));
  def->SetOptions(options);
  items_.push_back(std::move(def));
  return *items_.back();
}

int TIndexDefs::IndexOf(std::string_view name) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (SameName(items_[i]->Name(), name)) return static_cast<int>(i);
  return -1;
}

TIndexDef* TIndexDefs::FindDef(std::string_view name) {
  const int i = IndexOf(name);
  return i < 0 ? nullptr : items_[static_cast<size_t>(i)].get();
}

TIndexDef& TIndexDefs::Find(std::string_view name) {
  TIndexDef* def = FindDef(name);
  if (!def) DatabaseErrorFmt(texts::kIndexNotFound, {name}, owner_);
  return *def;
}

// Field names match without regard to case, so "sira" finds an index on "Sira".
TIndexDef* TIndexDefs::GetIndexForFields(std::string_view fields, bool caseInsensitive) {
  const std::vector<std::string> wanted = SplitFieldNames(fields);
  // An empty or all-blank request is served by no index.
  if (wanted.empty()) return nullptr;
  // How many leading fields of the index are the wanted ones: 0 when it does not serve.
  auto served = [&](const TIndexDef& def) -> size_t {
    // Expression indexes never serve, and an index's case-insensitive flag must equal the one
    // asked for.
    if ((def.Options() & ixExpression) || ((def.Options() & ixCaseInsensitive) != 0) != caseInsensitive) return 0;
    const std::vector<std::string> have = SplitFieldNames(def.Fields());
    if (have.size() < wanted.size()) return 0;
    for (size_t i = 0; i < wanted.size(); ++i)
      if (!SameName(have[i], wanted[i])) return 0;
    return have.size();
  };
  // served returns the index's own field count, so this pass picks an index whose list is exactly
  // the wanted one. For "SINIF;DERS", an index on "SINIF;DERS;KONU" scores 3 and is skipped here,
  // while one on "SINIF;DERS" scores 2 and wins even if it was added later.
  for (auto& def : items_)
    if (served(*def) == wanted.size()) return def.get();
  for (auto& def : items_)
    if (served(*def) > 0) return def.get();
  return nullptr;
}

TIndexDef& TIndexDefs::FindIndexForFields(std::string_view fields) {
  TIndexDef* def = GetIndexForFields(fields, false);
  // A case-insensitive index is taken only when no case-sensitive one serves.
  if (!def) def = GetIndexForFields(fields, true);
  if (!def) DatabaseErrorFmt(texts::kNoIndexForFields, {fields}, owner_);
  return *def;
}

}  // namespace platform
