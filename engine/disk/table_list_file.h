// TKRVTableListFile: the list of a database's tables, a transacted internal file of page
// type 6 holding 272-byte entries in creation order:
//   0 name: a length byte, then up to 255 characters (code page 1254), the rest zero
//   256 TableID i32, 260 MetadataPageNo i32, 264 MostUpdatedPageNo i32, 268 LocksPageNo i32
// The whole list is read when the database opens and written back whole after each change
// (in the session the caller commits or rolls back; after a rollback the caller reloads the
// list, so that no entry of an undone change stays behind in memory). Names are compared
// without regard to case through the fixed identifier fold (i and ı both fold to I).
//
// Failures: 30395 adding an existing name, 30396 / 30405 / 30397 looking up / deleting /
// renaming a missing one, 30393 opening a list that is open, 40405 for a name that is empty
// or longer than 255 bytes, 20237 for stored content that is not whole, valid entries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/disk/internal_transacted_file.h"
#include "engine/disk/page_types.h"

namespace korvel {

struct TKRVTableListEntry {
  std::string Name;
  int32_t TableID = 0;
  int32_t MetadataPageNo = -1;
  int32_t MostUpdatedPageNo = -1;
  int32_t LocksPageNo = -1;
};

class TKRVTableListFile {
 public:
  static constexpr int kEntrySize = 272;
  static constexpr size_t kMaxNameLength = 255;

  explicit TKRVTableListFile(TKRVDiskPageManager& pages) : file_(pages, ptTableList) {}

  // A new, empty list in the session.
  void Create(int32_t sessionID);
  void Open(int32_t firstPage, int32_t sessionID);
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }
  int32_t FirstPage() const { return file_.FirstPage(); }

  // Reads the list from the file again, replacing the one in memory.
  void Load(int32_t sessionID);
  void Write(int32_t sessionID);

  void Add(const TKRVTableListEntry& entry);
  const TKRVTableListEntry& Get(std::string_view name) const;
  bool Exists(std::string_view name) const { return IndexOf(name) >= 0; }
  void Delete(std::string_view name);
  void Rename(std::string_view oldName, std::string_view newName);
  std::vector<std::string> Names() const;
  const std::vector<TKRVTableListEntry>& Entries() const { return entries_; }

  // Empty or longer than 255 bytes: 40405.
  static void CheckName(std::string_view name);
  // The stored form of a list and back (20237 for stored content that is not whole entries).
  static std::vector<uint8_t> Encode(const std::vector<TKRVTableListEntry>& entries);
  static std::vector<TKRVTableListEntry> Decode(const std::vector<uint8_t>& content);

 private:
  int IndexOf(std::string_view name) const;

  TKRVInternalDBTransactedAccessFile file_;
  std::vector<TKRVTableListEntry> entries_;
};

}  // namespace korvel
