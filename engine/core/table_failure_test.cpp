// A failed insert, update or delete leaves the table as it was: its records, the entries of
// every index, its BLOB values, its autoincrement counters and its record manager's count
// and Version. Each operation is made to fail by a constraint, a duplicate key or the
// memory limit (at every point the limit can bite).
#include <gtest/gtest.h>

#include <functional>

#include "engine/common/error_code_test_support.h"
#include "engine/common/memory_manager.h"
#include "engine/core/memory_database.h"
#include "engine/core/memory_table_data.h"
#include "engine/core/table_test_support.h"
#include "platform/text/collation.h"

namespace korvel {
namespace {

using namespace korvel::testing;

enum { kSira = 0, kName = 1, kQty = 2, kMemo = 3 };

TKRVFieldDefs Fields() {
  TKRVFieldDefs fields =
      MakeFields({{"Sira", dtAutoInc}, {"NAME", dtString, 30}, {"QTY", dtInteger}, {"MEMO", dtMemo}});
  fields.GetItem(kMemo).SetBlobBlockSize(64);
  return fields;
}

TKRVIndexDefs Indexes() {
  TKRVIndexDefs indexes;
  AddIndexDef(indexes, "PK", {"Sira"}, true, true);
  AddIndexDef(indexes, "BY_NAME", {"NAME"});
  AddIndexDef(indexes, "BY_QTY", {"-QTY", "NAME"});
  return indexes;
}

TKRVConstraintDefs Constraints() {
  TKRVConstraintDefs defs;
  auto pk = std::make_unique<TKRVConstraintDefPrimary>();
  pk->Target.Name = "PK";
  defs.Add(std::move(pk));
  auto notNull = std::make_unique<TKRVConstraintDefNotNull>();
  notNull->Target.Name = "NAME";
  defs.Add(std::move(notNull));
  return defs;
}

// A table of 365 records with memos; the primary index's one leaf holds 370 entries, so the
// next inserts split it.
struct Filled : MemoryFixture {
  Filled() : MemoryFixture(Fields(), Indexes(), Constraints()) {
    platform::SetCollationLocale("tr_TR");
    for (int i = 0; i < 365; ++i) {
      cursor.NewRecord();
      Write(cursor.RecordBuffer(), "kayıt numarası " + std::to_string(i % 37) + " ve biraz daha", i % 11);
      WriteMemo(std::string(static_cast<size_t>(i % 5) * 50, static_cast<char>('a' + i % 26)));
      if (!table->PostInsert(cursor)) throw std::runtime_error("post refused");
    }
  }
  void Write(uint8_t* r, const std::string& name, int32_t qty) {
    SetText(defs(), r, kName, name);
    SetInt(defs(), r, kQty, qty);
  }
  void WriteMemo(const std::string& text) {
    auto stream = table->OpenBlobStream(cursor, true, false, kMemo);
    stream->Write(text.data(), static_cast<int64_t>(text.size()));
    table->WriteBlob(cursor, kMemo, *stream);
  }
};

// Runs `attempt` under memory limits from the bytes in use upwards until it succeeds;
// every failure must leave the table as it was. Answers how many attempts failed.
int FailUnderMemoryLimits(Filled& fx, const std::function<void()>& prepare, const std::function<bool()>& attempt) {
  TKRVMemoryManager& memory = TKRVMemoryManager::Instance();
  int failures = 0;
  for (int64_t extra = 0; extra < 4 * 1024 * 1024; extra += 8192) {
    prepare();
    const TableState before = CaptureState(*fx.table, fx.cursor);
    bool done = false;
    int code = 0;
    memory.SetLimit(memory.AllocatedBytes() + extra);
    try {
      done = attempt();
    } catch (const EKRVException& e) {
      code = e.NativeError();
    }
    memory.SetLimit(0);
    if (done) return failures;
    ++failures;
    EXPECT_TRUE(code == 0 || code == 30004) << code;
    EXPECT_TRUE(CaptureState(*fx.table, fx.cursor) == before) << "limit + " << extra;
    fx.table->IndexManager().CheckIntegrity(0);
  }
  ADD_FAILURE() << "never succeeded";
  return failures;
}

TEST(TableFailures, FailedInsertsChangeNothing) {
  Filled fx;
  const TableState before = CaptureState(*fx.table, fx.cursor);
  const struct {
    const char* name;
    std::function<void(uint8_t*)> fill;
    int code;
  } cases[] = {
      {"a constraint: NOT NULL", [&](uint8_t* r) { SetInt(fx.defs(), r, kQty, 1); }, 30026},
      {"a duplicate key", [&](uint8_t* r) {
         fx.Write(r, "yeni", 1);
         SetInt(fx.defs(), r, kSira, 17);
       },
       30319},
  };
  for (const auto& c : cases) {
    fx.cursor.NewRecord();
    c.fill(fx.cursor.RecordBuffer());
    fx.WriteMemo("bir not");
    EXPECT_EQ(ErrorCode([&] { fx.table->PostInsert(fx.cursor); }), c.code) << c.name;
    fx.table->DiscardRecordBlobs(fx.cursor);
    EXPECT_TRUE(CaptureState(*fx.table, fx.cursor) == before) << c.name;
  }
  // The memory limit, at every point it can bite, over inserts into one place of every
  // index, so that pages split.
  int failures = 0;
  for (int i = 0; i < 10; ++i) {
    failures += FailUnderMemoryLimits(
        fx,
        [&] {
          fx.cursor.NewRecord();
          fx.Write(fx.cursor.RecordBuffer(), "kayıt numarası 5 ve biraz daha", 4);
        },
        [&] { return fx.table->PostInsert(fx.cursor); });
  }
  EXPECT_GT(failures, 0);
  EXPECT_EQ(fx.table->GetRecordCount(0), 375);
  EXPECT_EQ(fx.table->IndexManager().OpenIndex(fx.table->IndexManager().IndexDefs().GetItem(0).ObjectID()).Tree().Depth(0), 2);
}

TEST(TableFailures, FailedUpdatesChangeNothing) {
  Filled fx;
  const TKRVRecordID target{150, 0};
  fx.Position(target);
  const TableState before = CaptureState(*fx.table, fx.cursor);
  const struct {
    const char* name;
    std::function<void(uint8_t*)> change;
    int code;
  } cases[] = {
      {"a constraint: NOT NULL", [](uint8_t* r) { SetFieldNull(r, kName, true); }, 30026},
      {"a duplicate key", [&](uint8_t* r) { SetInt(fx.defs(), r, kSira, 3); }, 30319},
  };
  for (const auto& c : cases) {
    fx.Position(target);
    c.change(fx.cursor.RecordBuffer());
    fx.WriteMemo("yeni bir not");
    EXPECT_EQ(ErrorCode([&] { fx.table->PostUpdate(fx.cursor); }), c.code) << c.name;
    fx.table->DiscardRecordBlobs(fx.cursor);
    EXPECT_TRUE(CaptureState(*fx.table, fx.cursor) == before) << c.name;
  }
  const int failures = FailUnderMemoryLimits(
      fx,
      [&] {
        fx.Position(target);
        fx.Write(fx.cursor.RecordBuffer(), "başka bir ad ile yeni değer", 10);
      },
      [&] { return fx.table->PostUpdate(fx.cursor); });
  EXPECT_GT(failures, 0);
}

TEST(TableFailures, FailedDeletesChangeNothing) {
  Filled fx;
  fx.cursor.UseIndex("BY_NAME");
  FailUnderMemoryLimits(
      fx, [&] { fx.Position(TKRVRecordID{42, 0}); }, [&] { return fx.table->DeleteRecord(fx.cursor); });
  EXPECT_EQ(fx.table->GetRecordCount(0), 364);

  // An index that lost the record's entry refuses the delete (20027): the record, its memo
  // and the other indexes' entries stay (the memo is freed only once the delete is done).
  const TKRVRecordID target{77, 0};
  fx.Position(target);
  const std::string memo(100, static_cast<char>('a' + 77 % 26));
  TKRVBTreeRecordIndex& byQty =
      fx.table->IndexManager().OpenIndex(fx.table->IndexManager().IndexDefs().FindByName("BY_QTY")->ObjectID());
  byQty.DeleteKey(TKRVIndexRow{0, fx.cursor.RecordBuffer(), nullptr, target});
  fx.table->PageManager().ApplyChanges(0);
  const TableState before = CaptureState(*fx.table, fx.cursor);
  EXPECT_EQ(ErrorCode([&] { fx.table->DeleteRecord(fx.cursor); }), 20027);
  EXPECT_TRUE(CaptureState(*fx.table, fx.cursor) == before);
  fx.Position(target);
  auto stream = fx.table->OpenBlobStream(fx.cursor, false, true, kMemo);
  std::string read(static_cast<size_t>(stream->Size()), '\0');
  stream->Read(read.data(), stream->Size());
  EXPECT_EQ(read, memo);
}

// A record manager that can be told to refuse updates (as one whose storage fails).
class RefusingRecords : public TKRVMemoryRecordManager {
 public:
  using TKRVMemoryRecordManager::TKRVMemoryRecordManager;
  bool UpdateRecord(int32_t sessionID, const uint8_t* buffer, const TKRVRecordID& id) override {
    return !refuse && TKRVMemoryRecordManager::UpdateRecord(sessionID, buffer, id);
  }
  bool refuse = false;
};

class RefusingTable : public TKRVMemoryTableData {
 public:
  using TKRVMemoryTableData::TKRVMemoryTableData;
  void CreateRecordManager() override {
    auto records = std::make_unique<RefusingRecords>(FieldDefs().MemoryRecordSize());
    manager = records.get();
    SetRecordManager(std::move(records));
  }
  RefusingRecords* manager = nullptr;
};

TEST(TableFailures, AnUpdateTheRecordManagerRefusesPutsTheOldKeysBack) {
  TKRVMemoryDatabaseData database;
  TableCursor cursor;
  auto& table = static_cast<RefusingTable&>(database.AddTable(std::make_unique<RefusingTable>(database, "T")));
  table.CreateTable(cursor, Fields(), Indexes(), TKRVConstraintDefs());
  cursor.Open(table);
  for (int i = 0; i < 50; ++i) {
    cursor.NewRecord();
    SetInt(table.FieldDefs(), cursor.RecordBuffer(), kSira, i);
    SetText(table.FieldDefs(), cursor.RecordBuffer(), kName, std::to_string(i));
    SetInt(table.FieldDefs(), cursor.RecordBuffer(), kQty, i);
    ASSERT_TRUE(table.InsertRecord(cursor));
  }
  const TableState before = CaptureState(table, cursor);
  cursor.SetRecordID(TKRVRecordID{20, 0});
  cursor.SetBof(false);
  ASSERT_EQ(table.GetRecord(cursor, grmCurrent), grrOK);
  SetInt(table.FieldDefs(), cursor.RecordBuffer(), kSira, 1000);
  SetText(table.FieldDefs(), cursor.RecordBuffer(), kName, "zz");
  table.manager->refuse = true;
  EXPECT_FALSE(table.UpdateRecord(cursor));
  EXPECT_TRUE(CaptureState(table, cursor) == before);
  table.IndexManager().CheckIntegrity(0);
  // The record can still be deleted through its (restored) keys.
  table.manager->refuse = false;
  ASSERT_EQ(table.GetRecord(cursor, grmCurrent), grrOK);
  EXPECT_TRUE(table.DeleteRecord(cursor));
}

}  // namespace
}  // namespace korvel
