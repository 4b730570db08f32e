#include "engine/core/page_manager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <map>
#include <random>
#include <set>

#include "engine/common/exception.h"
#include "engine/core/page_test_support.h"
#include "engine/common/little_endian.h"
#include "engine/common/memory_manager.h"
#include "platform/os/free_memory.h"

namespace korvel::testing {
// Allocations through the global operator new on this thread.
thread_local int64_t g_allocations = 0;
}  // namespace korvel::testing

// Counts the allocations of this test binary, so that a test can show that a path
// allocates nothing.
void* operator new(std::size_t size) {
  ++korvel::testing::g_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// The replaced operator new takes its memory from malloc, so free gives it back.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace korvel {
namespace {

// A page manager with a 32-byte header that keeps its storage in a map and hands out
// copies, like a file would: reads copy into an owned buffer, writes copy back. Reads can
// be made to fail.
class CopyingPageManager : public TKRVPageManager {
 public:
  CopyingPageManager() { SetPageSizes(256, 32); }

  void AllocatePage(TKRVPage& page) override {
    page.PageNo = nextPageNo++;
    page.AllocateBuffer();
    store[page.PageNo] = std::vector<uint8_t>(page.Buffer, page.Buffer + PageSize());
    ++usedPageCount_;
  }
  void FreePage(int32_t pageNo) override {
    freed.push_back(pageNo);
    store.erase(pageNo);
    --usedPageCount_;
  }
  void ReadPage(TKRVPage& page) override {
    ++reads;
    if (failReads) throw KRVError(10392);
    auto it = store.find(page.PageNo);
    if (it == store.end()) throw KRVError(10392);
    if (page.Buffer == nullptr || !page.OwnsBuffer) page.AllocateBuffer();
    std::memcpy(page.Buffer, it->second.data(), PageSize());
  }
  void WritePage(TKRVPage& page) override {
    written.push_back(page.PageNo);
    std::memcpy(store.at(page.PageNo).data(), page.Buffer, PageSize());
  }

  // Puts a page straight into storage, as another process would have written it.
  void Put(int32_t pageNo, uint8_t firstDataByte, uint16_t type = kIndexPageType) {
    std::vector<uint8_t> bytes(PageSize(), 0);
    std::memcpy(bytes.data(), "KRVP", 4);
    StoreU16(bytes.data() + kPageHeaderTypeOffset, type);
    bytes[32] = firstDataByte;
    store[pageNo] = bytes;
    nextPageNo = std::max(nextPageNo, pageNo + 1);
  }
  uint8_t Stored(int32_t pageNo) { return store.at(pageNo)[32]; }

  std::map<int32_t, std::vector<uint8_t>> store;
  std::vector<int32_t> written, freed;
  int32_t nextPageNo = 0;
  int reads = 0;
  bool failReads = false;
};

using testing::ErrorCode;

TEST(Page, DestroyingAPageWithADamagedBufferGivesTheBufferUp) {
  // A page is destroyed where nothing can be raised: a damaged guard must not end the
  // process, and the damaged block is left alone rather than freed into the heap.
  CopyingPageManager m;
  TKRVMemoryManager& memory = TKRVMemoryManager::Instance();
  const int64_t blocks = memory.AllocatedBlocks();
  auto* page = new TKRVPage(&m);
  page->AllocateBuffer();
  uint8_t* buffer = page->Buffer;
  const int32_t size = page->BufferSize();
  buffer[size] ^= 0xFF;  // the end guard right after the page's bytes
  delete page;
  EXPECT_EQ(memory.AllocatedBlocks(), blocks + 1);
  buffer[size] ^= 0xFF;
  void* block = buffer;
  memory.FreeMem(block);
  EXPECT_EQ(memory.AllocatedBlocks(), blocks);
}

TEST(PageManager, RefusesTheInvalidSessionAndNegativePageNumbers) {
  CopyingPageManager m;
  m.Put(0, 1);
  EXPECT_EQ(ErrorCode([&] { m.GetPage(-1, 0); }), 20186);
  EXPECT_EQ(ErrorCode([&] { m.AddPage(-1, kIndexPageType); }), 20186);
  EXPECT_EQ(ErrorCode([&] { m.GetPage(0, -1); }), 20064);
}

TEST(PageManager, APagePinnedByOneSessionIsRefusedToAnotherUntilReleased) {
  CopyingPageManager m;
  m.Put(3, 7);
  {
    TKRVPinnedPage a = m.GetPage(1, 3);
    EXPECT_EQ(a->UseCount, 1);
    EXPECT_EQ(ErrorCode([&] { m.GetPage(2, 3); }), 20090);
    TKRVPinnedPage again = m.GetPage(1, 3);  // the same session may pin twice
    EXPECT_EQ(a->UseCount, 2);
  }
  TKRVPinnedPage b = m.GetPage(2, 3);
  EXPECT_EQ(b->SessionID, 2);
  EXPECT_EQ(b->PageData()[0], 7);
  EXPECT_EQ(m.reads, 1);  // the second session got the cached page
}

TEST(PageManager, ChangedPageMovesToTheSessionAndRollbackRestoresStoredContent) {
  CopyingPageManager m;
  m.Put(0, 1);
  {
    TKRVPinnedPage p = m.GetPage(5, 0);
    p->PageData()[0] = 99;
    p->Dirty = true;
  }
  EXPECT_EQ(m.Cache().Count(), 0);
  ASSERT_NE(m.FindSession(5), nullptr);
  EXPECT_EQ(m.FindSession(5)->DirtyPages.Count(), 1);
  EXPECT_EQ(m.GetPage(5, 0)->PageData()[0], 99);  // the session sees its change
  m.DiscardChanges(5);
  EXPECT_EQ(m.FindSession(5)->DirtyPages.Count(), 0);
  EXPECT_EQ(m.GetPage(5, 0)->PageData()[0], 1);
  EXPECT_EQ(m.Stored(0), 1);
}

TEST(PageManager, CommitWritesInPageOrderAndCachesTheWrittenPages) {
  CopyingPageManager m;
  for (int i = 0; i < 5; ++i) m.Put(i, static_cast<uint8_t>(i));
  for (int i : {4, 1, 3}) {
    TKRVPinnedPage p = m.GetPage(0, i);
    p->PageData()[0] = static_cast<uint8_t>(50 + i);
    p->Dirty = true;
  }
  m.ApplyChanges(0);
  EXPECT_EQ(m.written, (std::vector<int32_t>{1, 3, 4}));
  EXPECT_EQ(m.Stored(3), 53);
  EXPECT_EQ(m.Cache().Count(), 3);
  EXPECT_FALSE(m.GetPage(0, 3)->Dirty);
  EXPECT_EQ(m.FindSession(0)->DirtyPages.Count(), 0);
}

TEST(PageManager, CommitRefusesBeforeChangingAnything) {
  CopyingPageManager m;
  m.Put(0, 1);
  m.Put(1, 2);
  {
    TKRVPinnedPage p = m.GetPage(0, 0);
    p->PageData()[0] = 10;
    p->Dirty = true;
  }
  m.RemovePage(0, 1);
  {
    TKRVPinnedPage pinned = m.GetPage(0, 1);
    EXPECT_EQ(ErrorCode([&] { m.ApplyChanges(0); }), 20152);
  }
  {
    TKRVPinnedPage pinnedDirty = m.GetPage(0, 0);
    EXPECT_EQ(ErrorCode([&] { m.ApplyChanges(0); }), 20086);
    EXPECT_EQ(ErrorCode([&] { m.DiscardChanges(0); }), 20088);
  }
  EXPECT_TRUE(m.written.empty());
  EXPECT_TRUE(m.freed.empty());
  EXPECT_EQ(m.Stored(0), 1);
  m.ApplyChanges(0);
  EXPECT_EQ(m.written, std::vector<int32_t>{0});
  EXPECT_EQ(m.freed, std::vector<int32_t>{1});
  EXPECT_EQ(m.Cache().Find(1), nullptr);
}

TEST(PageManager, APageAddedAndRemovedInOneSessionIsFreedAndNeverWritten) {
  CopyingPageManager m;
  int32_t added;
  {
    TKRVPinnedPage p = m.AddPage(0, kIndexPageType);
    added = p->PageNo;
    EXPECT_TRUE(p->Dirty);
    EXPECT_EQ(p->PageType(), kIndexPageType);
    EXPECT_EQ(std::memcmp(p->Buffer, "KRVP", 4), 0);
  }
  m.RemovePage(0, added);
  m.ApplyChanges(0);
  EXPECT_TRUE(m.written.empty());
  EXPECT_EQ(m.freed, std::vector<int32_t>{added});
  EXPECT_EQ(m.Cache().Count(), 0);
}

TEST(PageManager, RollbackGivesAddedPagesBack) {
  CopyingPageManager m;
  { TKRVPinnedPage p = m.AddPage(3, kIndexPageType); }
  { TKRVPinnedPage p = m.AddPage(3, kIndexPageType); }
  m.DiscardChanges(3);
  EXPECT_EQ(m.freed, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(m.UsedPageCount(), 0);
}

TEST(PageManager, AFailedReadNeverStaysInTheCache) {
  CopyingPageManager m;
  m.Put(0, 42);
  m.failReads = true;
  EXPECT_EQ(ErrorCode([&] { m.GetPage(0, 0); }), 10392);
  EXPECT_EQ(m.Cache().Count(), 0);
  m.failReads = false;
  EXPECT_EQ(m.GetPage(0, 0)->PageData()[0], 42);
}

TEST(PageManager, AWrongPageTypeIsRefusedAndNotCached) {
  CopyingPageManager m;
  m.Put(0, 1, kRecordPageType);
  EXPECT_EQ(ErrorCode([&] { m.GetPage(0, 0, false, kIndexPageType); }), 20153);
  EXPECT_EQ(m.Cache().Count(), 0);
  try {
    m.GetPage(0, 0, false, kIndexPageType);
    ADD_FAILURE() << "a page of the wrong type was accepted";
  } catch (const EKRVException& e) {
    EXPECT_NE(e.Message().find("Expected type 12, but found 10"), std::string::npos);
  }
  EXPECT_EQ(m.GetPage(0, 0, false, kAnyPageType)->PageData()[0], 1);
}

TEST(PageManager, ACommittedPageReplacesAnOlderCachedCopy) {
  CopyingPageManager m;
  m.Put(0, 1);
  {
    TKRVPinnedPage a = m.GetPage(1, 0);
    a->PageData()[0] = 2;
    a->Dirty = true;
  }
  EXPECT_EQ(m.GetPage(2, 0)->PageData()[0], 1);  // the other session reads storage
  m.ApplyChanges(1);
  EXPECT_EQ(m.Cache().Count(), 1);
  EXPECT_EQ(m.GetPage(2, 0)->PageData()[0], 2);

  // When the older copy is pinned, it is read again once its holder lets go.
  {
    TKRVPinnedPage a = m.GetPage(1, 0);
    a->PageData()[0] = 3;
    a->Dirty = true;
  }
  {
    TKRVPinnedPage b = m.GetPage(2, 0);
    m.ApplyChanges(1);
    EXPECT_EQ(b->PageData()[0], 2);
  }
  EXPECT_EQ(m.GetPage(2, 0)->PageData()[0], 3);
  EXPECT_EQ(m.Cache().Count(), 1);
}

TEST(PageManager, TheCacheStaysWithinItsBoundAndEvictsTheLeastRecentlyUsedPage) {
  CopyingPageManager m;
  m.SetMaxCachedPages(3);
  for (int i = 0; i < 10; ++i) m.Put(i, static_cast<uint8_t>(i));
  for (int i = 0; i < 3; ++i) m.GetPage(0, i);
  m.GetPage(0, 0);  // page 0 becomes the most recently used
  m.GetPage(0, 3);  // evicts page 1
  EXPECT_EQ(m.Cache().Count(), 3);
  EXPECT_EQ(m.Cache().Find(1), nullptr);
  EXPECT_NE(m.Cache().Find(0), nullptr);

  // With the oldest page pinned, the oldest page that is not pinned goes instead.
  TKRVPinnedPage oldest = m.GetPage(0, 2);
  m.GetPage(0, 4);  // evicts page 0, the least recently used of the pages not pinned
  EXPECT_EQ(m.Cache().Count(), 3);
  EXPECT_EQ(m.Cache().Find(0), nullptr);
  EXPECT_NE(m.Cache().Find(2), nullptr);
  EXPECT_NE(m.Cache().Find(3), nullptr);
  oldest.Release();  // page 2 becomes the most recently used
  m.GetPage(0, 5);   // evicts page 3
  EXPECT_EQ(m.Cache().Find(3), nullptr);
  EXPECT_NE(m.Cache().Find(2), nullptr);
}

TEST(PageManager, PinnedPagesNeverLetTheCacheGrowBeyondItsBound) {
  // The cache holds at most its bound plus the pages pinned at the moment, however many
  // pages are read past a pinned one.
  CopyingPageManager m;
  m.SetMaxCachedPages(3);
  for (int i = 0; i < 103; ++i) m.Put(i, static_cast<uint8_t>(i));
  for (int i = 0; i < 3; ++i) m.GetPage(0, i);
  TKRVPinnedPage leastRecent = m.GetPage(0, 0);
  TKRVPinnedPage another = m.GetPage(1, 1);
  for (int i = 3; i < 103; ++i) {
    m.GetPage(0, i);
    ASSERT_LE(m.Cache().Count(), 3 + 2) << i;
  }
  // Each release evicted the least recently used page that was not pinned.
  EXPECT_EQ(m.Cache().Count(), 3);
  for (int i : {0, 1, 102}) EXPECT_NE(m.Cache().Find(i), nullptr) << i;
  leastRecent.Release();
  another.Release();
  m.GetPage(0, 50);  // evicts page 102, now the least recently used
  EXPECT_EQ(m.Cache().Count(), 3);
  for (int i : {0, 1, 50}) EXPECT_NE(m.Cache().Find(i), nullptr) << i;
}

TEST(PageManager, ReleasingAPageAllocatesNothing) {
  // A release runs in destructors, where an allocation failure would end the process: a
  // clean page going back to the cache, a changed one moving to its session's change set,
  // a stale copy dropped and an evicted page all happen without allocating.
  CopyingPageManager m;
  m.SetMaxCachedPages(10);
  for (int i = 0; i < 200; ++i) m.Put(i, 1);
  {
    TKRVPinnedPage p = m.GetPage(2, 150);
    p->PageData()[0] = 2;
    p->Dirty = true;
  }
  std::vector<TKRVPinnedPage> pinned;
  for (int i = 0; i < 100; ++i) {
    pinned.push_back(m.GetPage(1, i));
    pinned.back()->Dirty = i % 2 == 0;
  }
  pinned.push_back(m.GetPage(1, 150));  // made stale by session 2's commit below
  m.ApplyChanges(2);
  const int64_t allocations = testing::g_allocations;
  for (TKRVPinnedPage& p : pinned) p.Release();
  EXPECT_EQ(testing::g_allocations, allocations);
  EXPECT_EQ(m.FindSession(1)->DirtyPages.Count(), 50);
  EXPECT_LE(m.Cache().Count(), 10);
  EXPECT_EQ(m.GetPage(1, 150)->PageData()[0], 2);
}

TEST(PageManager, CacheSizeFollowsAvailableMemory) {
  EXPECT_EQ(TKRVPageManager::CachedPagesFor(int64_t{1} << 30), 16384);
  EXPECT_EQ(TKRVPageManager::CachedPagesFor(int64_t{64} << 30), 65536);
  EXPECT_EQ(TKRVPageManager::CachedPagesFor(0), 0);

  platform::SetFreePhysicalMemoryForTests(int64_t{1} << 30);
  auto& mm = TKRVMemoryManager::Instance();
  const int64_t oldLimit = mm.Limit();
  mm.SetLimit(0);
  EXPECT_EQ(AvailableMemory(), int64_t{1} << 30);
  EXPECT_EQ(CopyingPageManager().MaxCachedPages(), 16384);
  mm.SetLimit(int64_t{256} << 20);
  EXPECT_EQ(CopyingPageManager().MaxCachedPages(), 4096);
  mm.SetLimit(int64_t{4} << 30);  // a limit above the free memory does not count
  EXPECT_EQ(CopyingPageManager().MaxCachedPages(), 16384);
  mm.SetLimit(oldLimit);
  platform::SetFreePhysicalMemoryForTests(-1);
}

TEST(PageManager, UncommittedPagesBlockFreeing) {
  CopyingPageManager m;
  { TKRVPinnedPage p = m.AddPage(0, kIndexPageType); }
  EXPECT_EQ(ErrorCode([&] { m.CheckCanFree(); }), 20097);
  m.ApplyChanges(0);
  EXPECT_EQ(ErrorCode([&] { m.CheckCanFree(); }), 0);
}

TEST(Page, ResizeGrowsOwnedBuffersAndCopiesBorrowedOnes) {
  CopyingPageManager m;
  TKRVPage page(&m);
  EXPECT_EQ(ErrorCode([&] { page.Resize(300); }), 20038);
  page.AllocateBuffer();
  EXPECT_EQ(ErrorCode([&] { page.Resize(100); }), 20039);
  page.Buffer[40] = 5;
  page.Resize(300);
  EXPECT_EQ(page.BufferSize(), 300);
  EXPECT_EQ(page.Buffer[40], 5);
  EXPECT_EQ(page.Buffer[299], 0);

  std::vector<uint8_t> stored(256, 9);
  TKRVPage borrowed(&m);
  borrowed.UseStoredBuffer(stored.data());
  borrowed.Resize(270);
  EXPECT_TRUE(borrowed.OwnsBuffer);
  EXPECT_NE(borrowed.Buffer, stored.data());
  EXPECT_EQ(borrowed.Buffer[255], 9);
  borrowed.Buffer[0] = 1;
  EXPECT_EQ(stored[0], 9);
}

TEST(SortedPageList, FindsDeletesAndOrdersLikeAMap) {
  CopyingPageManager m;
  TKRVSortedPageList list;
  EXPECT_EQ(ErrorCode([&] { list.Delete(1); }), 20165);
  std::map<int32_t, std::unique_ptr<TKRVPage>> model;
  std::mt19937 rng(7);
  for (int step = 0; step < 20000; ++step) {
    const int32_t no = static_cast<int32_t>(rng() % 3000);
    auto it = model.find(no);
    if (it == model.end()) {
      auto page = std::make_unique<TKRVPage>(&m);
      page->PageNo = no;
      list.Insert(page.get());
      model.emplace(no, std::move(page));
    } else if (rng() % 3 == 0) {
      list.Touch(it->second.get());
    } else {
      list.Delete(no);
      model.erase(it);
    }
    if (step % 997 == 0) {
      ASSERT_EQ(list.Count(), static_cast<int32_t>(model.size()));
      for (int32_t probe = 0; probe < 3000; ++probe)
        ASSERT_EQ(list.Find(probe), model.count(probe) ? model[probe].get() : nullptr) << probe;
      std::vector<TKRVPage*> inOrder = list.PagesInOrder();
      ASSERT_EQ(inOrder.size(), model.size());
      size_t i = 0;
      for (auto& [k, p] : model) ASSERT_EQ(inOrder[i++], p.get());
    }
  }
  ASSERT_FALSE(model.empty());
  const int32_t missing = 5000;
  EXPECT_EQ(ErrorCode([&] { list.Delete(missing); }), 20166);
  TKRVPage stranger(&m);
  stranger.PageNo = missing;
  EXPECT_EQ(ErrorCode([&] { list.Touch(&stranger); }), 20167);
  EXPECT_EQ(ErrorCode([&] { list.Insert(model.begin()->second.get()); }), 40201);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(SortedPageList, TheLeastRecentlyUsedPageHasTheSmallestStampAmongThoseNotHeld) {
  CopyingPageManager m;
  TKRVSortedPageList list;
  std::vector<std::unique_ptr<TKRVPage>> pages;
  for (int i = 0; i < 4; ++i) {
    pages.push_back(std::make_unique<TKRVPage>(&m));
    pages.back()->PageNo = 10 - i;
    list.Insert(pages.back().get());
  }
  list.Touch(pages[0].get());
  TKRVPage* lru = list.FindLeastRecentlyUsed();
  EXPECT_EQ(lru, pages[1].get());
  EXPECT_EQ(list.LastLeastRecentlyUsedStamp(), TKRVSortedPageList::StampOf(*pages[1]));
  uint64_t smallest = UINT64_MAX;
  for (auto& p : pages) smallest = std::min(smallest, TKRVSortedPageList::StampOf(*p));
  EXPECT_EQ(smallest, TKRVSortedPageList::StampOf(*lru));
  // A held page stays in the list but out of the use order until it is unheld.
  list.Hold(pages[1].get());
  EXPECT_EQ(list.FindLeastRecentlyUsed(), pages[2].get());
  EXPECT_EQ(list.Find(9), pages[1].get());
  list.Hold(pages[2].get());
  list.Hold(pages[3].get());
  list.Hold(pages[0].get());
  EXPECT_EQ(list.FindLeastRecentlyUsed(), nullptr);
  list.Unhold(pages[3].get());
  list.Unhold(pages[1].get());
  EXPECT_EQ(list.FindLeastRecentlyUsed(), pages[3].get());
  list.Delete(10);  // a held page can leave the list
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.PagesInOrder(), (std::vector<TKRVPage*>{pages[3].get(), pages[2].get(), pages[1].get()}));
  list.Clear();
}

}  // namespace
}  // namespace korvel
