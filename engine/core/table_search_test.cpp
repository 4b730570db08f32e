// Key searches, locates through search conditions, and filter bitmaps.
#include <gtest/gtest.h>

#include "engine/common/error_code_test_support.h"
#include "engine/core/memory_database.h"
#include "engine/core/memory_table_data.h"
#include "engine/core/table_test_support.h"
#include "platform/text/collation.h"

namespace korvel {
namespace {

using namespace korvel::testing;

enum { kId = 0, kName = 1, kQty = 2 };

// A memory table that counts the records read back through it.
class CountingTable : public TKRVMemoryTableData {
 public:
  using TKRVMemoryTableData::TKRVMemoryTableData;
  bool ReadRecord(int32_t sessionID, const TKRVRecordID& id, uint8_t* buffer) override {
    ++reads;
    return TKRVMemoryTableData::ReadRecord(sessionID, id, buffer);
  }
  int reads = 0;
};

// 200 records: ID i, NAME "ad" + (i mod 20) (two digits), QTY i mod 7.
struct SearchFixture {
  SearchFixture() {
    platform::SetCollationLocale("tr_TR");
    table = &static_cast<CountingTable&>(database.AddTable(std::make_unique<CountingTable>(database, "T")));
    TKRVIndexDefs indexes;
    AddIndexDef(indexes, "PK", {"ID"}, true, true);
    AddIndexDef(indexes, "BY_NAME", {"NAME"});
    AddIndexDef(indexes, "BY_QTY_NAME", {"QTY", "NAME"});
    table->CreateTable(cursor, MakeFields({{"ID", dtInteger}, {"NAME", dtString, 10}, {"QTY", dtInteger}}), indexes,
                       TKRVConstraintDefs());
    cursor.Open(*table);
    for (int i = 0; i < 200; ++i) {
      cursor.NewRecord();
      Fill(cursor.RecordBuffer(), i);
      if (!table->InsertRecord(cursor)) throw std::runtime_error("insert refused");
    }
    key = KRVBuffer(static_cast<size_t>(defs().MemoryRecordSize()));
    cursor.SetBof(true);
  }
  const TKRVFieldDefs& defs() const { return table->FieldDefs(); }
  void Fill(uint8_t* r, int i) {
    SetInt(defs(), r, kId, i);
    SetText(defs(), r, kName, "ad" + std::string(i % 20 < 10 ? "0" : "") + std::to_string(i % 20));
    SetInt(defs(), r, kQty, i % 7);
  }
  int32_t IndexID(std::string_view name) { return table->IndexManager().IndexDefs().FindByName(name)->ObjectID(); }
  int32_t Current() { return GetInt(defs(), cursor.RecordBuffer(), kId); }

