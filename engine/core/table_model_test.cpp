// Random sequences of inserts, updates, deletes and navigation on a memory table, checked
// after every step against a plain model (a vector of rows) and against the integrity check
// of every index.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>

#include "engine/core/memory_database.h"
#include "engine/core/memory_table_data.h"
#include "engine/core/table_test_support.h"
#include "platform/text/collation.h"

namespace korvel {

// Declared in namespace korvel itself, beside TKRVRecordID, so googletest finds it by
// argument-dependent lookup and prints failing ID lists as (Number,Slot) pairs.
void PrintTo(const TKRVRecordID& id, std::ostream* os) { *os << "(" << id.Number << "," << id.Slot << ")"; }

namespace {

using namespace korvel::testing;

enum Field { kID = 0, kName = 1, kN = 2 };

// One model row: Id is the record ID the table assigned on insert, ID is the ID field's value, and
// an empty Name stands for a null NAME.
struct Row {
  TKRVRecordID Id;
  int32_t ID = 0;
  std::optional<std::string> Name;  // UTF-8
  int32_t N = 0;
};

// The orders a cursor can read in: physical, NAME ascending, (N descending, NAME).
enum class Order { Physical, ByName, ByNDescName };

// Null sorts before every name and two nulls are equal, so CompareNames(nullopt, "abc") is -1.
// Otherwise both names are converted to CP1254 and compared by the platform collation routine.
int CompareNames(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (!a || !b) return a == b ? 0 : (!a ? -1 : 1);
  return platform::CollateCp1254(platform::Utf8ToCp1254(*a), platform::Utf8ToCp1254(*b), false);
}

struct Model {
  std::vector<Row> rows;

  // Every tie, and every comparison in physical order, falls back to the record ID, so the sort is
  // total and the walks expect equal keys in record ID order. In ByNDescName a row with N 5 sorts
  // before one with N 3, and two rows with N 5 then go by name.
  static bool Less(const Row& a, const Row& b, Order order) {
    int c = 0;
    if (order == Order::ByName) c = CompareNames(a.Name, b.Name);
    if (order == Order::ByNDescName) {
      c = a.N == b.N ? 0 : (a.N > b.N ? -1 : 1);
      if (c == 0) c = CompareNames(a.Name, b.Name);
    }
    return c != 0 ? c < 0 : a.Id < b.Id;
  }
  std::vector<Row> Sorted(Order order) const {
    std::vector<Row> out = rows;
    std::sort(out.begin(), out.end(), [order](const Row& a, const Row& b) { return Less(a, b, order); });
    return out;
  }
};

// A cursor's view: its order, an optional filter and (in NAME order) an optional range.
struct View {
  Order order = Order::Physical;
  bool filtered = false;
  std::optional<std::string> from, to;
  bool fromExclusive = false, toExclusive = false;

  // Mirrors the filter Apply installs, so rows whose N is a multiple of 3 drop out. Name bounds
  // count only in NAME order. A null name compares below any bound, so a from bound always drops
  // it, and an exclusive bound also drops a name that collates equal to it.
  bool Passes(const Row& r) const {
    if (filtered && r.N % 3 == 0) return false;
    if (order == Order::ByName && from) {
      const int c = CompareNames(r.Name, from);
      if (c < 0 || (c == 0 && fromExclusive)) return false;
    }
    if (order == Order::ByName && to) {
      const int c = CompareNames(r.Name, to);
      if (c > 0 || (c == 0 && toExclusive)) return false;
    }
    return true;
  }
  std::vector<TKRVRecordID> Expected(const Model& model) const {
    std::vector<TKRVRecordID> ids;
    for (const Row& r : model.Sorted(order))
      if (Passes(r)) ids.push_back(r.Id);
    return ids;
  }
};

// writer makes every change and runs the delete views. reader keeps one view over many steps. Both
// cursors are open on the same table.
class ModelFixture {
 public:
  ModelFixture() {
    platform::SetCollationLocale("tr_TR");
    TKRVIndexDefs indexes;
    AddIndexDef(indexes, "PK", {"ID"}, true, true);
    AddIndexDef(indexes, "BY_NAME", {"NAME"});
    AddIndexDef(indexes, "BY_N", {"-N", "NAME"});
    const TKRVFieldDefs fields = MakeFields({{"ID", dtInteger}, {"NAME", dtString, 30}, {"N", dtInteger}});
    table = static_cast<TKRVMemoryTableData*>(database.GetTableData(writer));
    table->CreateTable(writer, fields, indexes, TKRVConstraintDefs());
    writer.Open(*table);
    reader.Open(*table);
    defs = &table->FieldDefs();
  }

