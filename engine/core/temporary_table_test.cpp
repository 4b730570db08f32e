// Temporary tables: records and index pages spill to temporary files beyond their share of
// the available memory (forced low here), or stay in memory when asked to.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/common/error_code_test_support.h"
#include "engine/common/little_endian.h"
#include "engine/core/table_test_support.h"
#include "engine/core/temporary_database.h"
#include "engine/core/temporary_page_manager.h"
#include "engine/core/temporary_record_manager.h"
#include "engine/core/temporary_table_data.h"
#include "platform/os/free_memory.h"

namespace korvel {
namespace {

using namespace korvel::testing;

// Forces the available memory for the scope of a test.
struct LowMemory {
  explicit LowMemory(int64_t bytes) { platform::SetFreePhysicalMemoryForTests(bytes); }
  ~LowMemory() { platform::SetFreePhysicalMemoryForTests(-1); }
};

TEST(TemporaryRecordManager, RecordsBeyondTheMemoryShareGoToTheFile) {
  LowMemory low(100000);  // a tenth is 10000 bytes: 1250 records of 8 bytes
  TKRVTemporaryRecordManager records(8, false);
  EXPECT_EQ(records.MemoryLimit(), 1250);
  EXPECT_EQ(ErrorCode([] { TKRVTemporaryRecordManager zero(0, false); }), 10124);
  uint8_t buffer[8];
  for (int64_t n = 0; n < 3000; ++n) {
    StoreI64(buffer, n * 7);
    TKRVRecordID id;
    ASSERT_TRUE(records.InsertRecord(0, buffer, id));
    ASSERT_EQ(TKRVTemporaryRecordManager::NumberOfId(id), n);
    ASSERT_LE(records.BufferedCount(), records.BufferRecords());
    // Record MemoryLimit is the first in the file, at offset 0, once its buffer is out.
    if (n == records.MemoryLimit() + records.BufferRecords()) {
      ASSERT_TRUE(records.HasFile());
      uint8_t first[8];
      records.File()->SetPosition(0);
      ASSERT_EQ(records.File()->Read(first, 8), 8);
      EXPECT_EQ(LoadI64(first), int64_t{records.MemoryLimit()} * 7);
    }
  }
  EXPECT_EQ(records.MemoryCount(), 1250);
  // Every record reads back, from memory, the file and the write buffer; in both directions.
  TKRVRecordRequest request;
  request.Buffer = buffer;
  request.Mode = grmNext;
  request.AtBOF = true;
  int64_t expected = 0;
  for (;; ++expected) {
    records.GetRecord(0, request);
    if (request.Result != grrOK) break;
    ASSERT_EQ(LoadI64(buffer), expected * 7);
  }
  EXPECT_EQ(expected, 3000);
  EXPECT_EQ(request.Result, grrEOF);
  request.Mode = grmPrior;
  request.AtEOF = true;
  records.GetRecord(0, request);
  EXPECT_EQ(LoadI64(buffer), 2999 * 7);
  // A 48-bit id: the high part goes into the 16-bit part.
  EXPECT_EQ(TKRVTemporaryRecordManager::IdOfNumber(int64_t{1} << 33), (TKRVRecordID{0, 2}));
  // Appends only.
  EXPECT_FALSE(records.UpdateRecord(0, buffer, TKRVRecordID{0, 0}));
  TKRVRecordID id{0, 0};
  EXPECT_FALSE(records.DeleteRecord(0, id));
  records.Clear(0);
  EXPECT_FALSE(records.HasFile());
  EXPECT_EQ(records.RecordCount(), 0);
}

TEST(TemporaryRecordManager, KeepInMemoryNeverUsesAFile) {
  LowMemory low(1000);
  TKRVTemporaryRecordManager records(16, true);
  uint8_t buffer[16] = {};
  for (int n = 0; n < 5000; ++n) {
    TKRVRecordID id;
    ASSERT_TRUE(records.InsertRecord(0, buffer, id));
  }
  EXPECT_FALSE(records.HasFile());
  EXPECT_EQ(records.MemoryCount(), 5000);
  // An undone insert leaves the count and the version as they were.
  const int32_t version = records.Version();
  TKRVRecordID id;
  ASSERT_TRUE(records.InsertRecord(0, buffer, id));
  records.UndoInsert(0, id);
  EXPECT_EQ(records.RecordCount(), 5000);
  EXPECT_EQ(records.Version(), version);
}

TEST(TemporaryPageManager, PagesBeyondTheMemoryShareLiveInTheFile) {
  LowMemory low(10 * 4096 * 4);  // four pages in memory
  TKRVTemporaryPageManager pages(false);
  EXPECT_EQ(pages.MemoryPageLimit(), 4);
  std::vector<int32_t> numbers;
  for (int i = 0; i < 6; ++i) {
    TKRVPinnedPage page = pages.AddPage(0, kIndexPageType);
    page->PageData()[0] = static_cast<uint8_t>(i + 1);
    numbers.push_back(page->PageNo);
  }
  EXPECT_EQ(numbers, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  ASSERT_TRUE(pages.HasFile());
  // The first file page grew the file to half again what it needed; the second fitted.
  EXPECT_EQ(pages.File()->Size(), 4096 * 5 * 3 / 2);
  pages.ApplyChanges(0);
  pages.DropCachedPages();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(pages.GetPage(0, i)->PageData()[0], i + 1);
  EXPECT_EQ(pages.UsedPageCount(), 6);
  // File page numbers are not given out again.
  pages.RemovePage(0, 5);
  pages.ApplyChanges(0);
  EXPECT_EQ(pages.AddPage(0, kIndexPageType)->PageNo, 6);
  pages.DiscardChanges(0);
  EXPECT_EQ(ErrorCode([&] { pages.GetPage(0, 5); }), 10396);
  TKRVPage stray(&pages);
  stray.PageNo = 40;
  EXPECT_EQ(ErrorCode([&] { pages.WritePage(stray); }), 10397);
}

TEST(TemporaryTable, ASpilledTableWithAnIndexReadsBackInOrder) {
  LowMemory low(400000);  // a tenth: 40000 bytes of records, nine pages
  TKRVTemporaryDatabaseData database;
  TableCursor cursor("Sonuç");
  TKRVTableData* table = database.GetTableData(cursor);
  TKRVIndexDefs indexes;
  AddIndexDef(indexes, "BY_N", {"-N"});
  table->CreateTable(cursor, MakeFields({{"N", dtInteger}, {"S", dtString, 40}}), indexes, TKRVConstraintDefs());
  cursor.Open(*table);
  EXPECT_TRUE(table->IsTemporary());
  std::mt19937 rng(5);
  std::vector<int32_t> values;
  for (int i = 0; i < 3000; ++i) {
    cursor.NewRecord();
    values.push_back(static_cast<int32_t>(rng() % 100000));
    SetInt(table->FieldDefs(), cursor.RecordBuffer(), 0, values.back());
    SetText(table->FieldDefs(), cursor.RecordBuffer(), 1, "satır " + std::to_string(i));
    ASSERT_TRUE(table->InsertRecord(cursor));
  }
  auto& temp = static_cast<TKRVTemporaryTableData&>(*table);
  EXPECT_TRUE(temp.TemporaryRecordManager().HasFile());
  EXPECT_TRUE(temp.TemporaryPageManager().HasFile());
  table->IndexManager().CheckIntegrity(0);
  // Index order from the file-backed pages and records.
  std::sort(values.begin(), values.end(), std::greater<>());
  cursor.UseIndex("BY_N");
  cursor.SetBof(true);
  for (int32_t v : values) {
    ASSERT_EQ(table->GetRecord(cursor, grmNext), grrOK);
    ASSERT_EQ(GetInt(table->FieldDefs(), cursor.RecordBuffer(), 0), v);
  }
  EXPECT_EQ(table->GetRecord(cursor, grmNext), grrEOF);
  // Physical record numbers are sequence numbers; no updates or deletes.
  cursor.UseIndex("");
  table->SetRecNo(cursor, 2500);
  EXPECT_EQ(GetText(table->FieldDefs(), cursor.RecordBuffer(), 1), "satır 2499");
  EXPECT_EQ(table->GetRecNo(cursor), 2500);
  EXPECT_FALSE(table->UpdateRecord(cursor));
  EXPECT_FALSE(table->DeleteRecord(cursor));
  table->EmptyTable(cursor);
  EXPECT_FALSE(temp.TemporaryRecordManager().HasFile());
  EXPECT_EQ(table->GetRecordCount(0), 0);
}

TEST(TemporaryTable, AppendsMoveTheVersionSoPositionsAreSoughtAgain) {
  TKRVTemporaryDatabaseData database;
  TableCursor reader, writer;
  TKRVTableData* table = database.GetTableData(writer);
  TKRVIndexDefs indexes;
  AddIndexDef(indexes, "BY_N", {"N"});
  table->CreateTable(writer, MakeFields({{"N", dtInteger}}), indexes, TKRVConstraintDefs());
  writer.Open(*table);
  reader.Open(*table);
  for (int32_t n : {10, 20, 30}) {
    writer.NewRecord();
    SetInt(table->FieldDefs(), writer.RecordBuffer(), 0, n);
    ASSERT_TRUE(table->InsertRecord(writer));
  }
  reader.UseIndex("BY_N");
  reader.SetBof(true);
  ASSERT_EQ(table->GetRecord(reader, grmNext), grrOK);
  ASSERT_EQ(table->GetRecord(reader, grmNext), grrOK);  // on 20, its path cached
  const int32_t version = table->RecordManager().Version();
  // An append that sorts before the reader's record moves the entries of its page.
  writer.NewRecord();
  SetInt(table->FieldDefs(), writer.RecordBuffer(), 0, 5);
  ASSERT_TRUE(table->InsertRecord(writer));
  EXPECT_NE(table->RecordManager().Version(), version);
  ASSERT_EQ(table->GetRecord(reader, grmNext), grrOK);
  EXPECT_EQ(GetInt(table->FieldDefs(), reader.RecordBuffer(), 0), 30);
}

TEST(TemporaryTable, KeepInMemoryAndCreateErrors) {
  LowMemory low(1000);
  TKRVTemporaryDatabaseData database;
  TableCursor cursor;
  cursor.SetKeepInMemory(true);
  TKRVTableData* table = database.GetTableData(cursor);
  EXPECT_EQ(ErrorCode([&] { table->CreateTable(cursor, TKRVFieldDefs(), TKRVIndexDefs(), TKRVConstraintDefs()); }),
            10132);
  TKRVIndexDefs indexes;
  AddIndexDef(indexes, "BY_N", {"N"});
  table->CreateTable(cursor, MakeFields({{"N", dtInteger}}), indexes, TKRVConstraintDefs());
  cursor.Open(*table);
  for (int i = 0; i < 2000; ++i) {
    cursor.NewRecord();
    SetInt(table->FieldDefs(), cursor.RecordBuffer(), 0, i);
    ASSERT_TRUE(table->InsertRecord(cursor));
  }
  auto& temp = static_cast<TKRVTemporaryTableData&>(*table);
  EXPECT_FALSE(temp.TemporaryRecordManager().HasFile());
  EXPECT_FALSE(temp.TemporaryPageManager().HasFile());
  // Deleting the table with the cursor still open is refused; once closed it goes.
  EXPECT_EQ(ErrorCode([&] { table->DeleteTable(0, false); }), 20017);
  cursor.Close();
  table->DeleteTable(0, false);
  EXPECT_EQ(database.TableCount(), 0);
}

}  // namespace
}  // namespace korvel