  TKRVMemoryDatabaseData database;
  TableCursor cursor;
  CountingTable* table = nullptr;
  KRVBuffer key;
};

TEST(TableFindKey, EqualNearestExclusiveAndPrefix) {
  SearchFixture fx;
  fx.cursor.UseIndex("BY_NAME");
  TKRVScanSearchCondition& search = fx.cursor.KeySearch();
  search.KeyBuffer = fx.key.data();
  search.KeyFieldCount = 1;
  const struct {
    const char* name;
    const char* key;
    int op;
    bool partial;
    bool exclusive;
    bool found;
    const char* expectedName;
  } cases[] = {
      {"equal", "ad07", sopEqual, false, false, true, "ad07"},
      {"equal, missing", "ad07x", sopEqual, false, false, false, nullptr},
      {"nearest", "ad07x", sopGreaterOrEqual, false, false, true, "ad08"},
      {"nearest, on the key", "ad07", sopGreaterOrEqual, false, false, true, "ad07"},
      {"nearest, exclusive", "ad07", sopGreaterOrEqual, false, true, true, "ad08"},
      {"nearest beyond the last key", "zz", sopGreaterOrEqual, false, false, false, nullptr},
      {"a prefix", "ad1", sopEqual, true, false, true, "ad10"},
      {"a prefix no key has", "b", sopEqual, true, false, false, nullptr},
  };
  for (const auto& c : cases) {
    fx.cursor.SetBof(true);
    fx.cursor.SetRecordID(TKRVRecordID{123, 0});
    SetText(fx.defs(), fx.key.data(), kName, c.key);
    search.Operator = c.op;
    search.Partial = c.partial;
    EXPECT_EQ(fx.table->FindKey(fx.cursor, c.exclusive), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(GetText(fx.defs(), fx.cursor.RecordBuffer(), kName), c.expectedName) << c.name;
      // The first of the equal keys in index order: the lowest id.
      EXPECT_LT(fx.Current(), 20) << c.name;
    } else {
      EXPECT_TRUE(fx.cursor.Bof()) << c.name;
      EXPECT_EQ(fx.cursor.RecordID(), (TKRVRecordID{123, 0})) << c.name;
    }
  }
  search.KeyBuffer = nullptr;
  EXPECT_EQ(ErrorCode([&] { fx.table->FindKey(fx.cursor, false); }), 20273);
}

// An expression of the tests: "QTY = value [AND NAME >= from]", which offers its
// comparisons on the indexes whose first column they name.
class QtyExpression : public ISearchExpression {
 public:
  QtyExpression(const TKRVFieldDefs& defs, int32_t qty, std::optional<std::string> from) : defs_(defs), qty_(qty), from_(from) {
    key_ = KRVBuffer(static_cast<size_t>(defs.MemoryRecordSize()));
    SetInt(defs, key_.data(), kQty, qty);
    if (from_) SetText(defs, key_.data(), kName, *from_);
  }
  bool Matches(const uint8_t* r) override {
    ++evaluated;
    if (GetInt(defs_, r, kQty) != qty_ && !qtyTakenOut) return false;
    return !from_ || platform::CollateCp1254(GetText(defs_, r, kName), *from_, false) >= 0;
  }
  void OfferConditions(TKRVScanSearchConditionArray& array, const TKRVIndexDef& index, int32_t) override {
    if (index.Column(0).FieldName == "QTY") {
      auto c = std::make_unique<TKRVScanSearchCondition>(sopEqual, key_.data(), 1, false, index.ObjectID());
      c->Nodes = {this};
      array.Add(std::move(c));
    }
    if (from_ && index.Column(0).FieldName == "NAME")
      array.Add(std::make_unique<TKRVScanSearchCondition>(sopGreaterOrEqual, key_.data(), 1, false, index.ObjectID()));
  }
  void TakeOutNodes(const TKRVScanSearchCondition& c) override {
    if (!c.Nodes.empty()) qtyTakenOut = true;
  }
  void PutBackNodes() override {
    qtyTakenOut = false;
    ++putBack;
  }

  int evaluated = 0;
  int putBack = 0;
  bool qtyTakenOut = false;