  void Fill(uint8_t* r, const Row& row) {
    SetInt(*defs, r, kID, row.ID);
    if (row.Name)
      SetText(*defs, r, kName, *row.Name);
    else
      SetFieldNull(r, kName, true);
    SetInt(*defs, r, kN, row.N);
  }

  // The cursor's range holds raw pointers into the key buffers. Each cursor's pair therefore lives
  // in rangeKeys for the fixture's life, is sized to a whole record on first use, and is reused
  // afterwards. std::map nodes do not move, so adding another cursor leaves the pointers valid.
  void Apply(TableCursor& cursor, const View& view) {
    // Each cursor keeps its own range keys.
    auto& keys = rangeKeys[&cursor];
    if (keys.first.empty()) {
      keys.first = KRVBuffer(static_cast<size_t>(defs->MemoryRecordSize()));
      keys.second = KRVBuffer(static_cast<size_t>(defs->MemoryRecordSize()));
    }
    KRVBuffer& fromKey = keys.first;
    KRVBuffer& toKey = keys.second;
    cursor.UseIndex(view.order == Order::Physical ? "" : (view.order == Order::ByName ? "BY_NAME" : "BY_N"));
    cursor.filter = nullptr;
    if (view.filtered) {
      const TKRVFieldDefs* fields = defs;
      cursor.filter = [fields](const uint8_t* r) { return GetInt(*fields, r, kN) % 3 != 0; };
    }
    // Marking the bitmap stale makes the next use rebuild it instead of trusting bits built under
    // the previous view.
    cursor.FilterBitmap().SetActive(view.filtered);
    cursor.FilterBitmap().MarkStale();
    // Clears the previous view's bounds. Only NAME, one key field, is ever bounded.
    cursor.Range() = TKRVCursorRange{};
    if (view.from) {
      SetText(*defs, fromKey.data(), kName, *view.from);
      cursor.Range().StartKey = fromKey.data();
      cursor.Range().StartKeyFieldCount = 1;
      cursor.Range().StartExclusive = view.fromExclusive;
    }
    if (view.to) {
      SetText(*defs, toKey.data(), kName, *view.to);
      cursor.Range().EndKey = toKey.data();
      cursor.Range().EndKeyFieldCount = 1;
      cursor.Range().EndExclusive = view.toExclusive;
    }
  }

  // Walks forward from BOF with grmNext or backward from EOF with grmPrior. The backward list is
  // reversed, so both directions compare to the same expected order. Reading more IDs than the
  // model has rows ends the walk, so a navigation loop cannot run forever.
  std::vector<TKRVRecordID> Walk(TableCursor& cursor, bool forward) {
    std::vector<TKRVRecordID> ids;
    cursor.SetBof(forward);
    cursor.SetEof(!forward);
    while (table->GetRecord(cursor, forward ? grmNext : grmPrior) == grrOK) {
      ids.push_back(cursor.RecordID());
      if (ids.size() > model.rows.size()) break;
    }
    if (!forward) std::reverse(ids.begin(), ids.end());
    return ids;
  }

