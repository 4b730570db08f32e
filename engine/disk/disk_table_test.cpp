// Disk tables: record pages and their slots, the record page index, navigation, the
// counters, repair, BLOB values small and large, and a model-checked random walk of
// inserts, updates and deletes that must read back the same before and after the file is
// opened again, with the structural checker finding nothing wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "engine/common/error_code_test_support.h"
#include "engine/common/little_endian.h"
#include "engine/core/table_test_support.h"
#include "engine/disk/disk_database.h"
#include "engine/disk/disk_database_data.h"
#include "engine/disk/disk_page_header.h"
#include "engine/disk/disk_table_data.h"
#include "engine/disk/disk_test_support.h"
#include "engine/disk/faulty_file_system.h"
#include "engine/disk/free_space_manager.h"
#include "engine/disk/small_record_page.h"
#include "engine/disk/structure_checker.h"
#include "engine/disk/table_content_walker.h"

namespace korvel {
namespace {

using testing::ErrorCode;
using testing::TableCursor;

// A database file with one table "T" (ID integer, NAME text of 20, MEMO memo) open through
// a cursor; Reopen closes everything and opens the file again.
class DiskTable : public ::testing::Test {
 protected:
  DiskTable() : path_(folder_.File("t.eda")) {
    TKRVDiskDatabase creator;
    creator.CreateDatabase(path_, TKRVCreateDatabaseOptions{});
    Open();
    CreateTable("T", Fields());
    OpenCursor(*cursor_, Table("T"));
  }
  ~DiskTable() override { Close(); }

  static TKRVFieldDefs Fields() {
    return testing::MakeFields({{"ID", dtInteger}, {"NAME", dtString, 20}, {"MEMO", dtMemo}});
  }

  void Open(IKRVFileSystem& fileSystem = LinuxFileSystem()) {
    file_ = std::make_unique<TKRVDiskDatabase>(fileSystem);
    file_->OpenDatabase(path_, TKRVOpenDatabaseOptions{});
    file_->SetLockRetry(testing::kTestLockTries, testing::kTestLockPauseMs);
    // Durability is the commit tests' matter: these commit without the sync barriers.
    file_->PageManager().SetSynchronous(false);
    file_->Connect(false);
    data_ = std::make_unique<TKRVDiskDatabaseData>(*file_);
    cursor_ = std::make_unique<TableCursor>("T");
  }
  void Close() {
    cursor_.reset();
    data_.reset();
    if (file_) file_->Disconnect(0);
    file_.reset();
  }
  void Reopen(IKRVFileSystem& fileSystem = LinuxFileSystem()) {
    Close();
    Open(fileSystem);
    OpenCursor(*cursor_, Table("T"));
  }

  // The test cursor reads the definitions before it attaches: the table is opened first.
  void OpenCursor(TableCursor& cursor, TKRVDiskTableData& table) {
    TableCursor opener(table.TableName());
    table.AttachCursor(opener);
    cursor.Open(table);
    table.DetachCursor(opener);
  }

  TKRVDiskTableData& Table(const std::string& name) {
    TableCursor probe(name);
    return static_cast<TKRVDiskTableData&>(*data_->GetTableData(probe));
  }
  void CreateTable(const std::string& name, const TKRVFieldDefs& fields) {
    TableCursor creator(name);
    data_->GetTableData(creator)->CreateTable(creator, fields, TKRVIndexDefs{}, TKRVConstraintDefs{});
  }

  TKRVDiskTableData& T() { return static_cast<TKRVDiskTableData&>(*cursor_->table); }
  const TKRVFieldDefs& Defs() { return T().FieldDefs(); }