 private:
  const TKRVFieldDefs& defs_;
  int32_t qty_;
  std::optional<std::string> from_;
  KRVBuffer key_;
};

TEST(TableLocate, ReadsTheCheapestRangeAndAnswersTheFirstInTheCursorsOrder) {
  SearchFixture fx;
  // QTY = 3: 28 records; the range of the (QTY, NAME) index is read instead of the table.
  QtyExpression qty3(fx.defs(), 3, std::nullopt);
  TKRVScanSearchConditionArray conditions;
  conditions.AddExpression(&qty3);
  fx.table->reads = 0;
  ASSERT_TRUE(fx.table->LocateRecord(fx.cursor, conditions));
  EXPECT_EQ(fx.Current(), 3);  // the first with QTY 3 in physical order
  EXPECT_LE(fx.table->reads, 30);
  EXPECT_TRUE(qty3.qtyTakenOut == false && qty3.putBack == 1);
  EXPECT_EQ(conditions.Count(), 1);  // the offered conditions are gone again

  // In NAME order the first one is the smallest NAME with QTY 3, then the smallest ID.
  fx.cursor.UseIndex("BY_NAME");
  TKRVScanSearchConditionArray again;
  again.AddExpression(&qty3);
  ASSERT_TRUE(fx.table->LocateRecord(fx.cursor, again));
  EXPECT_EQ(GetText(fx.defs(), fx.cursor.RecordBuffer(), kName), "ad00");
  EXPECT_EQ(fx.Current(), 80);

  // With the cursor's range on NAME ("ad15" .. ) both indexes offer; every record still
  // passes every condition.
  SetText(fx.defs(), fx.key.data(), kName, "ad15");
  fx.cursor.Range().StartKey = fx.key.data();
  fx.cursor.Range().StartKeyFieldCount = 1;
  TKRVScanSearchConditionArray ranged;
  ranged.AddExpression(&qty3);
  ASSERT_TRUE(fx.table->LocateRecord(fx.cursor, ranged));
  EXPECT_EQ(GetText(fx.defs(), fx.cursor.RecordBuffer(), kName), "ad15");
  EXPECT_EQ(fx.Current() % 7, 3);
  fx.cursor.Range() = TKRVCursorRange{};

  // Nothing matches: the position stays.
  QtyExpression none(fx.defs(), 9, std::nullopt);
  TKRVScanSearchConditionArray nothing;
  nothing.AddExpression(&none);
  const TKRVRecordID before = fx.cursor.RecordID();
  EXPECT_FALSE(fx.table->LocateRecord(fx.cursor, nothing));
  EXPECT_EQ(fx.cursor.RecordID(), before);
}

TEST(TableLocate, BoundsThatCannotBothHoldReadNothing) {
  SearchFixture fx;
  // ID > 5 AND ID < 3.
  KRVBuffer five(static_cast<size_t>(fx.defs().MemoryRecordSize())), three(five.size());
  SetInt(fx.defs(), five.data(), kId, 5);
  SetInt(fx.defs(), three.data(), kId, 3);
  const int32_t pk = fx.IndexID("PK");
  TKRVScanSearchConditionArray conditions;
  conditions.AddCopy(TKRVScanSearchCondition(sopGreater, five.data(), 1, false, pk));
  conditions.AddCopy(TKRVScanSearchCondition(sopLess, three.data(), 1, false, pk));
  fx.table->reads = 0;
  EXPECT_FALSE(fx.table->LocateRecord(fx.cursor, conditions));
  EXPECT_EQ(fx.table->reads, 0);
  // ID >= 5 AND ID <= 5 is an equality on a unique index: one record is read.
  TKRVScanSearchConditionArray equal;
  equal.AddCopy(TKRVScanSearchCondition(sopGreaterOrEqual, five.data(), 1, false, pk));
  equal.AddCopy(TKRVScanSearchCondition(sopLessOrEqual, five.data(), 1, false, pk));
  fx.table->reads = 0;
  EXPECT_TRUE(fx.table->LocateRecord(fx.cursor, equal));
  EXPECT_EQ(fx.Current(), 5);
  EXPECT_EQ(fx.table->reads, 1);
}

TEST(TableLocate, ConditionArrayErrors) {
  TKRVScanSearchConditionArray array;
  EXPECT_EQ(ErrorCode([&] { array.Item(0); }), 10413);
  EXPECT_EQ(ErrorCode([&] { array.Add(std::make_unique<TKRVScanSearchCondition>()); }), 10388);
  uint8_t key[4] = {};
  TKRVScanSearchCondition owned(sopEqual, key, 1, false, 7);
  owned.KeySize = 4;
  owned.OwnKey();
  key[0] = 9;
  array.AddCopy(owned);
  EXPECT_TRUE(array.Item(0).OwnsKey());
  EXPECT_NE(array.Item(0).KeyBuffer, owned.KeyBuffer);
  EXPECT_EQ(array.Item(0).KeyBuffer[0], 0);
}

// ---- filter bitmaps ----

TEST(TableFilterBitmap, PositionsAboveTheRecordCountAndCountsBeforeAPosition) {
  MemoryFixture fx(MakeFields({{"N", dtInteger}}));
  for (int i = 0; i < 5; ++i) fx.Insert([&](uint8_t* r) { SetInt(fx.defs(), r, 0, i); });
  fx.Position(TKRVRecordID{0, 0});
  ASSERT_TRUE(fx.table->DeleteRecord(fx.cursor));
  // Four records in slots 1..4: a filter that takes the one in slot 4 needs bit 4.
  fx.cursor.filter = [&](const uint8_t* r) { return GetInt(fx.defs(), r, 0) == 4; };
  fx.cursor.FilterBitmap().SetActive(true);
  EXPECT_EQ(fx.table->GetCursorRecordCount(fx.cursor), 1);
  fx.cursor.SetBof(true);
  ASSERT_EQ(fx.table->GetRecord(fx.cursor, grmNext), grrOK);
  EXPECT_EQ(fx.cursor.RecordID().Number, 4);
  EXPECT_EQ(fx.table->GetRecNo(fx.cursor), 1);  // counted before its position, plus one
  EXPECT_EQ(fx.table->GetRecord(fx.cursor, grmNext), grrEOF);
  // Inserts through the cursor in physical order keep its bitmap current: the first takes
  // the freed slot 0, the next slot 5, beyond the bitmap, which grows.
  for (int32_t slot : {0, 5}) {
    fx.cursor.NewRecord();
    SetInt(fx.defs(), fx.cursor.RecordBuffer(), 0, 4);
    ASSERT_TRUE(fx.table->InsertRecord(fx.cursor));
    EXPECT_EQ(fx.cursor.RecordID().Number, slot);
    EXPECT_TRUE(fx.cursor.FilterBitmap().IsCurrent(-1, fx.table->RecordManager().Version()));
  }
  EXPECT_EQ(fx.cursor.FilterBitmap().Count(), 3);
  EXPECT_EQ(fx.table->GetCursorRecordCount(fx.cursor), 3);
  EXPECT_EQ(fx.table->GetRecNo(fx.cursor), 3);
  // A disabled bitmap empties instead of following a change.
  fx.cursor.FilterBitmap().SetDisabled(true);
  fx.cursor.NewRecord();
  SetInt(fx.defs(), fx.cursor.RecordBuffer(), 0, 4);
  ASSERT_TRUE(fx.table->InsertRecord(fx.cursor));
  EXPECT_EQ(fx.cursor.FilterBitmap().Bits().BitCount(), 0);
  EXPECT_FALSE(fx.cursor.FilterBitmap().IsCurrent(-1, fx.table->RecordManager().Version()));
}

TEST(TableFilterBitmap, AnIndexOrderBitmapIsRebuiltAfterADelete) {
  MemoryFixture fx(MakeFields({{"N", dtInteger}}), [] {
    TKRVIndexDefs indexes;
    AddIndexDef(indexes, "BY_N", {"-N"});
    return indexes;
  }());
  for (int i = 0; i < 10; ++i) fx.Insert([&](uint8_t* r) { SetInt(fx.defs(), r, 0, i); });
  fx.cursor.UseIndex("BY_N");
  fx.cursor.filter = [&](const uint8_t* r) { return GetInt(fx.defs(), r, 0) % 2 == 0; };
  fx.cursor.FilterBitmap().SetActive(true);
  fx.table->SetRecNo(fx.cursor, 2);  // 8, 6, 4, ...: the second is 6
  EXPECT_EQ(GetInt(fx.defs(), fx.cursor.RecordBuffer(), 0), 6);
  ASSERT_TRUE(fx.table->DeleteRecord(fx.cursor));
  EXPECT_EQ(GetInt(fx.defs(), fx.cursor.RecordBuffer(), 0), 4);
  EXPECT_FALSE(fx.cursor.FilterBitmap().IsCurrent(fx.cursor.IndexID(), fx.table->RecordManager().Version()));
  // The ranks moved: numbers and counts come from the rebuilt bitmap.
  EXPECT_EQ(fx.table->GetRecNo(fx.cursor), 2);
  EXPECT_EQ(fx.table->GetCursorRecordCount(fx.cursor), 4);
  fx.table->SetRecNo(fx.cursor, 4);
  EXPECT_EQ(GetInt(fx.defs(), fx.cursor.RecordBuffer(), 0), 0);
}

}  // namespace
}  // namespace korvel
