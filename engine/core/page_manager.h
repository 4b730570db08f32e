// TKRVPageManager: hands out fixed-size pages by number, keeps a shared cache of clean
// pages with least-recently-used eviction, and keeps each session's changed, added and
// removed pages apart until the session applies (commits) or discards (rolls back) them.
// Concrete managers number, read and write pages: the disk manager in the database file,
// the memory and temporary managers in memory.
//
// Discipline for callers: every page obtained with GetPage or AddPage is held through the
// returned TKRVPinnedPage, which releases it exactly once; a caller that changes a page
// sets Dirty before releasing it. At the end of a unit of work the owner calls
// ApplyChanges(SessionID) or DiscardChanges(SessionID).
//
// Session ids are 32-bit; -1 is never valid (20186), -2 is the system session.
//
// Failure rules: every check of GetPage, AddPage, ApplyChanges and DiscardChanges comes
// before any change, so a refused call changes nothing. A page whose read or type check
// fails never stays in the cache. A committed page replaces an older copy of the same
// number in the cache; when that copy is pinned it is read again before its next use.
//
// The manager takes no lock of its own around these calls: it is used by one thread at a
// time under the database lock of its owner. Lock() is there for concrete managers that
// must serialise file access.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/common/stream.h"
#include "engine/core/page.h"
#include "engine/core/sorted_page_list.h"
#include "platform/os/recursive_lock.h"

namespace korvel {

inline constexpr int32_t kInvalidSessionID = -1;
inline constexpr int32_t kSystemSessionID = -2;

// The memory that sizes page caches and the in-memory share of temporary tables: the
// memory manager's limit when one is set and smaller than the free physical memory,
// otherwise the free physical memory. Bytes.
int64_t AvailableMemory();

class TKRVPageManager {
 public:
  // Per-session change set.
  struct TSessionEntry {
    int32_t SessionID = 0;
    TKRVSortedPageList DirtyPages;
    std::vector<int32_t> AddedPages;
    std::vector<int32_t> RemovedPages;
    // Pages of the shared cache that this session holds pinned.
    int32_t CachePins = 0;
  };

  TKRVPageManager();
  TKRVPageManager(const TKRVPageManager&) = delete;
  TKRVPageManager& operator=(const TKRVPageManager&) = delete;
  // Frees every page object, changed ones included; owners call CheckCanFree first.
  virtual ~TKRVPageManager();

  // --- virtual operations ---
  virtual int32_t GetUsedPageCount();
  // Whether a cached page is known to match storage for the session (re-validated when
  // not and the caller asks to recheck).
  virtual bool IsPageCurrent(int32_t sessionID, TKRVPage& page);
  // Called after a page was read or re-validated for a session.
  virtual void PageFetched(int32_t sessionID, TKRVPage& page);
  virtual void LoadFromStream(TKRVStream& stream);
  virtual void SaveToStream(TKRVStream& stream);
  // Gives the page a new number and a buffer (PageNo stays -1 when none is available).
  virtual void AllocatePage(TKRVPage& page) = 0;
  // Returns a page number to free space.
  virtual void FreePage(int32_t pageNo) = 0;
  // Fills Buffer from storage. A failure must be raised, never reported silently.
  virtual void ReadPage(TKRVPage& page) = 0;
  // Writes Buffer to storage.
  virtual void WritePage(TKRVPage& page) = 0;
  // Records that the session no longer needs the page; it is freed at commit.
  virtual void RemovePage(int32_t sessionID, int32_t pageNo);
  // The page pinned for the session. ExpectedType (checked when the manager has a page
  // header) is a page type or kAnyPageType. 20186 for session -1, 20064 for a negative
  // page number, 20090 when another session holds it pinned, 20153 for a wrong type.
  virtual TKRVPinnedPage GetPage(int32_t sessionID, int32_t pageNo, bool recheck = false,
                                 uint8_t expectedType = kAnyPageType);
  // Commits the session's changes. 20152 while the session pins a cached page, 20085 for a
  // page that is not dirty, 20086 for a pinned one, 20090 when a page to free is pinned by
  // another session.
  virtual void ApplyChanges(int32_t sessionID);

  // --- non-virtual operations ---
  // A new page, pinned, dirty, owned by the session's change set. 20064 when no number
  // could be allocated.
  TKRVPinnedPage AddPage(int32_t sessionID, uint16_t pageType);
  // Gives back one pin; callers use TKRVPinnedPage instead.
  void ReleasePage(TKRVPage* page) noexcept;
  // Forgets the session's changes. 20087 for a page that is not dirty, 20088 for a pinned one.
  void DiscardChanges(int32_t sessionID);
  // 20097 "Cannot free not commited pages" while any session has changed pages.
  void CheckCanFree() const;
  // 20152 while any page of the shared cache is pinned.
  void CheckNoCachedPins() const;
  // Frees every page object of the shared cache (after CheckNoCachedPins): for managers
  // that replace their storage, and for owners whose storage another process changed.
  void DropCachedPages();
  // Whether the session has changed, added or removed pages to commit.
  bool HasChanges(int32_t sessionID) const;
  // The checks ApplyChanges makes before it changes anything (20152, 20085, 20086, 20090),
  // for managers that must prepare storage before the base commit begins.
  void CheckCanApply(int32_t sessionID) const;

  // --- state ---
  platform::RecursiveLock& Lock() { return lock_; }
  int32_t MaxCachedPages() const { return maxCachedPages_; }
  void SetMaxCachedPages(int32_t n) { maxCachedPages_ = n < 0 ? 0 : n; }
  // min(available memory / 65536, 65536).
  static int32_t CachedPagesFor(int64_t availableMemory);
  const TKRVSortedPageList& Cache() const { return cache_; }
  uint16_t PageSize() const { return pageSize_; }
  uint16_t PageHeaderSize() const { return pageHeaderSize_; }
  uint16_t PageDataSize() const { return pageDataSize_; }
  int32_t UsedPageCount() const { return usedPageCount_; }
  bool VerifyCachedPages() const { return verifyCachedPages_; }
  // The session's change set, or nullptr when the session never used the manager.
  const TSessionEntry* FindSession(int32_t sessionID) const;

 protected:
  void SetPageSizes(uint16_t pageSize, uint16_t pageHeaderSize) {
    pageSize_ = pageSize;
    pageHeaderSize_ = pageHeaderSize;
    pageDataSize_ = static_cast<uint16_t>(pageSize - pageHeaderSize);
  }
  void SetVerifyCachedPages(bool v) { verifyCachedPages_ = v; }

  int32_t usedPageCount_ = 0;

 private:
  TSessionEntry& SessionFor(int32_t sessionID);
  TSessionEntry* SessionIfAny(int32_t sessionID);
  // Reads a page that is in the cache again; on failure it leaves the cache and is freed.
  void Reread(int32_t sessionID, TKRVPage* page);
  // Frees an unpinned page of the shared cache.
  void DropFromCache(TKRVPage* page) noexcept;
  void FreePageObject(TKRVPage* page) noexcept;
  void CacheCommitted(TKRVPage* page);

  platform::RecursiveLock lock_;
  int32_t maxCachedPages_ = 0;
  TKRVSortedPageList cache_;
  std::unordered_map<int32_t, std::unique_ptr<TSessionEntry>> sessions_;
  TSessionEntry* lastSession_ = nullptr;
  uint16_t pageSize_ = 0;
  uint16_t pageHeaderSize_ = 0;
  uint16_t pageDataSize_ = 0;
  bool verifyCachedPages_ = false;
};

}  // namespace korvel
