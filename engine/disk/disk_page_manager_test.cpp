/*
 * Tests TKRVDiskPageManager and its free-space manager by reading back the bytes each operation
 * leaves in the file. Every test builds a file through the PageFileTest fixture, then drives
 * allocation, freeing, commits, opening, truncation or object ids. The raw helpers then decode
 * pages and map bits straight from the file, so the checks never depend on the manager's own view.
 * Fault injection (TKRVFaultyFileSystem) fails one chosen write, and damaged byte copies exercise
 * the checks made on opening and on page reads. Tests that point fs_ at a local file system drop
 * pages_ before that object goes out of scope.
 */
#include "engine/disk/disk_page_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <set>

#include "engine/common/error_code_test_support.h"
#include "engine/common/exception.h"
#include "engine/common/little_endian.h"
#include "engine/disk/disk_page_header.h"
#include "engine/disk/disk_test_support.h"
#include "engine/disk/faulty_file_system.h"
#include "engine/disk/free_space_manager.h"
#include "engine/disk/page_types.h"

namespace korvel {
namespace {

using testing::ErrorCode;
using testing::TestFolder;

// A page manager on a new file, with short lock waits.
class PageFileTest : public ::testing::Test {
 protected:
  // Barriers are switched off for speed because these tests inspect bytes, not durability;
  // overwrite stays false, so calling Create on a name that still exists raises 40400.
  void Create(uint16_t pageSize = 4096, uint16_t extent = 8) {
    pages_ = std::make_unique<TKRVDiskPageManager>(*fs_);
    pages_->SetLockRetry(testing::kTestLockTries, testing::kTestLockPauseMs);
    pages_->SetSynchronous(false);
    pages_->CreateDatabaseFile(Name(), {}, extent, pageSize);
  }
  // The old manager is closed first, so the new one is the only holder of the file when it opens
  // it; readOnly is passed by reference, so the open may change it.
  void Reopen(bool readOnly = false) {
    if (pages_ != nullptr && pages_->IsOpen()) pages_->CloseDatabaseFile();
    pages_ = std::make_unique<TKRVDiskPageManager>(*fs_);
    pages_->SetLockRetry(testing::kTestLockTries, testing::kTestLockPauseMs);
    TKRVPassword password;
    bool multiUser = false, repair = false;
    pages_->OpenDatabaseFile(Name(), password, multiUser, false, repair, readOnly);
  }
  std::string Name() const { return dir_.File("db.eda"); }
  // A page as it is in the file now (or in `file`, the file's bytes read before).
  std::vector<uint8_t> RawPage(int32_t pageNo, const std::vector<uint8_t>& file) const {
    // Positions are taken from byte 0 of the file and ignore DatabaseOffset, so this only suits a
    // database that starts the file; with 4096-byte pages, page 2 starts at kFilePrefixSize +
    // 8192.
    const size_t at = kFilePrefixSize + size_t(pageNo) * pages_->PageSize();
    return std::vector<uint8_t>(file.begin() + at, file.begin() + at + pages_->PageSize());
  }
  std::vector<uint8_t> RawPage(int32_t pageNo) const { return RawPage(pageNo, testing::ReadBytes(Name())); }
  // The page's bit in its PFS page.
  bool RawBit(int32_t pageNo, const std::vector<uint8_t>& file) const {
    const auto& g = pages_->FreeSpace().Geometry();
    // The group's PFS page is pageNo rounded down to a multiple of P, and bits start right after
    // its page header, low bit first; with P = 3776, page 3777 is bit 1 of byte 0 of PFS page
    // 3776.
    const size_t at = kFilePrefixSize + size_t(pageNo / g.P * g.P) * pages_->PageSize() + kDiskPageHeaderSize;
    const int64_t bit = pageNo % g.P;
    return (file[at + bit / 8] >> (bit % 8)) & 1;
  }
  bool RawBit(int32_t pageNo) const { return RawBit(pageNo, testing::ReadBytes(Name())); }