  TKRVMemoryDatabaseData database;
  TableCursor writer;
  TableCursor reader;
  TKRVMemoryTableData* table = nullptr;
  const TKRVFieldDefs* defs = nullptr;
  std::map<TableCursor*, std::pair<KRVBuffer, KRVBuffer>> rangeKeys;
  Model model;
};

std::optional<std::string> RandomName(std::mt19937& rng) {
  static const std::vector<std::string> words = {"ağaç", "Ağaç", "çiçek", "ılık", "ilik", "İlik", "şeker", "abc", "abc "};
  // One draw in ten gives a null name, three give a long shared-prefix name, and six give a short
  // word. The words cover dotted and dotless i, case variants, and "abc" with a trailing space.
  const int kind = static_cast<int>(rng() % 10);
  if (kind == 0) return std::nullopt;
  // Names that agree in their first 20 bytes are ordered by the records themselves.
  if (kind < 4) return "öğrencilerin çalışma " + words[rng() % words.size()];
  return words[rng() % words.size()];
}

View RandomView(std::mt19937& rng) {
  static const std::vector<std::string> bounds = {"abc", "ağaç", "ılık", "ilik", "öğrencilerin çalışma ağaç", "şeker"};
  View v;
  v.order = static_cast<Order>(rng() % 3);
  v.filtered = rng() % 2 == 0;
  // Bounds appear only in NAME order, and then only half the time. Each bound is present with
  // chance two in three, and its exclusiveness is drawn separately.
  if (v.order == Order::ByName && rng() % 2 == 0) {
    if (rng() % 3 != 0) v.from = bounds[rng() % bounds.size()];
    if (rng() % 3 != 0) v.to = bounds[rng() % bounds.size()];
    v.fromExclusive = rng() % 2 == 0;
    v.toExclusive = rng() % 2 == 0;
  }
  return v;
}

TEST(TableModel, RandomChangesAndNavigationAgreeWithTheModel) {
  ModelFixture fx;
  // A fixed seed makes each run take the same steps, so a failing step number can be reproduced.
  std::mt19937 rng(20240611);
  int32_t nextID = 1;
  // The reader keeps one view for a while, so that its filter bitmap must notice the
  // writer's changes.
  View readerView = RandomView(rng);
  fx.Apply(fx.reader, readerView);
  for (int step = 0; step < 700; ++step) {
    const int dice = static_cast<int>(rng() % 100);
    // Always inserts while fewer than 10 rows exist. Otherwise dice below 45 insert, 45 to 69
    // update, and 70 to 99 delete.
    if (fx.model.rows.size() < 10 || dice < 45) {
      Row row;
      row.ID = nextID++;
      row.Name = RandomName(rng);
      row.N = static_cast<int32_t>(rng() % 20);
      fx.writer.NewRecord();
      fx.Fill(fx.writer.RecordBuffer(), row);
      ASSERT_TRUE(fx.table->InsertRecord(fx.writer)) << step;
      // The record ID is known only after the insert, so the model row takes it from the writer
      // now.
      row.Id = fx.writer.RecordID();
      fx.model.rows.push_back(row);
    } else if (dice < 70) {
      // The model row is changed in place first; the writer is then placed on the record, re-read,
      // and overwritten from the row.
      Row& row = fx.model.rows[rng() % fx.model.rows.size()];
      row.Name = RandomName(rng);
      row.N = static_cast<int32_t>(rng() % 20);
      fx.writer.SetRecordID(row.Id);
      fx.writer.SetBof(false);
      fx.writer.SetEof(false);
      ASSERT_EQ(fx.table->GetRecord(fx.writer, grmCurrent), grrOK);
      fx.Fill(fx.writer.RecordBuffer(), row);
      ASSERT_TRUE(fx.table->UpdateRecord(fx.writer)) << step;
    } else {
      // Delete through a cursor with a random view: it moves to the next record of its
      // view, else the prior one, else BOF.
      const View view = RandomView(rng);
      fx.Apply(fx.writer, view);
      const std::vector<TKRVRecordID> order = view.Expected(fx.model);
      if (order.empty()) {
        // Returns the writer to physical order with no filter or range before skipping the step.
        fx.Apply(fx.writer, View{});
        continue;
      }
      const size_t at = rng() % order.size();
      fx.writer.SetRecordID(order[at]);
      fx.writer.SetBof(false);
      fx.writer.SetEof(false);
      ASSERT_EQ(fx.table->GetRecord(fx.writer, grmCurrent), grrOK);
      // A filtered cursor's bitmap is current before the delete.
      if (view.filtered) fx.table->GetCursorRecordCount(fx.writer);
      ASSERT_TRUE(fx.table->DeleteRecord(fx.writer)) << step;
      std::erase_if(fx.model.rows, [&](const Row& r) { return r.Id == order[at]; });
      if (at + 1 < order.size()) {
        EXPECT_EQ(fx.writer.RecordID(), order[at + 1]) << step;
      } else if (at > 0) {
        EXPECT_EQ(fx.writer.RecordID(), order[at - 1]) << step;
      } else {
        EXPECT_TRUE(fx.writer.Bof()) << step;
      }
      if (view.filtered) {
        // In physical order the deleting cursor's bitmap follows the delete; in index order
        // the ranks moved and it must be rebuilt.
        const TKRVRecordBitmap& bitmap = fx.writer.FilterBitmap();
        // This order shadows the list above. A negative IndexID means physical order, and only
        // there should the bitmap still be current.
        const int32_t order = fx.writer.IndexID();
        EXPECT_EQ(bitmap.IsCurrent(order, fx.table->RecordManager().Version()), order < 0) << step;
      }
      fx.Apply(fx.writer, View{});
    }
    ASSERT_NO_THROW(fx.table->IndexManager().CheckIntegrity(0)) << step;
    ASSERT_EQ(fx.table->GetRecordCount(0), static_cast<int64_t>(fx.model.rows.size()));

    // The long-lived reader, and now and then a new view.
    if (step % 50 == 49) {
      readerView = RandomView(rng);
      fx.Apply(fx.reader, readerView);
    }
    const std::vector<TKRVRecordID> expected = readerView.Expected(fx.model);
    ASSERT_EQ(fx.Walk(fx.reader, true), expected)
        << step << " order " << static_cast<int>(readerView.order) << " filtered " << readerView.filtered << " from "
        << readerView.from.value_or("-") << (readerView.fromExclusive ? " (excl)" : "") << " to "
        << readerView.to.value_or("-") << (readerView.toExclusive ? " (excl)" : "");
    ASSERT_EQ(fx.Walk(fx.reader, false), expected) << step;
    // The count goes through the bitmap only when filtered. An unfiltered index view counts the
    // whole table and ignores a range, so only filtered and physical views are compared.
    if (readerView.filtered || readerView.order == Order::Physical) {
      ASSERT_EQ(fx.table->GetCursorRecordCount(fx.reader), static_cast<int64_t>(expected.size()));
    }
    // Unfiltered record numbers also ignore a range, so ranged views are checked only when a
    // filter routes them through the bitmap.
    if (!expected.empty() && (readerView.filtered || (!readerView.from && !readerView.to))) {
      // Record numbers count in the cursor's view both ways.
      const size_t k = rng() % expected.size();
      // Record numbers are 1-based, so list entry k is record number k + 1.
      fx.table->SetRecNo(fx.reader, static_cast<int64_t>(k) + 1);
      ASSERT_EQ(fx.reader.RecordID(), expected[k]) << step;
      ASSERT_EQ(fx.table->GetRecNo(fx.reader), static_cast<int64_t>(k) + 1) << step;
      // From a record, one step each way.
      if (k + 1 < expected.size()) {
        ASSERT_EQ(fx.table->GetRecord(fx.reader, grmNext), grrOK);
        ASSERT_EQ(fx.reader.RecordID(), expected[k + 1]);
      }
    }
  }
}

}  // namespace
}  // namespace korvel
