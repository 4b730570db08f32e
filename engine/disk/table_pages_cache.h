// TKRVDiskTablePagesCacheManager: tells, in multi-user use, whether a cached page is known to
// be current for a session without asking the disk.
//
// For each session (kept under its id + 2, so the system session -2 has an entry) it keeps
// the tables the session is working in, as a stack whose last entry is the current table,
// and for each table two use counters and the table's version (the record manager's change
// counter read from the table's most-updated file) once the session has read it. When both
// counters of a table return to zero the version is forgotten (-1). Every cached page keeps,
// per session, the version of the current table it was fetched under: the page is current
// for the session while that note equals the known version of the session's current table.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace korvel {

class TKRVDiskTablePagesCacheManager {
 public:
  // The session begins (ends) using a table; `counter` is 0 or 1.
  void BeginTableUse(int32_t sessionID, int32_t table, int counter);
  void EndTableUse(int32_t sessionID, int32_t table, int counter);
  // The version the session read from the table's most-updated file; kept from the first
  // reading of a use until the use ends.
  void NoteTableVersion(int32_t sessionID, int32_t table, int32_t version);
  // -1 when unknown.
  int32_t TableVersion(int32_t sessionID, int32_t table) const;

  bool IsPageCurrent(int32_t sessionID, int32_t pageNo) const;
  void PageFetched(int32_t sessionID, int32_t pageNo);
  // Forgets every note of a page (it was read again, or left the cache).
  void ForgetPage(int32_t pageNo);
  void Clear();

 private:
  struct TTableInfo {
    int32_t Table = 0;
    int32_t UseCounters[2] = {0, 0};
    bool VersionKnown = false;
    int32_t Version = -1;
  };
  struct TSessionInfo {
    std::vector<int32_t> Stack;
    std::vector<TTableInfo> Tables;
  };
  struct TNote {
    int32_t Version = -1;
    bool Set = false;
  };

  TTableInfo* Find(int32_t sessionID, int32_t table);
  const TTableInfo* Find(int32_t sessionID, int32_t table) const;
  const TTableInfo* Current(int32_t sessionID) const;

  std::unordered_map<int32_t, TSessionInfo> sessions_;
  std::unordered_map<int32_t, std::unordered_map<int32_t, TNote>> notes_;
};

}  // namespace korvel
