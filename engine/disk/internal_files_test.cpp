/*
 * Exercises both kinds of internal file against a fresh database of 512-byte pages, whose data
 * areas are D = 472 bytes each. It checks how the chains grow and shrink, how a payload or file
 * byte maps onto pages and disk offsets, how damaged headers and chains end in error codes, and
 * how direct-file regions are locked piece by piece. The transacted tests commit through
 * ApplyChanges(0), and the direct tests commit through the system session.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "engine/common/error_code_test_support.h"
#include "engine/common/little_endian.h"
#include "engine/disk/disk_page_header.h"
#include "engine/disk/disk_page_manager.h"
#include "engine/disk/disk_test_support.h"
#include "engine/disk/free_space_manager.h"
#include "engine/disk/internal_direct_file.h"
#include "engine/disk/internal_transacted_file.h"
#include "engine/disk/page_types.h"

namespace korvel {
namespace {

using testing::ErrorCode;
using testing::TestFolder;

class InternalFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pages_.SetSynchronous(false);
    pages_.CreateDatabaseFile(dir_.File("db.eda"), {}, 8, 512);
  }
  std::vector<uint8_t> Pattern(size_t size) const {
    std::vector<uint8_t> bytes(size);
    // The pattern repeats every 251 bytes, which does not divide D, so a piece copied to the wrong
    // page or offset would not compare equal.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i % 251);
    return bytes;
  }
  // Follows the next-page fields through the page cache with no guard against loops, so it is used
  // only on chains that are still intact.
  std::vector<int32_t> ChainOf(int32_t first) {
    std::vector<int32_t> chain;
    for (int32_t p = first; p != -1;) {
      chain.push_back(p);
      TKRVPinnedPage page = pages_.GetPage(0, p);
      p = LoadI32(page->Buffer + kPageNextOffset);
    }
    return chain;
  }

  TestFolder dir_;
  TKRVDiskPageManager pages_;
  const int32_t D = 512 - 40;
};

TEST_F(InternalFileTest, ATransactedFileGrowsShrinksAndFreesTheCutPages) {
  TKRVInternalDBTransactedAccessFile f(pages_, ptTableMetaData);
  EXPECT_EQ(ErrorCode([&] { f.GetSize(0); }), 30389);
  f.Create(0);
  EXPECT_EQ(ErrorCode([&] { f.Create(0); }), 30383);
  EXPECT_EQ(f.ReadAll(0).size(), 0u);

  // A payload of exactly three pages (3D - 10 bytes), then one byte more, then one page.
  for (const size_t size : {size_t(3 * D - 10), size_t(3 * D - 9), size_t(20)}) {
    const std::vector<uint8_t> content = Pattern(size);
    // Mode 0 and algorithm 0 store the content uncompressed, so the stored and uncompressed sizes
    // must both equal the byte count.
    f.WriteFile(0, content.data(), 0, 0, static_cast<int32_t>(size));
    pages_.ApplyChanges(0);
    EXPECT_EQ(f.ReadAll(0), content) << size;
    // With D = 472, the sizes 1406, 1407 and 20 need 3, 4 and 1 pages, which shows the chain
    // growing by one page and then shrinking back to one.
    EXPECT_EQ(ChainOf(f.FirstPage()).size(), (size + 10 + D - 1) / D) << size << ": the chain ends at its last page";
    const auto s = f.GetSize(0);
    EXPECT_EQ(s.Stored, static_cast<int32_t>(size));
    EXPECT_EQ(s.Uncompressed, static_cast<int32_t>(size));
  }
  // The four pages cut off went back to free space with the commit.
  int32_t used = 0;
  for (int32_t p = 0; p < pages_.Header().TotalPageCount; ++p)
    if (!pages_.FreeSpace().IsSystemPage(p) && pages_.FreeSpace().IsPageUsed(p)) ++used;
  // Only the file's single remaining page should still count as used among the non-system pages.
  EXPECT_EQ(used, 1);

  EXPECT_EQ(ErrorCode([&] {
              uint8_t b[30];
              // Asking for 21 bytes of a 20-byte file is refused with 30387 before any payload is
              // read.
              f.ReadFile(0, b, 21);
            }),
            30387);
  f.Delete(0);
  pages_.ApplyChanges(0);
  EXPECT_FALSE(f.IsOpen());
  // After the only file's pages are removed and committed, no page is left in use.
  EXPECT_EQ(pages_.Header().LastUsedPageNo, -1);
}

TEST_F(InternalFileTest, CompressedContentMustComeOutAtExactlyItsSize) {
  TKRVInternalDBTransactedAccessFile f(pages_, ptTableMetaData);
  f.Create(0);
  std::vector<uint8_t> content(5000, 'a');
  f.WriteFile(0, content.data(), 1, 1, static_cast<int32_t>(content.size()));
  pages_.ApplyChanges(0);
  const auto size = f.GetSize(0);
  EXPECT_EQ(size.Algorithm, 1);
  // 5000 identical bytes compress to a small fraction of that, so the stored size shows that
  // compression took place.
  EXPECT_LT(size.Stored, 200);
  EXPECT_EQ(f.ReadAll(0), content);
  uint8_t prefix[10];
  // A 10-byte read of compressed content still decompresses the whole payload and copies out its
  // first 10 bytes.
  f.ReadFile(0, prefix, 10);
  EXPECT_EQ(prefix[9], 'a');

  // The header promises more (or fewer) bytes than the content holds.
  for (const int32_t promised : {4999, 5001}) {
    {
      TKRVPinnedPage first = pages_.GetPage(0, f.FirstPage());
      // Data offset 5 is the uncompressed-size field, so the content no longer decompresses to the
      // size that the header promises.
      StoreI32(first->PageData() + 5, promised);
      first->Dirty = true;
    }
    pages_.ApplyChanges(0);
    EXPECT_EQ(ErrorCode([&] { f.ReadAll(0); }), 20189) << promised;
  }
}

TEST_F(InternalFileTest, DamagedChainsEndInAnErrorNotALoop) {
  TKRVInternalDBTransactedAccessFile f(pages_, ptTableMetaData);
  f.Create(0);
  const std::vector<uint8_t> content = Pattern(3 * D);
  f.WriteFile(0, content.data(), 0, 0, static_cast<int32_t>(content.size()));
  pages_.ApplyChanges(0);
  const std::vector<int32_t> chain = ChainOf(f.FirstPage());
  ASSERT_EQ(chain.size(), 4u);
  {
    TKRVPinnedPage last = pages_.GetPage(0, chain.back());
    // The last page now points back to the first, and WriteFile's walk of the chain in SetSize
    // must end with 20237.
    StoreI32(last->Buffer + kPageNextOffset, chain.front());
    last->Dirty = true;
  }
  pages_.ApplyChanges(0);
  EXPECT_EQ(ErrorCode([&] { f.WriteFile(0, content.data(), 0, 0, 10); }), 20237);
  {
    TKRVPinnedPage second = pages_.GetPage(0, chain[1]);
    // The chain now ends after two pages while the header still promises 3*D bytes, so reading the
    // payload runs off the end.
    StoreI32(second->Buffer + kPageNextOffset, -1);
    second->Dirty = true;
  }
  pages_.ApplyChanges(0);
  EXPECT_EQ(ErrorCode([&] { f.ReadAll(0); }), 30388) << "the chain ends before the size says";
  TKRVInternalDBTransactedAccessFile wrongType(pages_, ptTableList);
  // Open only records the first page and checks nothing, so the type mismatch shows up only on a
  // later read.
  wrongType.Open(f.FirstPage());
  pages_.DropCachedPages();  // a type is checked when a page is read
  EXPECT_EQ(ErrorCode([&] { wrongType.ReadAll(0); }), 20153);
}

TEST_F(InternalFileTest, ADirectFileMapsEachByteToItsPageAndChecksItsBounds) {
  TKRVInternalDBDirectAccessFile f(pages_, ptActiveSessionList);
  // 2*D bytes plus the 10-byte header need three pages.
  f.Create(2 * D);
  pages_.ApplyChanges(kSystemSessionID);
  ASSERT_EQ(f.Chain().size(), 3u);
  TKRVInternalDBDirectAccessFile opened(pages_, ptActiveSessionList);
  opened.Open(f.FirstPage());
  EXPECT_EQ(opened.GetSize(), 2 * D);
  EXPECT_EQ(opened.Chain(), f.Chain());

  // Byte D - 10 is the first byte of the second page, at page offset 40.
  const uint8_t marks[] = {0xA1, 0xA2};
  // Positions D-11 and D-10 straddle the boundary between the first and second pages.
  opened.DirectWriteBuffer(marks, 2, D - 11);
  uint8_t back[2];
  opened.DirectReadBuffer(back, 2, D - 11);
  EXPECT_EQ(std::memcmp(back, marks, 2), 0);
  const std::vector<uint8_t> file = testing::ReadBytes(dir_.File("db.eda"));
  // The byte at D-11 lands on the first page's last byte, 40 + 471 = 511.
  EXPECT_EQ(file[kFilePrefixSize + size_t(f.Chain()[0]) * 512 + 511], 0xA1);
  EXPECT_EQ(file[kFilePrefixSize + size_t(f.Chain()[1]) * 512 + 40], 0xA2);
  EXPECT_EQ(file[kFilePrefixSize + size_t(f.Chain()[1]) * 512 + kPageCrcValidOffset], 0)
      << "pages written in pieces carry no checksum";

  EXPECT_EQ(ErrorCode([&] { opened.DirectReadBuffer(back, 1, 2 * D + 1); }), 20159);
  EXPECT_EQ(ErrorCode([&] { opened.DirectWriteBuffer(marks, 2, 2 * D - 1); }), 20158);
  EXPECT_EQ(ErrorCode([&] { f.Create(1); }), 20157);
  TKRVInternalDBDirectAccessFile wrongType(pages_, ptTableLocks);
  EXPECT_EQ(ErrorCode([&] { wrongType.Open(f.FirstPage()); }), 20155);

  // A region across the pages is locked in one piece a page; when a piece is held by
  // another owner, the pieces taken are given back.
  EXPECT_EQ(opened.Pieces(D - 20, 20 + D + 5).size(), 3u);
  const int64_t inSecondPage = opened.Pieces(D + 100, 1)[0].first;
  const int64_t inFirstPage = opened.Pieces(5, 1)[0].first;
  auto other = pages_.File().NewLockOwner();
  ASSERT_TRUE(other->LockByte(1, inSecondPage));
  // One locked byte inside the range is enough for the region to count as locked.
  EXPECT_TRUE(opened.IsRegionLocked(0, 2 * D));
  EXPECT_FALSE(opened.LockRegion(0, 2 * D));
  EXPECT_TRUE(other->LockByte(1, inFirstPage)) << "the first page's piece was given back";
  other->UnlockByte(1, inFirstPage);
  other->UnlockByte(1, inSecondPage);
  EXPECT_TRUE(opened.LockRegion(0, 2 * D));
  EXPECT_FALSE(opened.LockRegion(0, 2 * D)) << "a second time by the same owner";
  // After the region lock succeeds, the other owner can no longer lock a byte inside it.
  EXPECT_FALSE(other->LockByte(1, inSecondPage));
  EXPECT_TRUE(opened.UnlockRegion(0, 2 * D));
  EXPECT_FALSE(opened.IsRegionLocked(0, 2 * D));
}

TEST_F(InternalFileTest, ADirectFileIsNoLargerThanItsChainCanHold) {
  TKRVInternalDBDirectAccessFile f(pages_, ptTableLocks);
  f.Create(100);
  pages_.ApplyChanges(kSystemSessionID);
  // The stored size says more than the one page of the chain holds.
  uint8_t size[4];
  StoreI32(size, 10 * D);
  // Overwrites the stored-size field straight on disk, at data offset 1 of the first page.
  pages_.WritePagePart(size, f.FirstPage(), 4, kDiskPageHeaderSize + 1);
  TKRVInternalDBDirectAccessFile opened(pages_, ptTableLocks);
  opened.Open(f.FirstPage());
  // The one-page chain can hold only D - 10 bytes, so the size is lowered to that.
  EXPECT_EQ(opened.GetSize(), D - 10);
}

}  // namespace
}  // namespace korvel