  TestFolder dir_;
  IKRVFileSystem* fs_ = &LinuxFileSystem();
  std::unique_ptr<TKRVDiskPageManager> pages_;
};

// Pages 0 and 1 are the PFS and EAM pages, so the first page handed out is 2 and the file grows by
// one whole step.
TEST_F(PageFileTest, TheFirstAllocationGrowsTheFileBySixPagesAndReturnsPageTwo) {
  Create();
  EXPECT_EQ(testing::ReadBytes(Name()).size(), size_t{kFilePrefixSize});
  EXPECT_EQ(pages_->FreeSpace().AllocatePageNumber(), 2);
  EXPECT_EQ(testing::ReadBytes(Name()).size(), size_t{kFilePrefixSize} + 6 * 4096);
  const std::vector<uint8_t> file = testing::ReadBytes(Name());
  const TKRVMainHeader h = TKRVMainHeader::Decode(file.data());
  EXPECT_EQ(h.TotalPageCount, 6);
  EXPECT_EQ(h.LastUsedPageNo, 2);
  const std::vector<uint8_t> pfs = RawPage(0), eam = RawPage(1);
  EXPECT_EQ(LoadU16(pfs.data() + kPageTypeOffset), ptPFS);
  EXPECT_EQ(LoadU16(eam.data() + kPageTypeOffset), ptEAM);
  // 0x07 sets bits 0, 1 and 2, that is pages 0, 1 and 2.
  EXPECT_EQ(pfs[kDiskPageHeaderSize], 0x07) << "PFS, EAM and page 2 in use";
  EXPECT_EQ(eam[kDiskPageHeaderSize], 0x01) << "extent 0 has free pages";
  // The map page went through the sealing write, so it carries a valid data checksum.
  EXPECT_TRUE(PlainPageIntact(pfs.data(), 4096) && pfs[kPageCrcValidOffset] == 1);
}

// Allocation and freeing against a model of the used pages, with small pages so that the
// file crosses PFS and EAM groups: the map on disk always says exactly which pages are in
// use, LastUsedPageNo is the highest of them, and the file shrinks only in whole growth
// steps, once a step of free pages lies past the last used one.
TEST_F(PageFileTest, TheMapOnDiskFollowsEveryAllocationAndFree) {
  // Extents 1, 2 and 8 give different group sizes, so each run crosses map pages at different
  // places.
  for (const uint16_t extent : {1, 2, 8}) {
    Create(512, extent);
    const TKRVFreeSpaceGeometry g(512, extent);
    TKRVDatabaseFreeSpaceManager& fsm = pages_->FreeSpace();
    // Seeding with the extent makes every run repeat exactly.
    std::mt19937 random(extent);
    std::set<int32_t> used;
    for (int step = 0; step < 6000; ++step) {
      // In the first 4500 steps allocation wins three times in four, so the file grows across
      // groups; in the last 1500 freeing wins two times in three, so the file shrinks again.
      const bool allocate = used.empty() || (step < 4500 ? random() % 4 != 0 : random() % 3 == 0);
      // Taken before the free, so the cut can be checked against the growth step of the old size.
      const int32_t totalBefore = pages_->GetUsedPageCount();
      if (allocate) {
        const int32_t p = fsm.AllocatePageNumber();
        ASSERT_FALSE(g.IsSystemPage(p)) << p;
        ASSERT_TRUE(used.insert(p).second) << "page " << p << " handed out twice";
        ASSERT_LT(p, pages_->Header().TotalPageCount);
      } else {
        auto it = used.begin();
        std::advance(it, random() % used.size());
        fsm.FreePageNumber(*it);
        used.erase(it);
        const TKRVMainHeader& h = pages_->Header();
        // After any free, fewer than one growth step of free pages may remain behind the last used
        // page.
        ASSERT_LT(int64_t{h.TotalPageCount} - h.LastUsedPageNo - 1, g.GrowthStep(h.TotalPageCount))
            << "a whole step of free pages lies past the last used page";
        ASSERT_EQ((totalBefore - h.TotalPageCount) % g.GrowthStep(totalBefore), 0) << "cut in whole steps";
      }
      const TKRVMainHeader& h = pages_->Header();
      ASSERT_EQ(h.LastUsedPageNo, used.empty() ? -1 : *used.rbegin());
      // Reading the whole file at every step would be slow, so the map on disk is compared with
      // the model every 500 steps and once at the end.
      if (step % 500 == 0 || step == 5999) {
        const std::vector<uint8_t> file = testing::ReadBytes(Name());
        ASSERT_GE(file.size(), size_t{kFilePrefixSize} + size_t(h.TotalPageCount) * 512);
        for (int32_t p = 0; p < h.TotalPageCount; ++p)
          ASSERT_EQ(RawBit(p, file), g.IsSystemPage(p) || used.count(p) != 0) << "extent " << extent << " page " << p;
      }
    }
    // Create refuses an existing file, so the next extent's run needs the old file gone.
    pages_->CloseDatabaseFile();
    std::filesystem::remove(Name());
  }
}

TEST_F(PageFileTest, MapPagesLieWhereTheGeometrySaysAndAreNeverHandedOut) {
  // 512-byte pages, one page an extent: P = 3776, M = 1888, so EAM 1 is page 1888, PFS 1 is
  // page 3776 and EAM 2 (3776 is a PFS position) page 3777.
  Create(512, 1);
  TKRVDatabaseFreeSpaceManager& fsm = pages_->FreeSpace();
  // Allocating until the page area reaches 3800 pages crosses EAM 1 at 1888, PFS 1 at 3776 and EAM
  // 2 at 3777.
  std::set<int32_t> handed;
  while (pages_->Header().TotalPageCount < 3800) handed.insert(fsm.AllocatePageNumber());
  const std::pair<int32_t, uint16_t> maps[] = {{0, ptPFS}, {1, ptEAM}, {1888, ptEAM}, {3776, ptPFS}, {3777, ptEAM}};
  for (const auto& [pageNo, type] : maps) {
    EXPECT_EQ(handed.count(pageNo), 0u) << pageNo;
    EXPECT_EQ(LoadU16(RawPage(pageNo).data() + kPageTypeOffset), type) << pageNo;
    EXPECT_TRUE(RawBit(pageNo)) << pageNo;
  }
  // Map pages belong to the free-space manager alone, so a session can neither fetch nor remove
  // them.
  EXPECT_EQ(ErrorCode([&] { pages_->GetPage(0, 1888); }), 30434);
  EXPECT_EQ(ErrorCode([&] { pages_->RemovePage(0, 3777); }), 30434);

  // Cut the file back below EAM 1 (whose bit stays set in PFS 0), then grow past it again:
  // the cut map page is built anew.
  for (int32_t p : handed)
    if (p >= 1000) fsm.FreePageNumber(p);
  // Freeing every handed-out page from 1000 up leaves only low pages in use, so the file must have
  // been cut back below EAM page 1888.
  ASSERT_LT(pages_->Header().TotalPageCount, 1888);
  while (pages_->Header().TotalPageCount <= 1900) fsm.AllocatePageNumber();
  EXPECT_EQ(LoadU16(RawPage(1888).data() + kPageTypeOffset), ptEAM);
  EXPECT_TRUE(fsm.IsPageUsed(1888));
}

TEST_F(PageFileTest, MapChecksRaiseTheirCodesAndChangeNothing) {
  Create();
  TKRVDatabaseFreeSpaceManager& fsm = pages_->FreeSpace();
  const int32_t p = fsm.AllocatePageNumber();
  const std::vector<uint8_t> before = testing::ReadBytes(Name());
  struct Case {
    const char* name;
    std::function<void()> call;
    int code;
  };
  // p is page 2 in a six-page area: p + 1 and p + 2 are free pages inside it, and page 6 lies just
  // past it.
  const Case cases[] = {
      {"use test past the page area", [&] { fsm.IsPageUsed(6); }, 30430},
      {"marking a page past the page area", [&] { fsm.SetPageUsed(-1, true); }, 30430},
      {"marking a used page used", [&] { fsm.SetPageUsed(p, true); }, 30425},
      {"freeing a free page", [&] { fsm.SetPageUsed(p + 1, false); }, 30427},
      {"freeing a free page number", [&] { fsm.FreePageNumber(p + 2); }, 30427},
      {"fetching a page past the page area", [&] { pages_->GetPage(0, 6); }, 10471},
      {"fetching the PFS page", [&] { pages_->GetPage(0, 0); }, 30434},
      {"removing a page past the page area", [&] { pages_->RemovePage(0, 6); }, 10471},
      {"removing a free page", [&] { pages_->RemovePage(0, p + 1); }, 30427},
  };
  // Each call must fail with its own code before changing anything.
  for (const Case& c : cases) EXPECT_EQ(ErrorCode(c.call), c.code) << c.name;
  // A failed RemovePage must not leave a change recorded in session 0.
  EXPECT_FALSE(pages_->HasChanges(0));
  // Not one byte of the file may have moved.
  EXPECT_EQ(testing::ReadBytes(Name()), before);
}

TEST_F(PageFileTest, WritesCountTheStampAndStartAgainFromAFreshValueAfterAMarker) {
  Create();
  struct Case {
    int32_t stored, low, high;
  };
  // Stamps below 0x7FFFFFFC go up by one, 0x7FFFFFFC wraps to 0, and the marker, values above
  // 0x7FFFFFFC and negatives restart anywhere in 1..0x3FFFFFFF.
  const Case cases[] = {
      {5, 6, 6},
      {0x7FFFFFFB, 0x7FFFFFFC, 0x7FFFFFFC},
      {0x7FFFFFFC, 0, 0},
      {0x7FFFFFFF, 1, 0x3FFFFFFF},  // the failure and freed-page marker
      {0x7FFFFFFD, 1, 0x3FFFFFFF},
      {-5, 1, 0x3FFFFFFF},
  };
  for (const Case& c : cases) {
    int32_t pageNo;
    {
      // The pin is released at the end of this scope, before the commit.
      TKRVPinnedPage page = pages_->AddPage(0, ptTableRecord);
      pageNo = page->PageNo;
      StoreI32(page->Buffer + kPageStampOffset, c.stored);
    }
    pages_->ApplyChanges(0);
    // The stamp is read from the file itself, not from the cache.
    const int32_t written = LoadI32(RawPage(pageNo).data() + kPageStampOffset);
    EXPECT_GE(written, c.low) << c.stored;
    EXPECT_LE(written, c.high) << c.stored;
    // Once the write succeeds, the cached header must match the one on disk.
    TKRVPinnedPage cached = pages_->GetPage(0, pageNo);
    EXPECT_EQ(LoadI32(cached->Buffer + kPageStampOffset), written) << "the cached page took the new stamp";
  }
}

// A read that fails never yields a page that looks valid, and never leaves one in the cache.
TEST_F(PageFileTest, DamagedAndMissingPagesAreRefusedEveryTime) {
  Create();
  int32_t a, b, c;
  {
    TKRVPinnedPage pa = pages_->AddPage(0, ptTableRecord), pb = pages_->AddPage(0, ptTableRecord),
                   pc = pages_->AddPage(0, ptTableRecord);
    a = pa->PageNo;
    b = pb->PageNo;
    c = pc->PageNo;
    // Each page gets non-zero data, so the page image holds real content that the damage below can
    // alter.
    pa->PageData()[0] = pb->PageData()[0] = pc->PageData()[0] = 42;
  }
  pages_->ApplyChanges(0);
  pages_->CloseDatabaseFile();
  std::vector<uint8_t> file = testing::ReadBytes(Name());
  // Flipping one bit of data keeps the header intact, so only the checksum test (40404) can catch
  // it.
  file[kFilePrefixSize + size_t(a) * 4096 + 1000] ^= 1;     // a bit of data
  // Overwriting the signature must be caught (20153) before any checksum is checked.
  std::memcpy(&file[kFilePrefixSize + size_t(b) * 4096], "XXXX", 4);  // the signature
  testing::WriteBytes(Name(), file);
  Reopen();
  // The file ends inside page c, cut behind the manager's back.
  std::filesystem::resize_file(Name(), kFilePrefixSize + size_t(c) * 4096 + 100);
  const std::pair<int32_t, int> cases[] = {{a, 40404}, {b, 20153}, {c, 10474}};
  // Each page is fetched twice; the second attempt shows that the failed read left nothing in the
  // cache.
  for (const auto& [pageNo, code] : cases)
    for (int attempt = 0; attempt < 2; ++attempt)
      EXPECT_EQ(ErrorCode([&] { pages_->GetPage(0, pageNo); }), code) << pageNo << " attempt " << attempt;
}

TEST_F(PageFileTest, AFailedPageWriteLeavesTheCachedPageAsItWas) {
  // n is far beyond any count reached here, so the first run never fails; it only counts the
  // writes of a commit.
  TKRVFaultPlan plan = testing::FaultPlan("op=pwrite,n=1000000,action=eio");
  // Count the writes of a commit first, then fail the page write of the same commit.
  int64_t pageWrite;
  {
    TKRVFaultyFileSystem counting(LinuxFileSystem(), plan);
    fs_ = &counting;
    Create();
    { TKRVPinnedPage page = pages_->AddPage(0, ptTableRecord); }
    const int64_t before = counting.Counts().Writes;
    pages_->ApplyChanges(0);
    // The count assumes the commit makes one write for the journal and one for the header with
    // State 1 before the page.
    pageWrite = before + 3;  // the journal, the header with State 1, then the page
    pages_->CloseDatabaseFile();
    pages_.reset();
    std::filesystem::remove(Name());
  }
  // Failing write N of an identical second run hits exactly that page write.
  plan.N = pageWrite;
  TKRVFaultyFileSystem failing(LinuxFileSystem(), plan);
  fs_ = &failing;
  Create();
  int32_t pageNo;
  {
    TKRVPinnedPage page = pages_->AddPage(0, ptTableRecord);
    pageNo = page->PageNo;
    StoreI32(page->Buffer + kPageStampOffset, 77);
  }
  // A failure from step 3 on surfaces as 10469.
  EXPECT_EQ(ErrorCode([&] { pages_->ApplyChanges(0); }), 10469);
  EXPECT_TRUE(failing.Fired());
  TKRVPinnedPage page = pages_->GetPage(0, pageNo);
  // The stamp stays 77 and the checksum flag stays 0, because the cached page takes the new header
  // only after a successful write.
  EXPECT_EQ(LoadI32(page->Buffer + kPageStampOffset), 77);
  EXPECT_EQ(page->Buffer[kPageCrcValidOffset], 0);
  page.Release();
  // The session's pages are dropped before the manager goes, and fs_ is pointed back before the
  // faulty file system it used goes out of scope.
  pages_->DiscardChanges(0);
  pages_.reset();
  fs_ = &LinuxFileSystem();
}

TEST_F(PageFileTest, OpeningChecksEveryHeaderField) {
  Create();
  pages_->CloseDatabaseFile();
  const std::vector<uint8_t> good = testing::ReadBytes(Name());
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    int code;
    bool repair;
  };
  // Code 0 means the open succeeds; repair says whether RepairNeeded must come back set.
  const Case cases[] = {
      {"another format", [](auto& b) { std::memcpy(b.data(), "SOMETHINGELSE...", 16); }, 10470, false},
      {"an empty file", [](auto& b) { b.clear(); }, 10470, false},
      {"ten bytes", [](auto& b) { b.resize(10); }, 10470, false},
      {"header size 77", [](auto& b) { StoreU16(b.data() + 16, 77); }, 20237, false},
      {"page size 100", [](auto& b) { StoreU16(b.data() + 26, 100); }, 20237, false},
      {"extent 0", [](auto& b) { StoreU16(b.data() + 28, 0); }, 20237, false},
      {"negative page count", [](auto& b) { StoreI32(b.data() + 30, -1); }, 20237, false},
      {"last used past the end", [](auto& b) { StoreI32(b.data() + 34, 0); }, 20237, false},
      {"a page area past the file", [](auto& b) { StoreI32(b.data() + 30, 3); }, 20237, false},
      {"encrypted mark 7", [](auto& b) { b[43] = 7; }, 20237, false},
      {"crypto header size", [](auto& b) { StoreU16(b.data() + 76, 279); }, 20237, false},
      {"lock area size", [](auto& b) { StoreU16(b.data() + 356, 19); }, 20237, false},
      {"enciphered, without a cipher", [](auto& b) { b[43] = 0xFF; }, 40407, false},
      {"left in a commit", [](auto& b) { b[42] = 1; }, 0, true},
      {"an old format", [](auto& b) { StoreF64(b.data() + 18, 2.5); }, 0, true},
  };
  // Every case starts again from the undamaged bytes, so only one field is wrong at a time.
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    testing::WriteBytes(Name(), bytes);
    // A fresh manager on the real file system with the default lock waits, so one failed open
    // cannot affect the next.
    TKRVDiskPageManager pages;
    TKRVPassword password;
    bool multiUser = false, repair = false, readOnly = false;
    EXPECT_EQ(ErrorCode([&] { pages.OpenDatabaseFile(Name(), password, multiUser, false, repair, readOnly); }), c.code)
        << c.name;
    // Failed opens must leave repair false, not half set.
    EXPECT_EQ(repair, c.repair) << c.name;
    // Opening only reads, even when it fails or asks for repair.
    EXPECT_EQ(testing::ReadBytes(Name()), bytes) << c.name << ": opening wrote into the file";
  }
  // The signature holds a zero byte, and the message below shows it cut off there.
  testing::WriteBytes(Name(), {'a', 'b', 0, 'c'});
  TKRVDiskPageManager pages;
  TKRVPassword password;
  bool multiUser = false, repair = false, readOnly = false;
  try {
    pages.OpenDatabaseFile(Name(), password, multiUser, false, repair, readOnly);
    FAIL();
  } catch (const EKRVException& e) {
    EXPECT_EQ(e.Message(),
              "Invalid file format. Found signature: 'ab', expected: 'KORVELDBDATABASE' - Native error: 10470");
  }
}

