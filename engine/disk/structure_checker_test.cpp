/*
 * Tests the structural checker on a database that SetUp builds and keeps as bytes in good_: the
 * sound file, copies damaged one way each, two table entries sharing pages, and a walker's claims
 * and problems. Each case copies good_, changes a few bytes, writes the copy over the file and
 * looks for a finding of the expected severity whose text contains the expected words. Offsets
 * assume 4096-byte pages after kFilePrefixSize bytes. Page 0's data is read as a bitmap with one
 * bit per page, set for pages in use, and page 1 is the EAM page.
 */
#include "engine/disk/structure_checker.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/common/little_endian.h"
#include "engine/disk/disk_database.h"
#include "engine/disk/disk_page_header.h"
#include "engine/disk/disk_test_support.h"
#include "engine/disk/free_space_geometry.h"
#include "engine/disk/harness/sample_table.h"
#include "engine/disk/page_types.h"
#include "engine/disk/rollback_journal.h"

namespace korvel {
namespace {

using testing::TestFolder;

// A database with one table whose three files exist (compressed metadata, counters, locks),
// and the numbers of their first pages.
class CheckerTest : public ::testing::Test {
 protected:
  // Creating and opening use separate objects; the table is committed in the system session before
  // the table list's first page is read and the file is closed, so good_ holds only committed
  // bytes.
  void SetUp() override {
    TKRVDiskDatabase creator;
    creator.CreateDatabase(Name(), {});
    TKRVDiskDatabase db;
    db.OpenDatabase(Name(), {});
    db.Connect(false);
    table_ = AddSampleTable(db, "Velimora", std::vector<uint8_t>(3000, 's'));
    db.Commit(kSystemSessionID, false);
    tableList_ = db.TableList().FirstPage();
    db.CloseDatabase();
    good_ = testing::ReadBytes(Name());
    // A page of the page area that nothing uses.
    const TKRVMainHeader h = TKRVMainHeader::Decode(good_.data());
    // Pages 0 and 1 are skipped and the scan stops at the first clear bit; for page 13 that is
    // byte 1 of page 0's data, bit 5.
    for (int32_t p = 2; p < h.TotalPageCount && freePage_ < 0; ++p)
      if ((Page(good_, 0)[kDiskPageHeaderSize + p / 8] & (1 << (p % 8))) == 0) freePage_ = p;
    // The leak case, the extent case and the walker test need a page nothing uses, so SetUp stops
    // the test when every page is in use.
    ASSERT_GE(freePage_, 0);
  }
  std::string Name() const { return dir_.File("db.eda"); }
  // Page 3, for example, starts at kFilePrefixSize + 12288.
  uint8_t* Page(std::vector<uint8_t>& file, int32_t pageNo) { return file.data() + kFilePrefixSize + pageNo * 4096; }

