/*
 * Keeps the system directory's entries in memory and moves them whole to and from its transacted
 * file as 5-byte records, a kind byte followed by a little-endian first page.
 */
#include "engine/disk/system_directory.h"

#include "engine/common/exception.h"
#include "engine/common/little_endian.h"

namespace korvel {

void TKRVSystemDirectory::Create(int32_t sessionID) {
  file_.Create(sessionID);
  // Open always looks at page 2, so a directory created anywhere else could never be found again.
  if (file_.FirstPage() != kSystemDirectoryPageNo) throw KRVError(30392, file_.FirstPage(), kSystemDirectoryPageNo);
  entries_.clear();
}

void TKRVSystemDirectory::Open(int32_t sessionID) {
  file_.Open(kSystemDirectoryPageNo);
  try {
    const std::vector<uint8_t> content = file_.ReadAll(sessionID);
    if (content.size() % kEntrySize != 0) throw KRVError(20237);
    entries_.clear();
    for (size_t i = 0; i < content.size(); i += kEntrySize) entries_.push_back({content[i], LoadI32(&content[i + 1])});
  } catch (...) {
    Close();
    throw;
  }
}

void TKRVSystemDirectory::Close() {
  file_.Close();
  entries_.clear();
}

int32_t TKRVSystemDirectory::Find(uint8_t kind) const {
  // With duplicate kinds the earliest entry wins.
  for (const TEntry& e : entries_)
    if (e.Kind == kind) return e.FirstPage;
  return -1;
}

void TKRVSystemDirectory::Write(int32_t sessionID) {
  std::vector<uint8_t> content(entries_.size() * kEntrySize);
  for (size_t i = 0; i < entries_.size(); ++i) {
    content[i * kEntrySize] = entries_[i].Kind;
    StoreI32(&content[i * kEntrySize + 1], entries_[i].FirstPage);
  }
  file_.WriteFile(sessionID, content.data(), 0, 0, static_cast<int32_t>(content.size()));
}

}  // namespace korvel
