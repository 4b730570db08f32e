// TKRVSystemDirectory: the directory of a database's system files, a transacted internal
// file of page type 4 that always starts at page 2. Its content is packed 5-byte entries:
// kind u8, first page i32. Kind 1 is the table list, kind 2 the active sessions file.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/disk/internal_transacted_file.h"
#include "engine/disk/page_types.h"

namespace korvel {

class TKRVSystemDirectory {
 public:
  static constexpr int32_t kSystemDirectoryPageNo = 2;
  static constexpr uint8_t kTableListKind = 1;
  static constexpr uint8_t kActiveSessionsKind = 2;
  static constexpr int kEntrySize = 5;

  struct TEntry {
    uint8_t Kind = 0;
    int32_t FirstPage = -1;
  };

  explicit TKRVSystemDirectory(TKRVDiskPageManager& pages) : file_(pages, ptFileSystemDirectory) {}

  // A new, empty directory in the session; 30392 when its first page is not page 2.
  void Create(int32_t sessionID);
  // Reads every entry of the directory at page 2 (20237 for content that is not whole
  // entries).
  void Open(int32_t sessionID);
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }

  // The first page of the first entry of that kind, or -1.
  int32_t Find(uint8_t kind) const;
  void Add(uint8_t kind, int32_t firstPage) { entries_.push_back({kind, firstPage}); }
  // Writes every entry back in the session.
  void Write(int32_t sessionID);
  const std::vector<TEntry>& Entries() const { return entries_; }

 private:
  TKRVInternalDBTransactedAccessFile file_;
  std::vector<TEntry> entries_;
};

}  // namespace korvel