  TestFolder dir_;
  TKRVTableListEntry table_;
  int32_t tableList_ = -1;
  std::vector<uint8_t> good_;
  int32_t freePage_ = -1;
};

// Severity must match exactly; the text only has to appear somewhere in the finding's text.
bool HasFinding(const TKRVCheckReport& report, TKRVCheckFinding::TSeverity severity, const std::string& text) {
  for (const TKRVCheckFinding& f : report.Findings)
    if (f.Severity == severity && f.Text.find(text) != std::string::npos) return true;
  return false;
}

TEST_F(CheckerTest, ASoundFileIsOk) {
  const TKRVCheckReport report = CheckDatabaseFile(Name());
  EXPECT_TRUE(report.Ok());
  // The last line is printed only when findings exist, to show what was found.
  EXPECT_TRUE(report.Findings.empty()) << report.Lines().back();
  EXPECT_EQ(report.Lines(), std::vector<std::string>{"ok"});
  // Equal counts mean no page is in use without being reached, so the sound file has no leaks.
  EXPECT_EQ(report.ReachedPages, report.UsedPages) << "every page in use is reached";
}

TEST_F(CheckerTest, FindsEachKindOfDamage) {
  using S = TKRVCheckFinding::TSeverity;
  const TKRVFreeSpaceGeometry g(4096, 8);
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    S severity;
    const char* text;
  };
  const Case cases[] = {
      {"a commit left half way", [](auto& f) { f[42] = kStateCommitting; }, S::Error, "a commit was writing pages"},
      {"a page area past the end", [](auto& f) { StoreI32(f.data() + 30, 1000); }, S::Error, "past the end of the file"},
      {"a used page marked free",
       [&](auto& f) { Page(f, 0)[kDiskPageHeaderSize + table_.MetadataPageNo / 8] &= ~(1 << (table_.MetadataPageNo % 8)); },
       S::Error, "marked free"},
      {"a chain that loops", [&](auto& f) { StoreI32(Page(f, tableList_) + kPageNextOffset, tableList_); }, S::Error,
       "loops"},
      {"a page of the wrong type", [&](auto& f) { StoreU16(Page(f, table_.MostUpdatedPageNo) + kPageTypeOffset, ptTableList); },
       S::Error, "TableList Page, not a TableMostUpdated Page"},
      {"a torn page", [&](auto& f) { Page(f, tableList_)[kDiskPageHeaderSize + 300] ^= 1; }, S::Error,
       "checksum of its data does not match"},
      {"a freed page still in use", [&](auto& f) { StoreI32(Page(f, table_.LocksPageNo) + kPageStampOffset, kFreedPageStamp); },
       S::Error, "stamp of a freed page"},
      {"a lost signature", [&](auto& f) { std::memcpy(Page(f, 2), "XXXX", 4); }, S::Error, "no page signature"},
      {"a map page of the wrong type", [&](auto& f) { StoreU16(Page(f, 1) + kPageTypeOffset, ptEmpty); }, S::Error,
       "should be a EAM Page"},
      {"compressed content that does not decompress",
       [&](auto& f) {
         // A byte of the compressed metadata is flipped and the page resealed, so its checksum
         // matches again and the checker gets as far as decoding instead of reporting a torn page.
         uint8_t* data = Page(f, table_.MetadataPageNo) + kDiskPageHeaderSize;
         data[12] ^= 0x55;
         SealPlainPage(Page(f, table_.MetadataPageNo), 4096);
       },
       S::Error, "does not decompress"},
      {"a leaked page",
       [&](auto& f) {
         // Setting the free page's bit and resealing page 0 leaves a used page nothing reaches,
         // which must come out only as a warning.
         Page(f, 0)[kDiskPageHeaderSize + freePage_ / 8] |= 1 << (freePage_ % 8);
         SealPlainPage(Page(f, 0), 4096);
       },
       S::Warning, "used pages are not reached"},
      {"an extent hint that says full",
       [&](auto& f) {
         // With 8 pages to an extent and 2 bits per extent in the EAM, free page 13 is extent 1,
         // byte 0 of the data, bits 2 and 3.
         const int32_t extent = freePage_ / 8;
         Page(f, 1)[kDiskPageHeaderSize + extent / 4] |= 3 << (2 * (extent % 4));
         SealPlainPage(Page(f, 1), 4096);
       },
       S::Warning, "EAM value"},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy of good_, so damage never carries over into the next
    // case.
    std::vector<uint8_t> file = good_;
    c.damage(file);
    testing::WriteBytes(Name(), file);
    const TKRVCheckReport report = CheckDatabaseFile(Name());
    EXPECT_TRUE(HasFinding(report, c.severity, c.text)) << c.name << ":\n" << ::testing::PrintToString(report.Lines());
    // The report must be Ok exactly for the cases that expect a warning.
    EXPECT_EQ(report.Ok(), c.severity == S::Warning) << c.name;
  }
  testing::WriteBytes(Name(), good_);
  // The file is sound again, so the only error left to find comes from the one-byte journal beside
  // it.
  testing::WriteBytes(JournalPathFor(Name()), {1});
  EXPECT_TRUE(HasFinding(CheckDatabaseFile(Name()), S::Error, "journal"));
}

TEST_F(CheckerTest, TwoOwnersOfOnePageAndWhatAWalkerFindsAreErrors) {
  {
    TKRVDiskDatabase db;
    db.OpenDatabase(Name(), {});
    db.Connect(false);
    // The second entry points at the first table's three pages and is committed through the
    // engine, so the only damage is the shared pages.
    db.AddTable({"Kopya", db.GetNextTableID(), table_.MetadataPageNo, table_.MostUpdatedPageNo, table_.LocksPageNo});
    db.Commit(kSystemSessionID, false);
  }
  EXPECT_TRUE(HasFinding(CheckDatabaseFile(Name()), TKRVCheckFinding::TSeverity::Error, "reached twice"));

  testing::WriteBytes(Name(), good_);
  struct Walker final : IKRVTableContentWalker {
    explicit Walker(int32_t page) : free(page) {}
    int32_t free;
    void Walk(const TKRVTableListEntry&, const TKRVRawPages&, const std::function<void(int32_t, uint16_t)>& claim,
              std::vector<std::string>& problems) override {
      // The walker claims the free page as a record page, so the checker reports it as marked
      // free, and its own problem text becomes an error too.
      claim(free, ptTableRecord);
      problems.push_back("its record count is wrong");
    }
  } walker(freePage_);
  const TKRVCheckReport report = CheckDatabaseFile(Name(), &walker);
  EXPECT_TRUE(HasFinding(report, TKRVCheckFinding::TSeverity::Error, "marked free"));
  EXPECT_TRUE(HasFinding(report, TKRVCheckFinding::TSeverity::Error, "its record count is wrong"));
}

}  // namespace
}  // namespace korvel