  TKRVRecordID Insert(int32_t id, const std::string& name, const std::string& memo) {
    cursor_->NewRecord();
    testing::SetInt(Defs(), cursor_->RecordBuffer(), 0, id);
    testing::SetText(Defs(), cursor_->RecordBuffer(), 1, name);
    SetMemo(memo);
    EXPECT_TRUE(T().InsertRecord(*cursor_));
    return cursor_->RecordID();
  }
  void SetMemo(const std::string& memo) {
    TKRVBlobData data;
    data.Header.UncompressedSize = data.Header.StoredSize = static_cast<int64_t>(memo.size());
    if (!memo.empty()) {
      data.Data = KRVBuffer(memo.size());
      std::copy(memo.begin(), memo.end(), data.Data.data());
    }
    T().SetBlobData(*cursor_, 2, data, cursor_->RecordBuffer());
  }
  std::string Memo() {
    const TKRVBlobData data = T().GetBlobData(*cursor_, 2, cursor_->RecordBuffer());
    return std::string(reinterpret_cast<const char*>(data.Data.data()), data.Data.size());
  }
  void Position(const TKRVRecordID& id) {
    cursor_->SetRecordID(id);
    cursor_->SetBof(false);
    cursor_->SetEof(false);
    ASSERT_EQ(T().GetRecord(*cursor_, grmCurrent), grrOK);
  }
  // Every row in physical order as id -> (name, memo).
  std::map<int32_t, std::pair<std::string, std::string>> Rows() {
    std::map<int32_t, std::pair<std::string, std::string>> rows;
    cursor_->SetBof(true);
    cursor_->SetEof(false);
    while (T().GetRecord(*cursor_, grmNext) == grrOK)
      rows[testing::GetInt(Defs(), cursor_->RecordBuffer(), 0)] = {testing::GetText(Defs(), cursor_->RecordBuffer(), 1),
                                                                  Memo()};
    return rows;
  }
  int32_t UsedPages() {
    int32_t used = 0;
    for (int32_t p = 0; p < file_->PageManager().Header().TotalPageCount; ++p)
      used += file_->PageManager().FreeSpace().IsPageUsed(p) ? 1 : 0;
    return used;
  }
  TKRVCheckReport Check() {
    TKRVDiskTableContentWalker walker;
    return CheckDatabaseFile(path_, &walker);
  }

