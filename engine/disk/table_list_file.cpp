/*
 * Keeps a database's table list in memory and reads or writes it whole as fixed entries of
 * kEntrySize bytes: a name length byte, the name from byte 1, then the table ID, metadata,
 * most-updated and locks page numbers as little-endian i32 at 256, 260, 264 and 268. Add, Delete
 * and Rename change only memory until Write stores the whole list through the transacted file.
 * Names are matched with platform::SameIdentifier.
 */
#include "engine/disk/table_list_file.h"

#include <cstring>

#include "engine/common/exception.h"
#include "engine/common/little_endian.h"
#include "platform/text/case_mapping.h"

namespace korvel {

void TKRVTableListFile::CheckName(std::string_view name) {
  // Encode stores the length in one byte and the name must end before byte 256, so kMaxNameLength
  // must stay within 255.
  if (name.empty() || name.size() > kMaxNameLength) throw KRVError(40405, name);
}

std::vector<uint8_t> TKRVTableListFile::Encode(const std::vector<TKRVTableListEntry>& entries) {
  // Zero-filled, so name bytes past the length are always 0.
  std::vector<uint8_t> content(entries.size() * kEntrySize, 0);
  for (size_t i = 0; i < entries.size(); ++i) {
    uint8_t* e = &content[i * kEntrySize];
    const TKRVTableListEntry& entry = entries[i];
    e[0] = static_cast<uint8_t>(entry.Name.size());
    std::memcpy(e + 1, entry.Name.data(), entry.Name.size());
    StoreI32(e + 256, entry.TableID);
    StoreI32(e + 260, entry.MetadataPageNo);
    StoreI32(e + 264, entry.MostUpdatedPageNo);
    StoreI32(e + 268, entry.LocksPageNo);
  }
  return content;
}

std::vector<TKRVTableListEntry> TKRVTableListFile::Decode(const std::vector<uint8_t>& content) {
  if (content.size() % kEntrySize != 0) throw KRVError(20237);
  std::vector<TKRVTableListEntry> entries;
  for (size_t i = 0; i < content.size(); i += kEntrySize) {
    const uint8_t* e = &content[i];
    // Names cannot be empty, so a zero length byte marks content that is not an entry.
    if (e[0] == 0) throw KRVError(20237);
    TKRVTableListEntry entry;
    entry.Name.assign(reinterpret_cast<const char*>(e + 1), e[0]);
    entry.TableID = LoadI32(e + 256);
    entry.MetadataPageNo = LoadI32(e + 260);
    entry.MostUpdatedPageNo = LoadI32(e + 264);
    entry.LocksPageNo = LoadI32(e + 268);
    entries.push_back(std::move(entry));
  }
  return entries;
}

void TKRVTableListFile::Create(int32_t sessionID) {
  file_.Create(sessionID);
  entries_.clear();
}

void TKRVTableListFile::Open(int32_t firstPage, int32_t sessionID) {
  // Opening an open list is refused rather than silently replacing its entries.
  if (IsOpen()) throw KRVError(30393);
  file_.Open(firstPage);
  try {
    Load(sessionID);
  } catch (...) {
    // A list that fails to decode is closed, so no partial entries stay behind.
    Close();
    throw;
  }
}

void TKRVTableListFile::Close() {
  file_.Close();
  entries_.clear();
}

void TKRVTableListFile::Load(int32_t sessionID) { entries_ = Decode(file_.ReadAll(sessionID)); }

void TKRVTableListFile::Write(int32_t sessionID) {
  const std::vector<uint8_t> content = Encode(entries_);
  file_.WriteFile(sessionID, content.data(), 0, 0, static_cast<int32_t>(content.size()));
}

int TKRVTableListFile::IndexOf(std::string_view name) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (platform::SameIdentifier(entries_[i].Name, name)) return static_cast<int>(i);
  return -1;
}

void TKRVTableListFile::Add(const TKRVTableListEntry& entry) {
  CheckName(entry.Name);
  if (Exists(entry.Name)) throw KRVError(30395, entry.Name);
  entries_.push_back(entry);
}

const TKRVTableListEntry& TKRVTableListFile::Get(std::string_view name) const {
  const int i = IndexOf(name);
  if (i < 0) throw KRVError(30396, name);
  return entries_[static_cast<size_t>(i)];
}

void TKRVTableListFile::Delete(std::string_view name) {
  const int i = IndexOf(name);
  if (i < 0) throw KRVError(30405, name);
  // Later entries shift down, keeping their order.
  entries_.erase(entries_.begin() + i);
}

void TKRVTableListFile::Rename(std::string_view oldName, std::string_view newName) {
  const int i = IndexOf(oldName);
  if (i < 0) throw KRVError(30397, oldName);
  CheckName(newName);
  const int other = IndexOf(newName);
  // Renaming an entry to a name that matches its own entry is allowed; only a match with another
  // entry is refused.
  if (other >= 0 && other != i) throw KRVError(30395, newName);
  entries_[static_cast<size_t>(i)].Name = std::string(newName);
}

std::vector<std::string> TKRVTableListFile::Names() const {
  std::vector<std::string> names;
  names.reserve(entries_.size());
  for (const auto& e : entries_) names.push_back(e.Name);
  return names;
}

}  // namespace korvel
