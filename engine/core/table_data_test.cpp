/*
 * Tests TKRVTableData on memory tables, mostly through MemoryFixture, which builds a database, a
 * table named T and an open cursor on it. The tests cover constraint checks and their codes and
 * messages, how constraint targets are resolved and named, and refusals of table operations while
 * cursors are attached or names are too long. They also cover field renames, deletes that move the
 * cursor, record numbers, per-session temporary indexes, autoincrement counters and field
 * defaults. Each test, and each table-driven case, builds its own database, so no records carry
 * over between them.
 */
#include "engine/core/table_data.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/common/error_code_test_support.h"
#include "engine/core/memory_database.h"
#include "engine/core/memory_table_data.h"
#include "engine/core/table_test_support.h"
#include "engine/core/test_session.h"
#include "platform/text/collation.h"

namespace korvel {
namespace {

using namespace korvel::testing;

// ---- constraints ----

enum { kId = 0, kName = 1, kQty = 2 };

// The enum values above are these fields' numbers as SetInt, SetText and GetInt take them; NAME is
// a string of size 30.
TKRVFieldDefs ItemFields() { return MakeFields({{"ID", dtInteger}, {"NAME", dtString, 30}, {"QTY", dtInteger}}); }

// C_PK$ID on ID is the index the primary key constraint below targets, and U_NAME on NAME the one
// the unique constraint targets; without them the targets would not resolve (see the 30325 and
// 30326 cases).
TKRVIndexDefs ItemIndexes() {
  TKRVIndexDefs indexes;
  AddIndexDef(indexes, "C_PK$ID", {"ID"}, true, true);
  AddIndexDef(indexes, "U_NAME", {"NAME"}, true);
  return indexes;
}

// Four constraints, and their list order is the order violations are reported in. The unique
// constraint gets no name, so the table names it (C_Unique$NAME in the messages); NOT NULL and
// CHECK (1 to 100) both target QTY.
TKRVConstraintDefs ItemConstraints() {
  TKRVConstraintDefs defs;
  auto pk = std::make_unique<TKRVConstraintDefPrimary>();
  pk->SetName("C_PK$ID");
  pk->Target.Name = "C_PK$ID";
  pk->KeyFields = {{"ID", 0}};
  defs.Add(std::move(pk));
  auto unique = std::make_unique<TKRVConstraintDefUnique>();
  unique->Target.Name = "U_NAME";
  defs.Add(std::move(unique));
  auto notNull = std::make_unique<TKRVConstraintDefNotNull>();
  notNull->Target.Name = "QTY";
  defs.Add(std::move(notNull));
  auto check = std::make_unique<TKRVConstraintDefCheck>();
  check->Target.Name = "QTY";
  check->MinValue.SetAsInteger(1);
  check->MaxValue.SetAsInteger(100);
  defs.Add(std::move(check));
  return defs;
}

// An absent member leaves that field as NewRecord left it, which the NOT NULL and primary key
// cases rely on being NULL.
struct Item {
  std::optional<int32_t> id;
  std::optional<std::string> name;
  std::optional<int32_t> qty;
};

// Writes only the members that are present; absent ones keep the buffer's value.
void FillItem(const TKRVFieldDefs& defs, uint8_t* r, const Item& item) {
  if (item.id) SetInt(defs, r, kId, *item.id);
  if (item.name) SetText(defs, r, kName, *item.name);
  if (item.qty) SetInt(defs, r, kQty, *item.qty);
}

// Each case checks the same buffer twice: raising, where the exception's native code and message
// prefix are compared, and not raising, where the answer must be true exactly when the expected
// code is 0.
TEST(TableConstraints, CodesInListOrder) {
  // Set before any fixture is built, so the NAME keys of the unique cases are compared under this
  // collation.
  platform::SetCollationLocale("tr_TR");
  // Each case runs on a table holding (1, "öğrencilerin çalışma kitabı", 5).
  const struct {
    const char* name;
    Item item;
    int code;
    const char* message;
  } cases[] = {
      {"every primary key field NULL", {std::nullopt, "a", 5}, 30330,
       "Constraint 'C_PK$ID' violated. Value in field 'ID' cannot be null - Native error: 30330"},
      {"primary key taken", {1, "b", 5}, 30319, "Primary Key constraint 'C_PK$ID' violated. Duplicate found."},
      {"unique key taken", {2, "öğrencilerin çalışma kitabı", 5}, 30320,
       "Constraint unique 'C_Unique$NAME' violated. Duplicate found."},
      {"a longer value that shares the kept 20 bytes is not a duplicate", {2, "öğrencilerin çalışma kitapları", 5}, 0,
       nullptr},
      {"NOT NULL", {2, "c", std::nullopt}, 30026,
       "Constraint '$C_NotNull$T$QTY' violated. Value in field 'QTY' cannot be null"},
      {"CHECK minimum 1 refuses 0", {2, "d", 0}, 30029,
       "Constraint '$C_Check$T$QTY' violated. Value in field 'QTY' cannot be lower than '1'"},
      {"CHECK maximum", {2, "e", 101}, 30030,
       "Constraint '$C_Check$T$QTY' violated. Value in field 'QTY' cannot be greater than '100'"},
      {"the first violation in list order wins", {1, "öğrencilerin çalışma kitabı", 0}, 30319, nullptr},
      {"everything holds", {2, "f", 100}, 0, nullptr},
  };
  for (const auto& c : cases) {
    // A fresh table per case, holding only the record that the duplicate cases collide with.
    MemoryFixture fx(ItemFields(), ItemIndexes(), ItemConstraints());
    fx.Insert([&](uint8_t* r) { FillItem(fx.defs(), r, {1, "öğrencilerin çalışma kitabı", 5}); });
    fx.cursor.NewRecord();
    FillItem(fx.defs(), fx.cursor.RecordBuffer(), c.item);
    std::string message;
    int code = 0;
    // A passing check throws nothing and leaves code at 0 and message empty.
    try {
      fx.table->CheckConstraints(fx.cursor, true, true);
    } catch (const EKRVException& e) {
      code = e.NativeError();
      message = e.Message();
    }
    EXPECT_EQ(code, c.code) << c.name;
    if (c.message != nullptr) {
      // Only a prefix is compared, so text the exception adds after the expected part does not
      // fail the case.
      EXPECT_EQ(message.substr(0, std::strlen(c.message)), c.message) << c.name;
    }
    EXPECT_EQ(fx.table->CheckConstraints(fx.cursor, true, false), c.code == 0) << c.name;
  }
}

// PostUpdate and PostInsert run the same constraint check as CheckConstraints and raise its codes.
TEST(TableConstraints, UpdatesKeepTheirOwnKeysAndNullIsChecked) {
  MemoryFixture fx(ItemFields(), ItemIndexes(), ItemConstraints());
  const TKRVRecordID a = fx.Insert([&](uint8_t* r) { FillItem(fx.defs(), r, {1, "a", 5}); });
  fx.Insert([&](uint8_t* r) { FillItem(fx.defs(), r, {2, "b", 5}); });
  // Keeping the unique key is no duplicate; taking another record's key is.
  fx.Position(a);
  // Only QTY changes, so the record's own ID and NAME keys must not count as duplicates of itself.
  SetInt(fx.defs(), fx.cursor.RecordBuffer(), kQty, 7);
  EXPECT_TRUE(fx.table->PostUpdate(fx.cursor));
  // "b" belongs to the second record, so the unique constraint refuses it.
  SetText(fx.defs(), fx.cursor.RecordBuffer(), kName, "b");
  EXPECT_EQ(ErrorCode([&] { fx.table->PostUpdate(fx.cursor); }), 30320);
  // A CHECK passes a NULL value; a NOT NULL on the same field does not.
  SetText(fx.defs(), fx.cursor.RecordBuffer(), kName, "a");
  // NULL satisfies the CHECK range, so the NOT NULL code 30026 is what comes out.
  SetFieldNull(fx.cursor.RecordBuffer(), kQty, true);
  EXPECT_EQ(ErrorCode([&] { fx.table->PostUpdate(fx.cursor); }), 30026);
  // NULL unique keys count as equal keys.
  fx.cursor.NewRecord();
  // The first NULL NAME is accepted; the second collides with it on U_NAME.
  FillItem(fx.defs(), fx.cursor.RecordBuffer(), {3, std::nullopt, 5});
  EXPECT_TRUE(fx.table->PostInsert(fx.cursor));
  fx.cursor.NewRecord();
  FillItem(fx.defs(), fx.cursor.RecordBuffer(), {4, std::nullopt, 5});
  EXPECT_EQ(ErrorCode([&] { fx.table->PostInsert(fx.cursor); }), 30320);
}

// CreateTable resolves each constraint's target index or field; an unresolved one fails with the
// code of its kind (30325 to 30332 for keys, 30027 for NOT NULL).
TEST(TableConstraints, TargetsAreResolvedWhenTheTableTakesThem) {
  const struct {
    const char* name;
    std::function<std::unique_ptr<TKRVConstraintDef>()> make;
    int code;
  } cases[] = {
      {"primary key on a missing index",
       [] {
         auto d = std::make_unique<TKRVConstraintDefPrimary>();
         d->Target.Name = "NOPE";
         return std::unique_ptr<TKRVConstraintDef>(std::move(d));
       },
       30325},
      {"unique key on a missing index",
       [] {
         auto d = std::make_unique<TKRVConstraintDefUnique>();
         d->Target.Name = "NOPE";
         return std::unique_ptr<TKRVConstraintDef>(std::move(d));
       },
       30326},
      {"primary key field missing",
       [] {
         auto d = std::make_unique<TKRVConstraintDefPrimary>();
         d->Target.Name = "C_PK$ID";
         d->KeyFields = {{"NOPE", 0}};
         return std::unique_ptr<TKRVConstraintDef>(std::move(d));
       },
       30331},
      {"unique key field missing",
       [] {
         auto d = std::make_unique<TKRVConstraintDefUnique>();
         d->Target.Name = "U_NAME";
         d->KeyFields = {{"NOPE", 0}};
         return std::unique_ptr<TKRVConstraintDef>(std::move(d));
       },
       30332},
      {"NOT NULL on a missing field",
       [] {
         auto d = std::make_unique<TKRVConstraintDefNotNull>();
         d->Target.Name = "NOPE";
         return std::unique_ptr<TKRVConstraintDef>(std::move(d));
       },
       30027},
  };
  for (const auto& c : cases) {
    TKRVMemoryDatabaseData database;
    TableCursor cursor;
    // The database hands out the table object for the cursor's name before CreateTable has run.
    TKRVTableData* table = database.GetTableData(cursor);
    TKRVConstraintDefs defs;
    defs.Add(c.make());
    EXPECT_EQ(ErrorCode([&] { table->CreateTable(cursor, ItemFields(), ItemIndexes(), defs); }), c.code) << c.name;
  }
  // Unnamed constraints are named; a name in use gets a number appended.
  MemoryFixture fx(ItemFields(), ItemIndexes());
  // Two unnamed NOT NULL constraints on the same field: the first gets the plain generated name,
  // the second that name with a suffix.
  TKRVConstraintDefs defs;
  for (int i = 0; i < 2; ++i) {
    auto d = std::make_unique<TKRVConstraintDefNotNull>();
    d->Target.Name = "QTY";
    defs.Add(std::move(d));
  }
  fx.table->SetConstraintDefs(defs);
  const TKRVConstraintDefs& named = fx.table->ConstraintManager().ConstraintDefs();
  EXPECT_EQ(named.GetItem(0).Name(), "$C_NotNull$T$QTY");
  // Only the prefix is fixed; the appended number is not asserted.
  EXPECT_EQ(named.GetItem(1).Name().rfind("$C_NotNull$T$QTY", 0), 0u);
  EXPECT_NE(named.GetItem(1).Name(), named.GetItem(0).Name());
  // Reference2 is set to the table's name (the fixture's T) by SetConstraintDefs.
  EXPECT_EQ(named.GetItem(0).Reference2.Name, "T");
}

// ---- table operations ----

TEST(TableOperations, OpenCursorsRefuseDeleteAndRename) {
  // The fixture's own cursor is already attached, so the table has two cursors after other opens.
  MemoryFixture fx(ItemFields(), ItemIndexes());
  TableCursor other;
  other.Open(*fx.table);
  EXPECT_EQ(ErrorCode([&] { fx.table->DeleteTable(0, false); }), 20017);
  EXPECT_EQ(ErrorCode([&] { fx.table->RenameTable("U"); }), 10150);
  other.Close();
  fx.cursor.Close();
  // Both cursors must be closed first; with either still open the rename would raise 10150 again.
  fx.table->RenameTable("U");
  // Looked up in lower case, so the database's table lookup ignores case.
  EXPECT_TRUE(fx.database.TableExists("u"));
  // The fixture was built without constraint definitions.
  EXPECT_EQ(fx.table->ConstraintManager().ConstraintDefs().Count(), 0);
  fx.table->DeleteTable(0, false);
  // The pointer is dropped because DeleteTable may free the table object through its database.
  fx.table = nullptr;
  EXPECT_FALSE(fx.database.TableExists("U"));
  EXPECT_EQ(fx.database.TableCount(), 0);
}

// 255 characters are refused with 40015 for a table name, a field name, a field rename target, an
// index name and a table rename; 254 is accepted.
TEST(TableOperations, NamesLongerThan254CharactersAreRefused) {
  const std::string longName(255, 'A');
  {
    TKRVMemoryDatabaseData database;
    TableCursor cursor(longName);
    TKRVTableData* table = database.GetTableData(cursor);
    EXPECT_EQ(ErrorCode([&] { table->CreateTable(cursor, ItemFields(), ItemIndexes(), TKRVConstraintDefs()); }),
              40015);
  }
  {
    TKRVMemoryDatabaseData database;
    TableCursor cursor;
    TKRVTableData* table = database.GetTableData(cursor);
    EXPECT_EQ(ErrorCode([&] {
                table->CreateTable(cursor, MakeFields({{longName, dtInteger}}), TKRVIndexDefs(), TKRVConstraintDefs());
              }),
              40015);
  }
  MemoryFixture fx(ItemFields(), ItemIndexes());
  EXPECT_EQ(ErrorCode([&] { fx.table->RenameField("NAME", longName); }), 40015);
  TKRVIndexDefs more;
  EXPECT_EQ(ErrorCode([&] { fx.table->AddIndex(AddIndexDef(more, longName, {"QTY"}), fx.cursor); }), 40015);
  // Closed so that the rename reaches the length check instead of the 10150 for attached cursors.
  fx.cursor.Close();
  EXPECT_EQ(ErrorCode([&] { fx.table->RenameTable(longName); }), 40015);
  fx.table->RenameTable(std::string(254, 'B'));
}

TEST(TableOperations, RenameFieldFollowsIntoIndexesAndConstraints) {
  MemoryFixture fx(ItemFields(), ItemIndexes(), ItemConstraints());
  // 30343 for a field that does not exist, 30344 for a new name that matches another field
  // ignoring case (QTY).
  EXPECT_EQ(ErrorCode([&] { fx.table->RenameField("NOPE", "X"); }), 30343);
  EXPECT_EQ(ErrorCode([&] { fx.table->RenameField("NAME", "qty"); }), 30344);
  fx.Insert([&](uint8_t* r) { FillItem(fx.defs(), r, {1, "a", 5}); });
  // The old name is matched ignoring case; the index column and constraint targets follow the new
  // name.
  fx.table->RenameField("name", "TITLE");
  EXPECT_EQ(fx.defs().GetItem(kName).Name(), "TITLE");
  EXPECT_EQ(fx.table->IndexManager().IndexDefs().FindByName("U_NAME")->Column(0).FieldName, "TITLE");
  // The renamed index still keys the records.
  fx.cursor.NewRecord();
  FillItem(fx.defs(), fx.cursor.RecordBuffer(), {2, "a", 5});
  // The unique index now on TITLE still refuses a second "a".
  EXPECT_EQ(ErrorCode([&] { fx.table->PostInsert(fx.cursor); }), 30320);
}

// In physical order a delete moves the cursor to the next record, or to the prior one when the
// deleted record was last, and to BOF when it was the only one.
TEST(TableOperations, DeletingMovesTheCursorToANeighbour) {
  MemoryFixture fx(ItemFields());
  std::vector<TKRVRecordID> ids;
  for (int i = 0; i < 3; ++i) ids.push_back(fx.Insert([&](uint8_t* r) { SetInt(fx.defs(), r, kId, i); }));
  fx.Position(ids[1]);
  ASSERT_TRUE(fx.table->DeleteRecord(fx.cursor));
  EXPECT_EQ(fx.cursor.RecordID(), ids[2]);  // the next record
  ASSERT_TRUE(fx.table->DeleteRecord(fx.cursor));
  EXPECT_EQ(fx.cursor.RecordID(), ids[0]);  // the last one: the prior record
  EXPECT_EQ(GetInt(fx.defs(), fx.cursor.RecordBuffer(), kId), 0);
  ASSERT_TRUE(fx.table->DeleteRecord(fx.cursor));
  EXPECT_TRUE(fx.cursor.Bof());  // the only one
  // With nothing current, DeleteRecord answers false and GetRecNo gives -1.
  EXPECT_FALSE(fx.table->DeleteRecord(fx.cursor));
  EXPECT_EQ(fx.table->GetRecNo(fx.cursor), -1);
}

TEST(TableOperations, RecordNumbersAtTheEndsAndKeySearchWithoutAnIndex) {
  MemoryFixture fx(ItemFields(), ItemIndexes());
  // Names run "9" down to "5", so U_NAME's order is the reverse of ID's: ID 4 (name "5") comes
  // first.
  for (int i = 0; i < 5; ++i) fx.Insert([&](uint8_t* r) { FillItem(fx.defs(), r, {i, std::to_string(9 - i), 1}); });
  fx.cursor.SetEof(true);
  EXPECT_EQ(fx.table->GetRecNo(fx.cursor), -1);
  // 99 is kept to the count, 5, which is the fifth record in physical order, ID 4.
  fx.table->SetRecNo(fx.cursor, 99);  // kept within the count
  EXPECT_EQ(GetInt(fx.defs(), fx.cursor.RecordBuffer(), kId), 4);
  EXPECT_EQ(fx.table->GetRecNo(fx.cursor), 5);
  // A negative number is kept to 1.
  fx.table->SetRecNo(fx.cursor, -3);
  EXPECT_EQ(fx.table->GetRecNo(fx.cursor), 1);
  fx.cursor.UseIndex("U_NAME");
  // In U_NAME's order record 1 is the lowest name, "5", which belongs to ID 4.
  fx.table->SetRecNo(fx.cursor, 1);
  EXPECT_EQ(GetInt(fx.defs(), fx.cursor.RecordBuffer(), kId), 4);
  fx.cursor.UseIndex("");
  // With no current index the key search fails with 20258 before searching.
  EXPECT_EQ(ErrorCode([&] { fx.table->FindKey(fx.cursor, false); }), 20258);
}

TEST(TableOperations, TemporaryIndexesArePerSessionAndRebuiltWhenStale) {
  MemoryFixture fx(ItemFields());
  for (int i = 0; i < 4; ++i) fx.Insert([&](uint8_t* r) { FillItem(fx.defs(), r, {i, "x", 10 - i}); });
  TKRVBaseIndexManager& indexes = fx.table->IndexManager();
  const std::vector<std::string> names{"QTY"};
  bool created = false;
  // The first argument is the session id: sessions 1 and 2 each get their own index over QTY, and
  // asking again for session 1 answers its existing one with created false.
  const int32_t first = indexes.FindOrCreateIndex(1, names, {}, {}, created);
  EXPECT_TRUE(created);
  const int32_t second = indexes.FindOrCreateIndex(2, names, {}, {}, created);
  EXPECT_TRUE(created);
  EXPECT_NE(first, second);
  EXPECT_EQ(indexes.FindOrCreateIndex(1, names, {}, {}, created), first);
  EXPECT_FALSE(created);
  EXPECT_EQ(indexes.IndexDefs().FindByObjectID(first)->Name().rfind("TEMPORARY_INDEX_", 0), 0u);
  // A record stored behind the indexes' back leaves them stale; after a rollback the
  // session's temporary indexes are built again and hold it.
  TableCursor session1;
  testing::TestSession s1;
  s1.SetSessionID(1);
  session1.SetSession(&s1);
  session1.Open(*fx.table);
  uint8_t* buffer = fx.cursor.RecordBuffer();
  FillItem(fx.defs(), buffer, {9, "y", 1});
  TKRVRecordID id;
  // Inserting through the record manager skips index maintenance, so the record manager's Version
  // moves on and both temporary indexes are stale.
  ASSERT_TRUE(fx.table->RecordManager().InsertRecord(0, buffer, id));
  // Only session 1 has an attached cursor (session1), so only the index made for session 1 is
  // rebuilt and takes the record manager's Version; session 2's stays stale.
  fx.table->AfterRollback(1);
  EXPECT_EQ(indexes.IndexDefs().FindByObjectID(first)->Version(), fx.table->RecordManager().Version());
  EXPECT_NE(indexes.IndexDefs().FindByObjectID(second)->Version(), fx.table->RecordManager().Version());
  TKRVRecordID lowest;
  // The new record has QTY 1, lower than 10 to 7, so it is first in the rebuilt QTY index.
  indexes.OpenIndex(first).GetRecordIDByRecNo(1, lowest, 1);
  EXPECT_EQ(lowest, id);
  fx.table->IndexManager().CheckIntegrity(0);
}

// ---- autoincrement ----

TEST(TableAutoinc, ValuesCapAndEmptyTable) {
  // The autoincrement field may not go beyond 4.
  TKRVFieldDefs fields = MakeFields({{"Sira", dtAutoInc}, {"N", dtInteger}});
  fields.GetItem(0).SetAutoincMaxValue(4);
  MemoryFixture fx(fields);
  testing::TestSession session;
  session.SetSessionID(0);
  fx.cursor.SetSession(&session);
  auto post = [&](std::optional<int32_t> explicitValue) {
    fx.cursor.NewRecord();
    // N is given a value in every post; only field 0 varies between calls.
    SetInt(fx.defs(), fx.cursor.RecordBuffer(), 1, 0);
    if (explicitValue) SetInt(fx.defs(), fx.cursor.RecordBuffer(), 0, *explicitValue);
    return fx.table->PostInsert(fx.cursor);
  };
  ASSERT_TRUE(post(std::nullopt));
  EXPECT_EQ(GetInt(fx.defs(), fx.cursor.RecordBuffer(), 0), 1);
  // Counter trace: 1 from the first post, 3 from this explicit value, unchanged by 2, then 4 for
  // the next generated value.
  ASSERT_TRUE(post(3));  // an explicit value moves the counter forward
  ASSERT_TRUE(post(2));  // a smaller one does not
  ASSERT_TRUE(post(std::nullopt));
  EXPECT_EQ(GetInt(fx.defs(), fx.cursor.RecordBuffer(), 0), 4);
  EXPECT_EQ(fx.table->GetLastAutoincValue(0, session), 4);
  // Past the maximum: 20160, and the counter, the session's last value and the row stay.
  EXPECT_EQ(ErrorCode([&] { post(std::nullopt); }), 20160);
  // The failed post left no generated value in the buffer, and the counter, the session's last
  // value and the record count are unchanged.
  EXPECT_TRUE(IsFieldNull(fx.cursor.RecordBuffer(), 0));
  EXPECT_EQ(fx.table->FieldManager().AutoincCounters().Counter(0), 4);
  EXPECT_EQ(fx.table->GetLastAutoincValue(0, session), 4);
  EXPECT_EQ(fx.table->GetRecordCount(0), 4);
  // EmptyTable resets the counters, so the next generated value starts again at 1.
  fx.table->EmptyTable(fx.cursor);
  EXPECT_EQ(fx.table->GetRecordCount(0), 0);
  ASSERT_TRUE(post(std::nullopt));
  EXPECT_EQ(GetInt(fx.defs(), fx.cursor.RecordBuffer(), 0), 1);
}

// A text default "3" on an integer field is stored as the integer 3; S gets its text default; E
// has no default and stays NULL.
TEST(TableDefaults, LiteralsAreAppliedAndEmptyTextStaysNull) {
  TKRVFieldDefs fields = MakeFields({{"N", dtInteger}, {"S", dtString, 10}, {"E", dtString, 10}});
  TKRVVariant three;
  three.SetAsString("3");
  fields.GetItem(0).SetDefaultValue(three);
  TKRVVariant text;
  text.SetAsString("yok");
  fields.GetItem(1).SetDefaultValue(text);
  MemoryFixture fx(fields);
  fx.cursor.NewRecord();
  fx.table->ApplyDefaults(fx.cursor, fx.cursor.RecordBuffer());
  EXPECT_EQ(GetInt(fx.defs(), fx.cursor.RecordBuffer(), 0), 3);
  EXPECT_EQ(GetText(fx.defs(), fx.cursor.RecordBuffer(), 1), "yok");
  EXPECT_TRUE(IsFieldNull(fx.cursor.RecordBuffer(), 2));
}

}  // namespace
}  // namespace korvel