  testing::TestFolder folder_;
  std::string path_;
  std::unique_ptr<TKRVDiskDatabase> file_;
  std::unique_ptr<TKRVDiskDatabaseData> data_;
  std::unique_ptr<TableCursor> cursor_;
};

TEST(SmallRecordPage, RecordsPerPageAndTheirBitmap) {
  struct Case {
    int32_t dataSize, recordSize, perPage, bitmap;
  };
  for (const Case& c : {Case{4056, 100, 40, 5}, Case{4056, 4054, 1, 1}, Case{4056, 4055, 0, 0}, Case{4056, 1, 3604, 451}}) {
    SCOPED_TRACE(c.recordSize);
    const int32_t perPage = TKRVSmallRecordPage::RecordsPerPageFor(c.dataSize, c.recordSize);
    EXPECT_EQ(perPage, c.perPage);
    EXPECT_EQ(TKRVSmallRecordPage::BitmapSizeFor(perPage), c.bitmap);
    if (perPage > 0) {
      EXPECT_LE(c.bitmap + int64_t{perPage} * c.recordSize, c.dataSize - 1);
    }
  }
  std::vector<uint8_t> data(4056);
  EXPECT_EQ(ErrorCode([&] { TKRVSmallRecordPage(data.data(), 4056, 41, 100); }), 20140);
}

TEST(SmallRecordPage, SlotsFillFromTheLowestFreeAndWalkBothWays) {
  std::vector<uint8_t> data(4056);
  TKRVSmallRecordPage page(data.data(), 4056, 40, 100);
  std::vector<uint8_t> record(100, 7);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(page.AddRecord(record.data()), i);
  EXPECT_EQ(ErrorCode([&] { page.AddRecord(record.data()); }), 20141);
  for (int32_t slot : {3, 9, 17}) EXPECT_TRUE(page.DeleteRecord(slot));
  EXPECT_FALSE(page.DeleteRecord(9));
  EXPECT_FALSE(page.ReadRecord(9, record.data()));
  EXPECT_EQ(page.FindFreeSlot(), 3);
  EXPECT_EQ(page.NextRecord(8), 10);
  EXPECT_EQ(page.PriorRecord(17), 16);
  EXPECT_EQ(page.CountBefore(17), 15);
  EXPECT_EQ(page.RecordByIndex(15), 18);
  EXPECT_EQ(page.RecordCount(), 37);
  EXPECT_EQ(page.LastRecord(), 39);
}

TEST_F(DiskTable, ATableWhoseRecordCannotFitAPageIsNotCreated) {
  EXPECT_EQ(ErrorCode([&] { CreateTable("Big", testing::MakeFields({{"S", dtString, 5000}})); }), 20174);
  EXPECT_EQ(ErrorCode([&] { CreateTable("None", TKRVFieldDefs{}); }), 20128);
  EXPECT_EQ(file_->TableNames(), std::vector<std::string>{"T"});
  EXPECT_EQ(Check().ErrorCount(), 0);
}

TEST_F(DiskTable, RowsAndValuesMatchAModelThroughChangesAndReopening) {
  std::mt19937 random(1405);
  std::map<int32_t, std::pair<std::string, std::string>> model;
  std::map<int32_t, TKRVRecordID> ids;
  // Sizes around the edges: empty, small, the last small and first large sizes of a 4096
  // page, a large value whose bytes end exactly at a page end, and several pages.
  const std::vector<size_t> sizes = {0, 1, 300, 4031, 4032, 4024 + 4056, 12000};
  int32_t next = 1;
  for (int step = 0; step < 600; ++step) {
    const int op = model.empty() ? 0 : static_cast<int>(random() % 3);
    const std::string memo(sizes[random() % sizes.size()], static_cast<char>('a' + step % 26));
    if (op == 0) {
      const std::string name = "N" + std::to_string(next);
      ids[next] = Insert(next, name, memo);
      model[next++] = {name, memo};
      continue;
    }
    auto it = std::next(model.begin(), static_cast<long>(random() % model.size()));
    Position(ids[it->first]);
    if (op == 1) {
      testing::SetText(Defs(), cursor_->RecordBuffer(), 1, "U" + std::to_string(step));
      SetMemo(memo);
      ASSERT_TRUE(T().UpdateRecord(*cursor_));
      it->second = {"U" + std::to_string(step), memo};
    } else {
      ASSERT_TRUE(T().DeleteRecord(*cursor_));
      ids.erase(it->first);
      model.erase(it);
    }
  }
  ASSERT_EQ(Rows(), model);
  EXPECT_EQ(T().RecordManager().RecordCount(), static_cast<int64_t>(model.size()));
  Reopen();
  EXPECT_EQ(Rows(), model);
  EXPECT_EQ(T().RecordManager().RecordCount(), static_cast<int64_t>(model.size()));
  const TKRVCheckReport report = Check();
  EXPECT_TRUE(report.Ok()) << ::testing::PrintToString(report.Lines());
  // Every page in use belongs to something the checker reached: nothing leaked.
  EXPECT_EQ(report.UsedPages, report.ReachedPages);

  // Emptied, the table holds no record or BLOB page: only the pages it had when new.
  for (const auto& [id, recordID] : ids) {
    Position(recordID);
    ASSERT_TRUE(T().DeleteRecord(*cursor_));
  }
  EXPECT_EQ(T().DiskRecordManager().LastPage(-2), -1);
  EXPECT_EQ(Rows().size(), 0u);
  EXPECT_TRUE(Check().Ok());
}

TEST_F(DiskTable, ValuesTakeTheirPagesAndGiveThemBack) {
  struct Case {
    const char* name;
    size_t size;
    int32_t pages;
  };
  // D = 4056: 4031 bytes share a BLOB page; 4032 take their own page with the list behind
  // them; 4024 + 4056 bytes end exactly at the end of their second page, so the list gets
  // a third.
  for (const Case& c : {Case{"small", 4031, 1}, Case{"large", 4032, 2}, Case{"exact end", 4024 + 4056, 3}}) {
    SCOPED_TRACE(c.name);
    Insert(1, "keeps the record page", "");
    const int32_t before = UsedPages();
    const TKRVRecordID id = Insert(2, "v", std::string(c.size, 'z'));
    EXPECT_EQ(UsedPages() - before, c.pages);
    Position(id);
    EXPECT_EQ(Memo(), std::string(c.size, 'z'));
    // An empty value in its place frees the pages and leaves no reference.
    SetMemo("");
    ASSERT_TRUE(T().UpdateRecord(*cursor_));
    EXPECT_EQ(UsedPages(), before);
    Position(id);
    EXPECT_TRUE(IsFieldNull(cursor_->RecordBuffer(), 2));
    EXPECT_EQ(Memo(), "");
    ASSERT_TRUE(T().DeleteRecord(*cursor_));
    cursor_->SetBof(true);
    ASSERT_EQ(T().GetRecord(*cursor_, grmNext), grrOK);
    ASSERT_TRUE(T().DeleteRecord(*cursor_));
  }
}

TEST_F(DiskTable, NavigationFromAPageThatNowBelongsToAnotherTable) {
  // A cursor of T stands on a record id whose page holds another table's records (the
  // page was freed by T and taken by U since).
  CreateTable("U", Fields());
  TableCursor other("U");
  OpenCursor(other, Table("U"));
  other.NewRecord();
  testing::SetInt(other.table->FieldDefs(), other.RecordBuffer(), 0, 9);
  ASSERT_TRUE(other.table->InsertRecord(other));
  const TKRVRecordID foreign = other.RecordID();
  const TKRVRecordID kept = Insert(3, "c", "");
  ASSERT_NE(foreign.Number, kept.Number);

  struct Case {
    TKRVGetRecordMode mode;
    int result;
  };
  for (const Case& c : {Case{grmNext, grrEOF}, Case{grmCurrent, grrError}, Case{grmPrior, grrOK}}) {
    cursor_->SetRecordID(foreign);
    cursor_->SetBof(false);
    cursor_->SetEof(false);
    EXPECT_EQ(T().GetRecord(*cursor_, c.mode), c.result) << c.mode;
  }
  // Prior started again from the last record.
  EXPECT_EQ(cursor_->RecordID(), kept);
  // Repair mode relaxes only the stamp test: the other table's page stays foreign.
  file_->PageManager().FreeSpace().SetRepairMode(true);
  cursor_->SetRecordID(foreign);
  EXPECT_EQ(T().GetRecord(*cursor_, grmCurrent), grrError);
  file_->PageManager().FreeSpace().SetRepairMode(false);
  other.Close();
}

TEST_F(DiskTable, WrongCountersAndRepairRebuildTheRecordPageIndex) {
  for (int i = 0; i < 100; ++i) Insert(i, "r" + std::to_string(i), i % 10 == 0 ? "memo" : "");
  const int32_t version = T().RecordManager().Version();
  // Counters that disagree with the pages (a count the index does not add up to).
  T().DiskRecordManager().SetCounters(7, version);
  cursor_->NewRecord();
  testing::SetInt(Defs(), cursor_->RecordBuffer(), 0, 1000);
  ASSERT_TRUE(T().InsertRecord(*cursor_));
  Reopen();
  EXPECT_EQ(T().RecordManager().RecordCount(), 101);
  EXPECT_EQ(Rows().size(), 101u);
  // In repair mode the index is rebuilt from a scan of the pages whatever the counters say.
  Close();
  Open();
  file_->PageManager().FreeSpace().SetRepairMode(true);
  OpenCursor(*cursor_, Table("T"));
  EXPECT_EQ(T().RecordManager().RecordCount(), 101);
  EXPECT_EQ(Rows().size(), 101u);
  EXPECT_TRUE(Check().Ok());
}

TEST_F(DiskTable, TheCheckerFindsARecordPageThatDisagreesWithItsIndex) {
  const TKRVRecordID id = Insert(1, "a", "b");
  Insert(2, "c", "");
  Close();
  // A slot marked used that the index does not count, with the page's checksum sealed
  // again so that only the content is wrong.
  std::vector<uint8_t> bytes = testing::ReadBytes(path_);
  uint8_t* page = bytes.data() + 380 + int64_t{id.Number} * 4096;
  page[kDiskPageHeaderSize] |= 0x80;
  SealPlainPage(page, 4096);
  testing::WriteBytes(path_, bytes);
  const TKRVCheckReport report = Check();
  ASSERT_EQ(report.ErrorCount(), 1) << ::testing::PrintToString(report.Lines());
  EXPECT_NE(report.Lines().front().find("holds 3 records, its index entry says 2"), std::string::npos);
  Open();
}

TEST_F(DiskTable, AReaderOfAHeldFileSeesEveryLaterCommit) {
  Insert(1, "a", "first");
  // A second opener of the file the fixture holds: it reads, and may not write.
  TKRVDiskDatabase observer;
  observer.OpenDatabase(path_, TKRVOpenDatabaseOptions{});
  observer.SetLockRetry(testing::kTestLockTries, testing::kTestLockPauseMs);
  observer.Connect(false);
  ASSERT_TRUE(observer.ReadOnly());
  {
    TKRVDiskDatabaseData data(observer);
    TableCursor reader("T");
    TableCursor opener("T");
    auto& table = static_cast<TKRVDiskTableData&>(*data.GetTableData(opener));
    table.AttachCursor(opener);
    reader.Open(table);
    table.DetachCursor(opener);
    auto count = [&] {
      int rows = 0;
      reader.SetBof(true);
      reader.SetEof(false);
      while (table.GetRecord(reader, grmNext) == grrOK) ++rows;
      return rows;
    };
    EXPECT_EQ(count(), 1);
    // The writer commits twice more, once with a value of pages of its own.
    Insert(2, "b", std::string(9000, 'b'));
    Insert(3, "c", "");
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(table.RecordManager().RecordCount(), 3);
    reader.SetBof(true);
    ASSERT_EQ(table.GetRecord(reader, grmNext), grrOK);
    ASSERT_EQ(table.GetRecord(reader, grmNext), grrOK);
    const TKRVBlobData value = table.GetBlobData(reader, 2, reader.RecordBuffer());
    EXPECT_EQ(value.Data.size(), 9000u);
    reader.NewRecord();
    EXPECT_NE(ErrorCode([&] { table.InsertRecord(reader); }), 0);
    reader.Close();
  }
  observer.Disconnect(0);
}

TEST_F(DiskTable, ReferencesWithTheId255OfOtherWritersReadTheirValues) {
  // This engine never hands out the id 255, but files of other writers may hold a small
  // value with that id, or a large value's reference with 255 in place of -1. Both must
  // read back, and deleting the small one must not be taken for a large value's delete
  // (which would free pages that are not its own).
  const std::string small = "k\xFC\xE7\xFCk de\xF0" "er", large(9000, 'b');
  const TKRVRecordID smallRow = Insert(1, "small", small);
  const TKRVRecordID largeRow = Insert(2, "large", large);
  TKRVDiskPageManager& pages = file_->PageManager();
  const int32_t recordSize = T().DiskRecordManager().RecordSize();
  const int32_t memoOffset = Defs().GetItem(2).StorageOffset();
  // Writes `id` into the stored reference of a row; answers the page the reference names.
  auto setReferenceID = [&](const TKRVRecordID& row, uint16_t id) {
    TKRVPinnedPage page = pages.GetPage(kSystemSessionID, row.Number);
    TKRVSmallRecordPage slots(page->PageData(), pages.PageDataSize(),
                              TKRVSmallRecordPage::RecordsPerPageFor(pages.PageDataSize(), recordSize), recordSize);
    uint8_t* reference = const_cast<uint8_t*>(slots.Slot(row.Slot)) + memoOffset;
    StoreU16(reference + 4, id);
    page->Dirty = true;
    return LoadI32(reference);
  };
  const int32_t smallPage = setReferenceID(smallRow, 255);
  {
    TKRVPinnedPage page = pages.GetPage(kSystemSessionID, smallPage);
    ASSERT_EQ(LoadU16(page->PageData()), 1) << "the value is alone on its BLOB page";
    StoreU16(page->PageData() + 2, 255);
    page->Dirty = true;
  }
  setReferenceID(largeRow, 255);
  file_->Commit(kSystemSessionID, false);
  Reopen();
  const std::map<int32_t, std::pair<std::string, std::string>> both = {{1, {"small", small}}, {2, {"large", large}}};
  EXPECT_EQ(Rows(), both);

  const int32_t used = UsedPages();
  Position(smallRow);
  ASSERT_TRUE(T().DeleteRecord(*cursor_));
  EXPECT_EQ(UsedPages(), used - 1) << "only the small value's shared page is freed";
  EXPECT_EQ(Rows(), (std::map<int32_t, std::pair<std::string, std::string>>{{2, {"large", large}}}));
  Position(largeRow);
  ASSERT_TRUE(T().DeleteRecord(*cursor_));
  const TKRVCheckReport report = Check();
  EXPECT_TRUE(report.Ok()) << ::testing::PrintToString(report.Lines());
  EXPECT_EQ(report.UsedPages, report.ReachedPages) << "the large value's pages went with it";
}

TEST_F(DiskTable, AnUpdateThatFailsWritingLeavesTheLastCommitIntact) {
  // Every write of an update that replaces a small value with a large one fails in turn
  // (EIO): the update is refused, and the file opened again holds the rows as last
  // committed and passes the checker.
  const std::map<int32_t, std::pair<std::string, std::string>> committed = {
      {1, {"bir", "kısa"}}, {2, {"iki", std::string(5000, 'i')}}, {3, {"üç", ""}}};
  std::map<int32_t, TKRVRecordID> ids;
  for (const auto& [id, row] : committed) ids[id] = Insert(id, row.first, row.second);
  std::map<int32_t, std::pair<std::string, std::string>> expected;
  Close();
  const std::string saved = folder_.File("saved.eda");
  std::filesystem::copy_file(path_, saved);

  auto update = [&] {
    Position(ids[1]);
    testing::SetText(Defs(), cursor_->RecordBuffer(), 1, "bir yeni");
    SetMemo(std::string(9000, 'y'));
    bool done = false;
    try {
      done = T().UpdateRecord(*cursor_);
    } catch (const EKRVException&) {
    }
    // As a cancelled edit does: the value assigned and not stored is let go.
    if (!done) T().DiscardRecordBlobs(*cursor_);
    return done;
  };
  // The writes the update makes, counted on a run without a fault.
  int64_t first = 0, last = 0;
  {
    TKRVFaultyFileSystem counting(LinuxFileSystem(), testing::FaultPlan("op=pwrite,n=999999,action=eio"));
    Reopen(counting);
    first = counting.Counts().Writes + 1;
    ASSERT_TRUE(update());
    last = counting.Counts().Writes;
    Close();
  }
  ASSERT_GT(last, first);
  int usable = 0;
  for (int64_t n = first; n <= last; ++n) {
    SCOPED_TRACE("write " + std::to_string(n));
    std::filesystem::copy_file(saved, path_, std::filesystem::copy_options::overwrite_existing);
    {
      TKRVFaultyFileSystem faulty(LinuxFileSystem(), testing::FaultPlan("op=pwrite,n=" + std::to_string(n) + ",action=eio"));
      Reopen(faulty);
      EXPECT_FALSE(update());
      EXPECT_TRUE(faulty.Fired());
      // Where the file can still be written (the journal failed before the database was
      // touched), a later change commits alone, without any part of the failed one.
      expected = committed;
      const int later = ErrorCode([&] { Insert(4, "dört", "sonra"); });
      if (later == 0) {
        expected[4] = {"dört", "sonra"};
        ++usable;
      } else {
        EXPECT_TRUE(later == 40401 || later == 40402) << later;
      }
      // A write that failed leaves the connection lost (40401) until the file is opened
      // again; leaving it says so or says nothing.
      cursor_.reset();
      data_.reset();
      const int code = ErrorCode([&] { file_->Disconnect(0); });
      EXPECT_TRUE(code == 0 || code == 40401) << code;
      file_.reset();
    }
    Reopen();
    std::map<int32_t, std::pair<std::string, std::string>> rows;
    EXPECT_EQ(ErrorCode([&] { rows = Rows(); }), 0);
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(T().RecordManager().RecordCount(), static_cast<int64_t>(expected.size()));
    Close();
    EXPECT_FALSE(std::filesystem::exists(path_ + "-journal")) << "opening again rolled the journal back";
    const TKRVCheckReport report = Check();
    EXPECT_TRUE(report.Ok()) << ::testing::PrintToString(report.Lines());
  }
  EXPECT_GE(usable, 1) << "a failure that leaves the file writable was among them";
  Open();  // for the fixture's close
}

TEST_F(DiskTable, ACursorThatHasTheTableToItselfShutsOtherCursorsOut) {
  Insert(1, "bir", "x");
  TKRVDiskTableData& table = T();
  auto open = [&](TableCursor& cursor, bool exclusive) {
    cursor.SetExclusive(exclusive);
    const int code = ErrorCode([&] { cursor.Open(table); });
    if (code != 0) cursor.table = nullptr;  // nothing attached
    return code;
  };
  TableCursor exclusive("T");
  EXPECT_EQ(open(exclusive, true), 20242) << "another cursor has the table open";
  cursor_->Close();
  ASSERT_EQ(open(exclusive, true), 0);
  for (const bool secondExclusive : {false, true}) {
    TableCursor second("T");
    EXPECT_EQ(open(second, secondExclusive), 20242) << (secondExclusive ? "exclusive" : "shared") << " second cursor";
  }
  exclusive.Close();
  TableCursor shared("T");
  ASSERT_EQ(open(shared, false), 0) << "the table is free again";
  TableCursor another("T");
  EXPECT_EQ(open(another, false), 0) << "shared cursors share";
  shared.SetBof(true);
  EXPECT_EQ(table.GetRecord(shared, grmNext), grrOK);
  EXPECT_EQ(testing::GetInt(table.FieldDefs(), shared.RecordBuffer(), 0), 1);
}

TEST_F(DiskTable, ValuesCachedForABufferNobodyReleasedAreReportedWhenTheTableCloses) {
  Insert(1, "bir", "saklı");
  // A value assigned into a second record buffer that is never posted nor released.
  KRVBuffer forgotten(static_cast<size_t>(Defs().MemoryRecordSize()));
  cursor_->InitRecord(forgotten.data(), true);
  TKRVBlobData data;
  data.Header.UncompressedSize = data.Header.StoredSize = 3;
  data.Data = KRVBuffer(3);
  T().SetBlobData(*cursor_, 2, data, forgotten.data());
  TKRVDiskTableData& table = T();
  EXPECT_EQ(ErrorCode([&] { cursor_->Close(); }), 20150);
  cursor_->table = nullptr;
  EXPECT_FALSE(table.IsOpen()) << "the table is closed all the same";
  Reopen();
  EXPECT_EQ(Rows(), (std::map<int32_t, std::pair<std::string, std::string>>{{1, {"bir", "saklı"}}}));
  // A buffer whose values were released closes quietly.
  T().SetBlobData(*cursor_, 2, data, forgotten.data());
  T().FreeBlob(forgotten.data(), 2);
  EXPECT_EQ(ErrorCode([&] { cursor_->Close(); }), 0);
}

TEST_F(DiskTable, DropEmptyAndRenameKeepTheFileSound) {
  for (int i = 0; i < 50; ++i) Insert(i, "r", std::string(i % 2 ? 5000 : 20, 'm'));
  T().EmptyTable(*cursor_);
  EXPECT_EQ(Rows().size(), 0u);
  Insert(1, "after", "x");
  cursor_->Close();
  Table("T").RenameTable("Yeni");
  EXPECT_EQ(file_->TableNames(), std::vector<std::string>{"Yeni"});
  TableCursor renamed("Yeni");
  OpenCursor(renamed, Table("Yeni"));
  EXPECT_EQ(renamed.table->RecordManager().RecordCount(), 1);
  renamed.Close();
  EXPECT_TRUE(Check().Ok());
  Table("Yeni").DeleteTable(-2, false);
  EXPECT_TRUE(file_->TableNames().empty());
  const TKRVCheckReport report = Check();
  EXPECT_TRUE(report.Ok()) << ::testing::PrintToString(report.Lines());
  EXPECT_EQ(report.UsedPages, report.ReachedPages);
}

}  // namespace
}  // namespace korvel
