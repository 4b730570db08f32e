#include "engine/core/page_manager.h"

#include <algorithm>
#include <cassert>

#include "engine/common/exception.h"
#include "engine/common/little_endian.h"
#include "engine/common/memory_manager.h"
#include "platform/os/free_memory.h"
#include "platform/os/random.h"

namespace korvel {

namespace {

// Page stamps of new pages are drawn from 0 .. 1073741822.
constexpr int64_t kPageStampRange = 1073741823;
constexpr int64_t kBytesPerCachedPage = 65536;
constexpr int32_t kMaxCachedPagesCap = 65536;

}  // namespace

int64_t AvailableMemory() {
  const int64_t free = platform::FreePhysicalMemory();
  const int64_t limit = TKRVMemoryManager::Instance().Limit();
  return limit > 0 ? std::min(limit, free) : free;
}

int32_t TKRVPageManager::CachedPagesFor(int64_t availableMemory) {
  if (availableMemory <= 0) return 0;
  return static_cast<int32_t>(std::min<int64_t>(availableMemory / kBytesPerCachedPage, kMaxCachedPagesCap));
}

TKRVPageManager::TKRVPageManager() : maxCachedPages_(CachedPagesFor(AvailableMemory())) {}

namespace {

// Unlinks every page of a list, then frees them.
void FreeAllPages(TKRVSortedPageList& list) noexcept {
  std::vector<TKRVPage*> pages;
  pages.reserve(static_cast<size_t>(list.Count()));
  list.ForEach([&](TKRVPage* p) { pages.push_back(p); });
  list.Clear();
  for (TKRVPage* p : pages) delete p;
}

}  // namespace

TKRVPageManager::~TKRVPageManager() {
  FreeAllPages(cache_);
  for (auto& [id, entry] : sessions_) FreeAllPages(entry->DirtyPages);
}

int32_t TKRVPageManager::GetUsedPageCount() { return usedPageCount_; }
bool TKRVPageManager::IsPageCurrent(int32_t, TKRVPage&) { return false; }
void TKRVPageManager::PageFetched(int32_t, TKRVPage&) {}
void TKRVPageManager::LoadFromStream(TKRVStream&) {}
void TKRVPageManager::SaveToStream(TKRVStream&) {}

void TKRVPageManager::RemovePage(int32_t sessionID, int32_t pageNo) {
  if (sessionID == kInvalidSessionID) throw KRVError(20186);
  SessionFor(sessionID).RemovedPages.push_back(pageNo);
}

TKRVPageManager::TSessionEntry* TKRVPageManager::SessionIfAny(int32_t sessionID) {
  if (lastSession_ != nullptr && lastSession_->SessionID == sessionID) return lastSession_;
  auto it = sessions_.find(sessionID);
  if (it == sessions_.end()) return nullptr;
  lastSession_ = it->second.get();
  return lastSession_;
}

const TKRVPageManager::TSessionEntry* TKRVPageManager::FindSession(int32_t sessionID) const {
  auto it = sessions_.find(sessionID);
  return it == sessions_.end() ? nullptr : it->second.get();
}

TKRVPageManager::TSessionEntry& TKRVPageManager::SessionFor(int32_t sessionID) {
  if (TSessionEntry* e = SessionIfAny(sessionID)) return *e;
  auto entry = std::make_unique<TSessionEntry>();
  entry->SessionID = sessionID;
  lastSession_ = entry.get();
  sessions_.emplace(sessionID, std::move(entry));
  return *lastSession_;
}

void TKRVPageManager::FreePageObject(TKRVPage* page) noexcept { delete page; }

void TKRVPageManager::DropFromCache(TKRVPage* page) noexcept {
  assert(page->HoldingList == &cache_ && page->UseCount == 0);
  cache_.Remove(page);
  FreePageObject(page);
}

void TKRVPageManager::Reread(int32_t sessionID, TKRVPage* page) {
  try {
    page->Prepared = false;
    ReadPage(*page);
    PageFetched(sessionID, *page);
  } catch (...) {
    DropFromCache(page);
    throw;
  }
}

TKRVPinnedPage TKRVPageManager::GetPage(int32_t sessionID, int32_t pageNo, bool recheck, uint8_t expectedType) {
  if (sessionID == kInvalidSessionID) throw KRVError(20186);
  if (pageNo < 0) throw KRVError(20064);
  TSessionEntry& session = SessionFor(sessionID);

  TKRVPage* page = session.DirtyPages.Find(pageNo);
  if (page == nullptr) {
    page = cache_.Find(pageNo);
    if (page != nullptr) {
      // Refuse before re-validating, so that a refused call changes nothing.
      if (page->UseCount > 0 && page->SessionID != sessionID) throw KRVError(20090);
      // A stale copy leaves the cache with its last pin, so an unpinned one is current.
      assert(page->UseCount > 0 || !page->stale_);
      if (page->UseCount == 0 && recheck && !IsPageCurrent(sessionID, *page)) {
        if (verifyCachedPages_)
          Reread(sessionID, page);
        else
          PageFetched(sessionID, *page);
      }
    } else {
      auto fresh = std::make_unique<TKRVPage>(this);
      fresh->PageNo = pageNo;
      fresh->SessionID = sessionID;
      cache_.Insert(fresh.get());
      page = fresh.release();
      try {
        ReadPage(*page);
        if (pageHeaderSize_ >= kPageHeaderInitialSize && expectedType != kAnyPageType) {
          const uint16_t found = page->PageType();
          if (found != expectedType) throw KRVError(20153, static_cast<int>(expectedType), static_cast<int>(found));
        }
        PageFetched(sessionID, *page);
      } catch (...) {
        // A page that could not be read never stays in the cache as if it were valid.
        DropFromCache(page);
        throw;
      }
    }
    if (page->UseCount == 0) {
      // A pinned page may come back changed: its session's change set makes room for it
      // now, so that releasing it never allocates. A pinned page stands outside the use
      // order, so that eviction passes it by.
      session.DirtyPages.Reserve(session.DirtyPages.Count() + session.CachePins + 1);
      cache_.Hold(page);
      ++session.CachePins;
    }
  } else {
    // A session's changed pages are seen by that session alone.
    assert(page->SessionID == sessionID);
  }
  page->SessionID = sessionID;
  ++page->UseCount;
  assert(page->HoldingList == &cache_ || page->HoldingList == &session.DirtyPages);
  assert(session.CachePins >= 0);
  return TKRVPinnedPage(page);
}

TKRVPinnedPage TKRVPageManager::AddPage(int32_t sessionID, uint16_t pageType) {
  if (sessionID == kInvalidSessionID) throw KRVError(20186);
  TSessionEntry& session = SessionFor(sessionID);
  auto page = std::make_unique<TKRVPage>(this);
  AllocatePage(*page);
  if (page->PageNo < 0) throw KRVError(20064);
  TKRVPage* cached = cache_.Find(page->PageNo);
  if ((cached != nullptr && cached->UseCount > 0) || session.DirtyPages.Find(page->PageNo) != nullptr) {
    // The number is still in use by a page object: give it back and refuse.
    FreePage(page->PageNo);
    throw KRVError(20090);
  }
  if (page->Buffer == nullptr) page->AllocateBuffer();
  page->UseCount = 1;
  page->SessionID = sessionID;
  page->Dirty = true;
  page->Prepared = false;
  if (pageHeaderSize_ >= kPageHeaderInitialSize) {
    StoreU16(page->Buffer + kPageHeaderTypeOffset, pageType);
    StoreI32(page->Buffer + kPageHeaderStampOffset, static_cast<int32_t>(platform::RandomBelow(kPageStampRange)));
  }
  if (cached != nullptr) DropFromCache(cached);
  session.AddedPages.push_back(page->PageNo);
  session.DirtyPages.Insert(page.get());
  return TKRVPinnedPage(page.release());
}

void TKRVPageManager::ReleasePage(TKRVPage* page) noexcept {
  assert(page != nullptr && page->UseCount > 0);
  --page->UseCount;
  if (page->UseCount == 0) {
    page->Prepared = false;
    if (page->HoldingList == &cache_) {
      // The session that pinned the page has its entry (GetPage made it), with room in its
      // change set for this page.
      TSessionEntry* session = SessionIfAny(page->SessionID);
      assert(session != nullptr && session->CachePins > 0);
      --session->CachePins;
      if (page->Dirty) {
        // A changed page leaves the shared cache for its session's change set.
        cache_.Remove(page);
        session->DirtyPages.InsertReserved(page);
      } else if (page->stale_) {
        // A newer copy was committed while this one was pinned.
        DropFromCache(page);
        return;
      } else {
        cache_.Unhold(page);
      }
    }
  }
  // At most one page goes per release: the least recently used one that is not pinned, so
  // the cache stays within its bound plus the pages pinned at the moment.
  if (page->HoldingList == &cache_ && cache_.Count() > maxCachedPages_) {
    if (TKRVPage* lru = cache_.FindLeastRecentlyUsed()) DropFromCache(lru);
  }
}

void TKRVPageManager::CacheCommitted(TKRVPage* page) {
  TKRVPage* older = cache_.Find(page->PageNo);
  if (older != nullptr) {
    if (older->UseCount == 0) {
      DropFromCache(older);
    } else {
      // Another session holds the old copy: it is read again once released.
      older->stale_ = true;
      FreePageObject(page);
      return;
    }
  }
  if (cache_.Count() < maxCachedPages_)
    cache_.Insert(page);
  else
    FreePageObject(page);
}

bool TKRVPageManager::HasChanges(int32_t sessionID) const {
  const TSessionEntry* session = FindSession(sessionID);
  return session != nullptr &&
         (session->DirtyPages.Count() > 0 || !session->AddedPages.empty() || !session->RemovedPages.empty());
}

void TKRVPageManager::CheckCanApply(int32_t sessionID) const {
  const TSessionEntry* session = FindSession(sessionID);
  if (session == nullptr) return;
  if (session->CachePins > 0) throw KRVError(20152);
  session->DirtyPages.ForEach([](TKRVPage* p) {
    if (!p->Dirty) throw KRVError(20085);
    if (p->UseCount > 0) throw KRVError(20086);
  });
  for (int32_t pageNo : session->RemovedPages) {
    TKRVPage* cached = cache_.Find(pageNo);
    if (cached != nullptr && cached->UseCount > 0) throw KRVError(20090);
  }
}

void TKRVPageManager::ApplyChanges(int32_t sessionID) {
  TSessionEntry* session = SessionIfAny(sessionID);
  if (session == nullptr) return;
  // Every check comes first, so that a refused commit changes nothing.
  CheckCanApply(sessionID);
  std::vector<TKRVPage*> pages = session->DirtyPages.PagesInOrder();

  // Removed pages are never written: their changed copies go first.
  std::vector<int32_t> removed = session->RemovedPages;
  std::sort(removed.begin(), removed.end());
  removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
  for (int32_t pageNo : removed) {
    if (TKRVPage* p = session->DirtyPages.Find(pageNo)) {
      session->DirtyPages.Delete(pageNo);
      FreePageObject(p);
    }
  }
  // Write in page order; a page leaves the change set as soon as it is written, so that a
  // failure part-way never writes or frees a page twice.
  if (!removed.empty()) pages = session->DirtyPages.PagesInOrder();
  for (TKRVPage* p : pages) {
    WritePage(*p);
    p->Dirty = false;
    session->DirtyPages.Delete(p->PageNo);
    CacheCommitted(p);
  }
  // Only now do the removed pages return to free space: every page that referred to them
  // has been written.
  for (int32_t pageNo : removed) {
    if (TKRVPage* cached = cache_.Find(pageNo)) DropFromCache(cached);
    FreePage(pageNo);
  }
  session->RemovedPages.clear();
  session->AddedPages.clear();
  assert(session->DirtyPages.Count() == 0 && session->CachePins == 0);
}

void TKRVPageManager::DiscardChanges(int32_t sessionID) {
  TSessionEntry* session = SessionIfAny(sessionID);
  if (session == nullptr) return;
  std::vector<TKRVPage*> pages;
  pages.reserve(static_cast<size_t>(session->DirtyPages.Count()));
  session->DirtyPages.ForEach([&](TKRVPage* p) { pages.push_back(p); });
  for (TKRVPage* p : pages) {
    if (!p->Dirty) throw KRVError(20087);
    if (p->UseCount > 0) throw KRVError(20088);
  }
  session->DirtyPages.Clear();
  for (TKRVPage* p : pages) FreePageObject(p);
  std::vector<int32_t> added;
  added.swap(session->AddedPages);
  session->RemovedPages.clear();
  for (int32_t pageNo : added) FreePage(pageNo);
}

void TKRVPageManager::CheckNoCachedPins() const {
  for (const auto& [id, entry] : sessions_)
    if (entry->CachePins > 0) throw KRVError(20152);
}

void TKRVPageManager::DropCachedPages() {
  CheckNoCachedPins();
  FreeAllPages(cache_);
}

void TKRVPageManager::CheckCanFree() const {
  for (const auto& [id, entry] : sessions_)
    if (entry->DirtyPages.Count() > 0) throw KRVError(20097);
}

}  // namespace korvel
