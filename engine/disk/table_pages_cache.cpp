/*
 * Keeps two maps that IsPageCurrent joins: per session, keyed by id + 2 in every lookup, the
 * tables in use with a stack naming the current one, and per page, the version each session
 * fetched it under. A use runs BeginTableUse, then NoteTableVersion, then PageFetched for the
 * pages it reads, then EndTableUse.
 */
#include "engine/disk/table_pages_cache.h"

#include <algorithm>

namespace korvel {

// Linear search of the session's tables. The pointer points into the Tables vector, so a later
// push_back in BeginTableUse may move the element.
TKRVDiskTablePagesCacheManager::TTableInfo* TKRVDiskTablePagesCacheManager::Find(int32_t sessionID, int32_t table) {
  auto it = sessions_.find(sessionID + 2);
  if (it == sessions_.end()) return nullptr;
  for (TTableInfo& t : it->second.Tables)
    if (t.Table == table) return &t;
  return nullptr;
}

const TKRVDiskTablePagesCacheManager::TTableInfo* TKRVDiskTablePagesCacheManager::Find(int32_t sessionID,
                                                                                       int32_t table) const {
  // The non-const overload only reads, so the const one reuses it.
  return const_cast<TKRVDiskTablePagesCacheManager*>(this)->Find(sessionID, table);
}

const TKRVDiskTablePagesCacheManager::TTableInfo* TKRVDiskTablePagesCacheManager::Current(int32_t sessionID) const {
  auto it = sessions_.find(sessionID + 2);
  if (it == sessions_.end() || it->second.Stack.empty()) return nullptr;
  return Find(sessionID, it->second.Stack.back());
}

void TKRVDiskTablePagesCacheManager::BeginTableUse(int32_t sessionID, int32_t table, int counter) {
  // operator[] creates the session on first use. Any counter other than 0 counts in slot 1.
  TSessionInfo& s = sessions_[sessionID + 2];
  TTableInfo* t = Find(sessionID, table);
  if (t == nullptr) {
    s.Tables.push_back(TTableInfo{table, {0, 0}, false, -1});
    t = &s.Tables.back();
  }
  ++t->UseCounters[counter == 0 ? 0 : 1];
  // The table is pushed on every call, so nested uses of one table stack up.
  s.Stack.push_back(table);
}

void TKRVDiskTablePagesCacheManager::EndTableUse(int32_t sessionID, int32_t table, int counter) {
  auto it = sessions_.find(sessionID + 2);
  TTableInfo* t = Find(sessionID, table);
  if (it == sessions_.end() || t == nullptr) return;
  int32_t& c = t->UseCounters[counter == 0 ? 0 : 1];
  if (c > 0) --c;
  auto& stack = it->second.Stack;
  // Only the last occurrence is removed: with stack [100, 200, 100], ending 100 leaves [100, 200].
  // std::next(last).base() turns the reverse iterator into a forward one at the same element.
  auto last = std::find(stack.rbegin(), stack.rend(), table);
  if (last != stack.rend()) stack.erase(std::next(last).base());
  if (t->UseCounters[0] == 0 && t->UseCounters[1] == 0) {
    // The table's entry stays, but the next use must note its version again.
    t->VersionKnown = false;
    t->Version = -1;
  }
}

void TKRVDiskTablePagesCacheManager::NoteTableVersion(int32_t sessionID, int32_t table, int32_t version) {
  TTableInfo* t = Find(sessionID, table);
  // Only the first reading of a use counts, and a table with no use begun is ignored.
  if (t == nullptr || t->VersionKnown) return;
  t->VersionKnown = true;
  t->Version = version;
}

int32_t TKRVDiskTablePagesCacheManager::TableVersion(int32_t sessionID, int32_t table) const {
  const TTableInfo* t = Find(sessionID, table);
  return t != nullptr && t->VersionKnown ? t->Version : -1;
}

bool TKRVDiskTablePagesCacheManager::IsPageCurrent(int32_t sessionID, int32_t pageNo) const {
  const TTableInfo* t = Current(sessionID);
  if (t == nullptr || !t->VersionKnown) return false;
  auto page = notes_.find(pageNo);
  if (page == notes_.end()) return false;
  auto note = page->second.find(sessionID);
  return note != page->second.end() && note->second.Set && note->second.Version == t->Version;
}

void TKRVDiskTablePagesCacheManager::PageFetched(int32_t sessionID, int32_t pageNo) {
  const TTableInfo* t = Current(sessionID);
  // With no version known, the session's old note is erased, so it cannot match once a version is
  // noted later.
  if (t == nullptr || !t->VersionKnown) {
    auto page = notes_.find(pageNo);
    if (page != notes_.end()) page->second.erase(sessionID);
    return;
  }
  notes_[pageNo][sessionID] = TNote{t->Version, true};
}

void TKRVDiskTablePagesCacheManager::ForgetPage(int32_t pageNo) { notes_.erase(pageNo); }

void TKRVDiskTablePagesCacheManager::Clear() {
  sessions_.clear();
  notes_.clear();
}

}  // namespace korvel