TEST_F(PageFileTest, ObjectIdsAreStoredAndNeverRepeatOnAReadOnlyFile) {
  Create();
  // Ids start at 1 on a new file and are stored as they are handed out.
  EXPECT_EQ(pages_->GetNextObjectID(), 1);
  EXPECT_EQ(pages_->GetNextObjectID(), 2);
  // The reopen asks for read-only, so the ids below come from memory and are never written.
  Reopen(true);
  const std::vector<uint8_t> before = testing::ReadBytes(Name());
  int32_t last = 2;
  for (int i = 0; i < 50; ++i) {
    const int32_t id = pages_->GetNextObjectID();
    // They must rise above 2 and above each other, without leaping more than 10000 at a time.
    EXPECT_GT(id, last) << "an id at or below one already given";
    EXPECT_LE(id, last + 10000);
    last = id;
  }
  EXPECT_EQ(testing::ReadBytes(Name()), before) << "nothing is stored";
  Reopen();
  // The counter on disk still says 2, so the writable open continues at 3.
  EXPECT_EQ(pages_->GetNextObjectID(), 3);
}

TEST_F(PageFileTest, TruncatingCutsEveryPageAfterTheLastOneInUse) {
  Create();
  TKRVDatabaseFreeSpaceManager& fsm = pages_->FreeSpace();
  // 21 allocations take pages 2..22, and the file grows in steps to 30 pages.
  for (int i = 0; i < 21; ++i) fsm.AllocatePageNumber();
  ASSERT_EQ(pages_->Header().LastUsedPageNo, 22);
  ASSERT_EQ(pages_->Header().TotalPageCount, 30);
  pages_->TruncateFile();
  // 23 is LastUsedPageNo + 1: pages 23..29 are cut, from both the header and the file.
  EXPECT_EQ(pages_->Header().TotalPageCount, 23);
  EXPECT_EQ(testing::ReadBytes(Name()).size(), size_t{kFilePrefixSize} + 23 * 4096);
  EXPECT_EQ(TKRVMainHeader::Decode(testing::ReadBytes(Name()).data()).TotalPageCount, 23);
}

