// The local cursor's operations and their codes over memory and temporary tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/access/access_test_support.h"
#include "engine/core/record_layout.h"

namespace korvel {
namespace {

using testing::EngineTest;
using testing::ErrorCode;

// Each test starts with memory table "A" (ID and N integers, M memo, index BY_N on N) and table
// "OTHER" with one integer X.
class LocalCursor : public EngineTest {
 protected:
  LocalCursor() {
    TKRVIndexDefs indexes;
    testing::AddIndexDef(indexes, "BY_N", {"N"});
    CreateMemoryTable("A", testing::MakeFields({{"ID", dtInteger}, {"N", dtInteger}, {"M", dtMemo}}), indexes);
    CreateMemoryTable("OTHER", testing::MakeFields({{"X", dtInteger}}));
  }

  // With open=false the cursor stays closed, so table operations on a missing name fail in that
  // operation rather than in OpenTable.
  std::unique_ptr<TKRVLocalCursor> Cursor(std::string_view table, bool open = true) {
    auto cursor = std::make_unique<TKRVLocalCursor>(MemorySession());
    TKRVLocalCursorOptions options;
    options.TableName = std::string(table);
    cursor->SetOptions(options);
    if (open) cursor->OpenTable();
    return cursor;
  }

  // Inserts (id, n) through the cursor's own buffer.
  static void Insert(TKRVLocalCursor& cursor, int32_t id, int32_t n) {
    uint8_t* row = cursor.RecordBuffer();
    // InitRecord with defaults clears the previous row from the shared buffer. Fields 0 and 1 are
    // ID and N.
    cursor.InitRecord(row, true);
    testing::SetInt(cursor.TableFieldDefs(), row, 0, id);
    testing::SetInt(cursor.TableFieldDefs(), row, 1, n);
    ASSERT_EQ(cursor.Post(true), 0);
  }
};

// ErrorCode gives 0 when the operation does not throw. The cases run in order on one closed
// cursor, so the "and back" rename depends on the case before it.
TEST_F(LocalCursor, TableOperationCodes) {
  auto cursor = Cursor("A", false);
  struct Case {
    const char* name;
    std::function<void()> operation;
    int code;
  };
  const std::vector<Case> cases = {
      {"rename into itself", [&] { cursor->RenameTable("A"); }, 30452},
      {"rename onto another table", [&] { cursor->RenameTable("other"); }, 30451},
      {"a change of letter case alone", [&] { cursor->RenameTable("a"); }, 0},
      {"and back", [&] { cursor->RenameTable("A"); }, 0},
      {"open a missing memory table", [&] { Cursor("NONE"); }, 10028},
      {"delete a missing table", [&] { Cursor("NONE", false)->DeleteTable(); }, 20132},
      {"empty a missing table", [&] { Cursor("NONE", false)->EmptyTable(); }, 20133},
      {"rename a missing table", [&] { Cursor("NONE", false)->RenameTable("B"); }, 20134},
      {"add an index whose name is taken", [&] {
         // "by_n" collides with the existing "BY_N", so index names are compared without letter
         // case (20022).
         auto open = Cursor("A");
         TKRVIndexDefs defs;
         open->AddIndex(testing::AddIndexDef(defs, "by_n", {"ID"}));
       }, 20022},
      {"delete a missing index", [&] { Cursor("A")->DeleteIndex("NONE"); }, 20021},
      {"copy from a field number beyond the list", [&] {
         // Table "A" has three fields, so field 7 is out of range on the source side (10501).
         auto from = Cursor("A");
         auto to = Cursor("OTHER");
         from->CopyFieldValue(7, false, *to, 0);
       }, 10501},
      {"copy into a field number beyond the list", [&] {
         // "OTHER" has only field 0, so target field 3 gives 10502.
         auto from = Cursor("A");
         auto to = Cursor("OTHER");
         from->CopyFieldValue(0, false, *to, 3);
       }, 10502},
      {"a filter text without an expression compiler", [&] { Cursor("A")->SetFilter("N > 1", false, true); }, 40500},
      {"a switch to an unknown index", [&] { Cursor("A")->SwitchToIndex("NONE"); }, 10325},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorCode(c.operation), c.code);
  }
  // The case-only round trip ("A" to "a" and back) leaves the table under its name.
  EXPECT_TRUE(MemorySession().TableExists("A"));
}

TEST_F(LocalCursor, RowChangesAnswerTheirOutcomes) {
  auto editor = Cursor("A");
  auto other = Cursor("A");
  for (int i = 1; i <= 3; ++i) Insert(*editor, i, 10 * i);
  KRVBuffer backup(static_cast<size_t>(editor->SavedRowSize()));
  // The buffer is stamped with its row's id, as a dataset buffer carries its bookmark.
  auto readFirst = [&](TKRVLocalCursor& cursor) {
    cursor.First();
    ASSERT_EQ(cursor.GetRecord(grmNext), grrOK);
    cursor.SetBufferRecordID(cursor.RecordBuffer(), cursor.RecordID());
  };
  // An edit posted after another cursor changed the row: -4, the other's values stay.
  readFirst(*editor);
  // The backup copies the row as read, covering SavedRowSize bytes: record, id and flag. It later
  // serves as OldBuffer.
  std::memcpy(backup.data(), editor->RecordBuffer(), backup.size());
  EXPECT_EQ(editor->Edit(), 0);
  readFirst(*other);
  testing::SetInt(other->TableFieldDefs(), other->RecordBuffer(), 1, 99);
  // This cursor posts with no old row to compare, so its update succeeds.
  other->SetOldBuffer(nullptr);
  ASSERT_EQ(other->Post(false), 0);
  testing::SetInt(editor->TableFieldDefs(), editor->RecordBuffer(), 1, 11);
  // The backup holds N=10 while the stored row now has 99, so Post answers -4 and the stored 99 is
  // kept.
  editor->SetOldBuffer(backup.data());
  EXPECT_EQ(editor->Post(false), krvUpdateModifiedByOther);
  readFirst(*other);
  EXPECT_EQ(testing::GetInt(other->TableFieldDefs(), other->RecordBuffer(), 1), 99);
  // A delete of a row changed meanwhile: -5; of a row another cursor deleted: -7; an edit
  // of a deleted row: -6.
  readFirst(*editor);
  readFirst(*other);
  testing::SetInt(other->TableFieldDefs(), other->RecordBuffer(), 1, 98);
  ASSERT_EQ(other->Post(false), 0);
  // The editor's buffer still shows N=99 from its read, but the row now holds 98, so Delete
  // answers -5.
  EXPECT_EQ(editor->Delete(), krvDeleteModifiedByOther);
  readFirst(*editor);
  readFirst(*other);
  ASSERT_EQ(other->Delete(), 0);
  EXPECT_EQ(editor->Delete(), krvDeleteDeletedByOther);
  // The deleted row's buffer serves as its own old row, so the update finds no stored row and
  // answers -6.
  std::memcpy(backup.data(), editor->RecordBuffer(), backup.size());
  editor->SetOldBuffer(backup.data());
  EXPECT_EQ(editor->Post(false), krvUpdateDeletedByOther);
  // Three rows were inserted and one deleted, leaving 2.
  EXPECT_EQ(editor->GetRecordCount(), 2);
}

TEST_F(LocalCursor, TemporaryTablesRefuseUpdatesAndDeletesAndGoWithTheirLastCursor) {
  TKRVLocalSession temp;
  temp.SetDatabaseName("TEMP");
  temp.SetConnected(true);
  TKRVLocalCursor cursor(temp);
  TKRVLocalCursorOptions options;
  options.TableName = "RESULT";
  options.TemporaryDatabase = true;
  options.CreateIfMissing = true;
  cursor.SetOptions(options);
  // Fields and offsets are set before OpenTable because CreateIfMissing creates the table from the
  // cursor's definitions.
  cursor.TableFieldDefs().Assign(testing::MakeFields({{"X", dtInteger}}));
  cursor.TableFieldDefs().ComputeOffsets();
  cursor.OpenTable();
  cursor.InitRecord(cursor.RecordBuffer(), true);
  testing::SetInt(cursor.TableFieldDefs(), cursor.RecordBuffer(), 0, 5);
  // Inserting is allowed on a temporary table; Edit (-9) and Delete (-10) are refused.
  ASSERT_EQ(cursor.Post(true), 0);
  EXPECT_EQ(cursor.Edit(), krvCannotUpdateTemporary);
  EXPECT_EQ(cursor.Delete(), krvCannotDeleteTemporary);
  EXPECT_TRUE(temp.TableExists("RESULT"));
  // This cursor is the table's only one, so closing it drops the table.
  cursor.CloseTable();
  EXPECT_FALSE(temp.TableExists("RESULT"));
}

TEST_F(LocalCursor, FiltersLimitCountsAndRecordNumbers) {
  auto cursor = Cursor("A");
  // N = i % 3, so only IDs 3, 6 and 9 pass the callback: count 3, the first passing row is ID 3,
  // and the second has record number 2.
  for (int i = 1; i <= 10; ++i) Insert(*cursor, i, i % 3);
  const TKRVFieldDefs& defs = cursor->TableFieldDefs();
  cursor->SetFilterCallback([&](const uint8_t* record) { return testing::GetInt(defs, record, 1) == 0; });
  EXPECT_EQ(cursor->GetRecordCount(), 3);
  cursor->First();
  ASSERT_EQ(cursor->GetRecord(grmNext), grrOK);
  EXPECT_EQ(testing::GetInt(defs, cursor->RecordBuffer(), 0), 3);
  ASSERT_EQ(cursor->GetRecord(grmNext), grrOK);
  EXPECT_EQ(cursor->GetRecNo(), 2);
  cursor->SetFilterCallback(nullptr);
  EXPECT_EQ(cursor->GetRecordCount(), 10);
  // Locate on an indexed field and on another, and a value search by comparison.
  const std::vector<std::string> n{"N"};
  const std::vector<TKRVVariant> two{[] {
    TKRVVariant v;
    v.SetAsInteger(2);
    return v;
  }()};
  // The first row with N=2 is ID 2.
  EXPECT_TRUE(cursor->Locate(n, two, false, false));
  EXPECT_EQ(testing::GetInt(defs, cursor->RecordBuffer(), 0), 2);
  TKRVVariant seven;
  seven.SetAsInteger(7);
  // The first ID greater than 7 is 8.
  EXPECT_TRUE(cursor->LocateValue("ID", sopGreater, seven));
  EXPECT_EQ(testing::GetInt(defs, cursor->RecordBuffer(), 0), 8);
  // A sort by a temporary index reads in its order.
  const std::vector<std::string> byN{"N"}, desc{"DESC"};
  // In descending N the first row has N=2, the largest value of i % 3.
  cursor->SortByFields(byN, desc, {});
  cursor->First();
  ASSERT_EQ(cursor->GetRecord(grmNext), grrOK);
  EXPECT_EQ(testing::GetInt(defs, cursor->RecordBuffer(), 1), 2);
}

TEST_F(LocalCursor, BlobStreamsKeepTheirModes) {
  auto cursor = Cursor("A");
  Insert(*cursor, 1, 1);
  cursor->First();
  ASSERT_EQ(cursor->GetRecord(grmNext), grrOK);
  cursor->SetBufferRecordID(cursor->RecordBuffer(), cursor->RecordID());
  // Field 2 is the memo M.
  TKRVStream* reader = cursor->OpenBlob(2, TKRVDatasetEditState::Browse, bmRead);
  EXPECT_EQ(ErrorCode([&] { reader->WriteBuffer("x", 1); }), 10115);
  EXPECT_EQ(ErrorCode([&] { reader->SetSize(3); }), 10116);
  TKRVStream* writer = cursor->OpenBlob(2, TKRVDatasetEditState::Edit, bmWrite);
  // A second writing stream on the same field is refused while the writer is open.
  EXPECT_EQ(ErrorCode([&] { cursor->OpenBlob(2, TKRVDatasetEditState::Edit, bmReadWrite); }), 10115);
  EXPECT_EQ(ErrorCode([&] { cursor->OpenBlob(7, TKRVDatasetEditState::Edit, bmRead); }), 10110);
  writer->WriteBuffer("abc", 3);
  // CloseBlob stores the writer into the row and frees every stream of field 2, the reader
  // included, so none remain open.
  cursor->CloseBlob(2);
  EXPECT_EQ(cursor->OpenBlobCount(), 0);
  EXPECT_FALSE(IsFieldNull(cursor->RecordBuffer(), 2));
  // Cancel frees BLOB values the buffer holds that the stored row lacks, so M is null again.
  EXPECT_EQ(cursor->Cancel(false), 0);
  EXPECT_TRUE(IsFieldNull(cursor->RecordBuffer(), 2));
}

}  // namespace
}  // namespace korvel