// A database at an offset inside another file: every position, the header lock's included,
// is taken from the database's own start, and a lock taken is a lock given back.
TEST_F(PageFileTest, AnEmbeddedDatabaseLocksAndUnlocksItsOwnHeaderByte) {
  Create();
  pages_->FreeSpace().AllocatePageNumber();
  pages_->CloseDatabaseFile();
  // 5000 filler bytes placed before the database, so it no longer starts at byte 0.
  std::vector<uint8_t> host(5000, 'h');
  const std::vector<uint8_t> database = testing::ReadBytes(Name());
  host.insert(host.end(), database.begin(), database.end());
  testing::WriteBytes(Name(), host);

  Reopen();
  EXPECT_EQ(pages_->DatabaseOffset(), 5000);
  // Page 2 was used before the move, so the next page handed out is 3.
  EXPECT_EQ(pages_->FreeSpace().AllocatePageNumber(), 3);
  TKRVDatabaseFile observer;
  // A second handle that shares read and write can test lock bytes without holding the database.
  observer.OpenFile(Name(), TKRVDatabaseFile::kAccessRead, TKRVDatabaseFile::kShareReadWrite);
  EXPECT_FALSE(observer.IsByteLocked(kHeaderLockPosition));
  EXPECT_FALSE(observer.IsByteLocked(5000 + kHeaderLockPosition));
  // Only the byte at the database's own offset may be locked, never the one at the host's start.
  ASSERT_TRUE(pages_->LockHeader());
  EXPECT_TRUE(observer.IsByteLocked(5000 + kHeaderLockPosition));
  EXPECT_FALSE(observer.IsByteLocked(kHeaderLockPosition));
  pages_->UnlockHeader();
  const std::vector<uint8_t> now = testing::ReadBytes(Name());
  // The header lives at offset 5000 and records page 3 as the last one in use.
  EXPECT_TRUE(std::equal(host.begin(), host.begin() + 5000, now.begin())) << "the host's bytes are untouched";
  EXPECT_EQ(TKRVMainHeader::Decode(now.data() + 5000).LastUsedPageNo, 3);
}

}  // namespace
}  // namespace korvel
