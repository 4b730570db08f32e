/*
 * Tests the B+-tree record index against a table kept in memory, by comparing it with a sort of
 * the same records. The Fixture keeps the table and the index in step. Walk and Scan read the
 * whole index order back through GetRecord and ScanNext. ModelOrder builds the expected order with
 * no use of the index's own key comparison. Differential mixes random inserts, deletes and
 * updates, and after each change it checks the tree's integrity, navigation, record numbers, scans
 * and estimates. The tests after it each cover one behaviour with small, hand-built data: key
 * layout, root split and merge, the ends of navigation, uniqueness, rebuild, truncated keys,
 * rounding of estimates and reuse of scan state.
 */
#include "engine/core/btree_record_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>

#include "engine/core/page_test_support.h"
#include "engine/core/memory_page_manager.h"
#include "engine/core/record_index_test_support.h"
#include "platform/text/collation.h"

namespace korvel {
namespace {

using testing::ErrorCode;
using testing::MemoryTable;
using testing::SmallPageManager;

// One index column as a test describes it; both flags default to false, so {"N"} is an ascending,
// case-sensitive column on field N.
struct Column {
  std::string field;
  bool descending = false;
  bool caseInsensitive = false;
};

// Every index built here has the same name and object id; only the columns and the unique flag
// differ.
void FillDef(TKRVIndexDef& def, const std::vector<Column>& columns, bool unique) {
  def.SetName("IX");
  def.SetObjectID(7);
  def.SetColumnCount(static_cast<int>(columns.size()));
  for (size_t i = 0; i < columns.size(); ++i) {
    def.Column(static_cast<int>(i)).FieldName = columns[i].field;
    def.Column(static_cast<int>(i)).Descending = columns[i].descending;
    def.Column(static_cast<int>(i)).CaseInsensitive = columns[i].caseInsensitive;
  }
  def.SetUnique(unique);
}

// An index over a MemoryTable, with helpers that keep the two in step.
struct Fixture {
  // Create is called with fillFromRecords false, so the index starts empty and every entry comes
  // from Insert.
  Fixture(TKRVPageManager& pages, const std::vector<MemoryTable::Field>& fields, const std::vector<Column>& columns,
          bool unique = false)
      : pages(pages), table(fields), index(pages, table.data) {
    FillDef(def, columns, unique);
    index.Create(0, def, false);
  }
  // The record is added to the table first, so that the id handed to InsertKey already names a
  // stored row.
  TKRVRecordID Insert(const std::vector<uint8_t>& r) {
    const TKRVRecordID id = table.Add(r);
    index.InsertKey(Row(id));
    return id;
  }
  // The entry is deleted while the row still exists; Remove runs only after DeleteKey.
  void Delete(const TKRVRecordID& id) {
    index.DeleteKey(Row(id));
    table.Remove(id);
  }
  // UpdateKey is called twice around the table change. The delete phase runs while the table still
  // holds the old record, and the insert phase runs after Replace has stored the new one. The old
  // image is copied out of the table first, so the row passes both the new and the old record.
  void Update(const TKRVRecordID& id, const std::vector<uint8_t>& r) {
    std::vector<uint8_t> old = table.rows.at(id.Number);
    TKRVIndexRow row{0, r.data(), old.data(), id};
    index.UpdateKey(row, true);
    table.Replace(id, r);
    index.UpdateKey(row, false);
  }
  // The row points into the table's own storage, and the old-record slot is null; InsertKey and
  // DeleteKey use the row this way.
  TKRVIndexRow Row(const TKRVRecordID& id) { return TKRVIndexRow{0, table.rows.at(id.Number).data(), nullptr, id}; }
  // Every record id in index order, by walking GetRecord from BOF (or back from EOF).
  std::vector<TKRVRecordID> Walk(bool forward, TKRVIndexPositionCache* cache = nullptr) {
    // Starting from AtBOF with next, or from AtEOF with prior, each call moves one record until
    // Result is no longer grrOK.
    std::vector<TKRVRecordID> out;
    std::vector<uint8_t> buffer = table.NewRecord();
    TKRVRecordRequest request;
    request.Buffer = buffer.data();
    request.Mode = forward ? grmNext : grmPrior;
    (forward ? request.AtBOF : request.AtEOF) = true;
    for (;;) {
      index.GetRecord(0, request, 1, cache);
      if (request.Result != grrOK) break;
      out.push_back(request.RecordID);
      // If the walk finds more records than the table holds, the loop stops here and the extra id
      // makes the comparison fail; a walk that never ends cannot hang the test.
      if (out.size() > table.rows.size()) break;
    }
    // A backward walk collects ids last to first. Reversing them lets both directions be compared
    // with the same ascending list.
    if (!forward) std::reverse(out.begin(), out.end());
    return out;
  }
  std::vector<TKRVRecordID> Scan(const TKRVScanSearchCondition* start, const TKRVScanSearchCondition* end, bool asc) {
    // Restart is true only on the first call for a fresh state. Passing it again on a started scan
    // raises 20078.
    std::vector<TKRVRecordID> out;
    auto state = index.CreateScanState();
    TKRVRecordID id;
    bool restart = true;
    while (index.ScanNext(0, restart, state.get(), id, nullptr, end, start, asc)) {
      out.push_back(id);
      restart = false;
      if (out.size() > table.rows.size()) break;
    }
    // A descending scan returns ids in reverse index order, so it is reversed to match the
    // ascending expectation.
    if (!asc) std::reverse(out.begin(), out.end());
    return out;
  }

  TKRVPageManager& pages;
  MemoryTable table;
  TKRVBTreeRecordIndex index;
  TKRVIndexDef def;
};

// An independent order of records: field values compared one by one (NULL first, text
// through the collation, a descending column reversed), then record ids.
struct ModelOrder {
  const MemoryTable& table;
  std::vector<Column> columns;
  // Columns are compared in index order, and the first one that differs decides. A NULL sorts
  // before any value. Strings are compared only up to their terminator or field size through the
  // Cp1254 collation, with the column's case flag. Any other field is read as a 32-bit integer. A
  // descending column negates the result, so NULL comes last there.
  int Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t columnCount) const {
    for (size_t i = 0; i < columnCount && i < columns.size(); ++i) {
      const int f = table.defs.IndexOfName(columns[i].field);
      const TKRVFieldDef& def = table.defs.GetItem(f);
      const bool an = IsFieldNull(a.data(), f), bn = IsFieldNull(b.data(), f);
      int r = 0;
      if (an || bn) {
        r = an == bn ? 0 : (an ? -1 : 1);
      } else if (IsStringType(def.StorageType())) {
        const char* av = reinterpret_cast<const char*>(a.data() + def.MemoryOffset());
        const char* bv = reinterpret_cast<const char*>(b.data() + def.MemoryOffset());
        r = platform::CollateCp1254(std::string_view(av, strnlen(av, def.MemorySize())),
                                    std::string_view(bv, strnlen(bv, def.MemorySize())), columns[i].caseInsensitive);
      } else {
        const int32_t x = LoadI32(a.data() + def.MemoryOffset()), y = LoadI32(b.data() + def.MemoryOffset());
        r = x == y ? 0 : (x < y ? -1 : 1);
      }
      if (columns[i].descending) r = -r;
      if (r != 0) return r;
    }
    return 0;
  }
  // Equal keys are ordered by record id, because the index keeps duplicates in that order. For
  // example, two records with N = 5 and ids 3 and 8 come out as 3 then 8.
  std::vector<TKRVRecordID> Sorted() const {
    std::vector<TKRVRecordID> ids;
    for (auto& [no, r] : table.rows) ids.push_back({no, 0});
    std::sort(ids.begin(), ids.end(), [&](const TKRVRecordID& x, const TKRVRecordID& y) {
      const int c = Compare(table.rows.at(x.Number), table.rows.at(y.Number), columns.size());
      return c != 0 ? c < 0 : x < y;
    });
    return ids;
  }
};

// c is the model's comparison of a record against the search key. An operator not listed here
// counts as satisfied.
bool Satisfies(int c, int op) {
  switch (op) {
    case sopEqual: return c == 0;
    case sopLess: return c < 0;
    case sopGreater: return c > 0;
    case sopLessOrEqual: return c <= 0;
    case sopGreaterOrEqual: return c >= 0;
  }
  return true;
}

using RecordMaker = std::function<std::vector<uint8_t>(const MemoryTable&, std::mt19937&)>;

// Random inserts, deletes and key updates against the independent order, with the
// integrity check after every change and searches, scans and record numbers checked along
// the way.
void Differential(const std::vector<MemoryTable::Field>& fields, const std::vector<Column>& columns,
                  const RecordMaker& make, uint16_t pageSize, int steps, uint32_t seed) {
  // Small pages give each leaf few entries, so a few hundred records already need several tree
  // levels.
  SmallPageManager pages(pageSize);
  Fixture fx(pages, fields, columns);
  ModelOrder model{fx.table, columns};
  std::mt19937 rng(seed);
  int maxDepth = 0;
  for (int step = 0; step < steps; ++step) {
    const int dice = static_cast<int>(rng() % 100);
    // Until the table holds 20 rows every step inserts. After that, a dice below 60 inserts in the
    // first half of the steps and below 35 in the second half. Of the rest, dice below 85 delete
    // and the others update. So the first half has 60% inserts, 25% deletes and 15% updates, and
    // the second half has 35%, 50% and 15%, and the tree grows and then shrinks.
    if (fx.table.rows.size() < 20 || dice < (step < steps / 2 ? 60 : 35)) {
      fx.Insert(make(fx.table, rng));
    } else {
      // A random existing row is chosen by advancing an iterator into the table's rows; its record
      // id is the row number with a zero second part.
      auto it = fx.table.rows.begin();
      std::advance(it, rng() % fx.table.rows.size());
      const TKRVRecordID id{it->first, 0};
      if (dice < 85)
        fx.Delete(id);
      else
        fx.Update(id, make(fx.table, rng));
    }
    // Changes are applied only every fourth step, so later steps also run against pages that are
    // still pending.
    if (step % 4 == 0) pages.ApplyChanges(0);
    ASSERT_NO_THROW(fx.index.CheckIntegrity(0)) << "step " << step;
    maxDepth = std::max(maxDepth, fx.index.Tree().Depth(0));
    // The full comparisons are costly, so they run only every 60th step and on the last step.
    if (step % 60 != 0 && step != steps - 1) continue;

    const std::vector<TKRVRecordID> expected = model.Sorted();
    TKRVIndexPositionCache cache;
    // The forward walk uses a position cache and the backward walk does not, so both paths through
    // GetRecord are compared with the same order.
    ASSERT_EQ(fx.Walk(true, &cache), expected) << step;
    ASSERT_EQ(fx.Walk(false), expected) << step;
    for (int probe = 0; probe < 6 && !expected.empty(); ++probe) {
      // A record's rank in the model order is its record number minus one. Both GetRecNo and
      // GetRecordIDByRecNo must agree with it.
      const size_t rank = rng() % expected.size();
      const TKRVRecordID id = expected[rank];
      ASSERT_EQ(fx.index.GetRecNo(0, id, fx.table.rows.at(id.Number).data()), static_cast<int64_t>(rank) + 1);
      TKRVRecordID got;
      fx.index.GetRecordIDByRecNo(0, got, static_cast<int64_t>(rank) + 1);
      ASSERT_EQ(got, id);
    }
    // Searches and range scans with keys from random records, on one or all columns.
    for (int probe = 0; probe < 6; ++probe) {
      const std::vector<uint8_t> lo = make(fx.table, rng), hi = make(fx.table, rng);
      // Between one and all key columns are compared, so partial-key conditions are covered too.
      const int32_t cols = 1 + static_cast<int32_t>(rng() % columns.size());
      for (int op = sopEqual; op <= sopGreaterOrEqual; ++op) {
        // A condition that is its own end bound selects exactly the records that satisfy
        // it (the relations are monotone in index order).
        TKRVScanSearchCondition c{op, lo.data(), cols, false};
        std::vector<TKRVRecordID> want;
        for (const TKRVRecordID& id : expected)
          if (Satisfies(model.Compare(fx.table.rows.at(id.Number), lo, cols), op)) want.push_back(id);
        for (bool asc : {true, false}) ASSERT_EQ(fx.Scan(&c, nullptr, asc), want) << step << " op " << op << asc;
      }
      // A descending range scan starts from the high bound and ends at the low one, so the high
      // condition is passed as the start.
      const bool asc = rng() % 2 == 0;
      const int lowOp = rng() % 2 ? sopGreater : sopGreaterOrEqual;
      const int highOp = rng() % 2 ? sopLess : sopLessOrEqual;
      TKRVScanSearchCondition low{lowOp, lo.data(), cols, false}, high{highOp, hi.data(), cols, false};
      std::vector<TKRVRecordID> want;
      for (const TKRVRecordID& id : expected) {
        const auto& r = fx.table.rows.at(id.Number);
        if (Satisfies(model.Compare(r, lo, cols), lowOp) && Satisfies(model.Compare(r, hi, cols), highOp))
          want.push_back(id);
      }
      const std::vector<TKRVRecordID> got = asc ? fx.Scan(&low, &high, true) : fx.Scan(&high, &low, false);
      ASSERT_EQ(got, want) << "step " << step << " range " << lowOp << "/" << highOp << (asc ? " asc" : " desc");
      // The estimate is only checked to lie within 0 and the record count, since it is an
      // approximation.
      const int64_t estimate = fx.index.EstimateRangeCount(0, &low, &high, static_cast<int64_t>(expected.size()));
      ASSERT_GE(estimate, 0);
      ASSERT_LE(estimate, static_cast<int64_t>(expected.size()));
    }
  }
  // The random mix must push the tree to at least three levels at some step, or the deeper split
  // and merge paths would go untested.
  EXPECT_GE(maxDepth, 3);
}

std::string RandomWord(std::mt19937& rng, int minLen, int maxLen) {
  static const std::vector<std::string> letters = {"a", "b", "c", "ç", "d", "e", "f", "g", "ğ", "h", "ı", "i", "j", "k",
                                                   "l", "m", "n", "o", "ö", "p", "r", "s", "ş", "t", "u", "ü", "v",
                                                   "y", "z", "A", "Ç", "I", "İ", "Ö", "Ş", "Ü", " "};
  std::string s;
  // The length is drawn from minLen to maxLen inclusive and counts entries of the letter list, not
  // bytes.
  const int n = minLen + static_cast<int>(rng() % static_cast<unsigned>(maxLen - minLen + 1));
  for (int i = 0; i < n; ++i) s += letters[rng() % letters.size()];
  return s;
}

// One integer column with values from -1000 to 999. In one record of 20 the field is left NULL.
TEST(RecordIndexDifferential, IntegerKeys) {
  Differential({{"N", dtInteger, 0}}, {{"N"}},
               [](const MemoryTable& t, std::mt19937& rng) {
                 auto r = t.NewRecord();
                 if (rng() % 20 != 0) t.SetInt(r, 0, static_cast<int32_t>(rng() % 2000) - 1000);
                 return r;
               },
               128, 1000, 11);
}

// The collation locale is set before any key is built, because string keys are ordered through it.
TEST(RecordIndexDifferential, TurkishStringKeysSharingLongPrefixes) {
  platform::SetCollationLocale("tr_TR");
  Differential({{"S", dtString, 40}}, {{"S"}},
               [](const MemoryTable& t, std::mt19937& rng) {
                 auto r = t.NewRecord();
                 // Four in ten values share a long fixed prefix, five in ten are random words, and
                 // the rest leave the field NULL.
                 const int kind = static_cast<int>(rng() % 10);
                 // Values that agree in their first 20 bytes are frequent: their order comes
                 // from the records.
                 if (kind < 4)
                   t.SetText(r, 0, "çalışkan öğrenciler " + RandomWord(rng, 0, 6));
                 else if (kind < 9)
                   t.SetText(r, 0, RandomWord(rng, 1, 8));
                 return r;
               },
               384, 800, 12);
}

// S is ascending and case-insensitive, and N is descending. The word list pairs spellings that
// differ only in case, and the pair "abc" and "abc " differs only by a trailing space, so ties on
// S fall through to the descending N.
TEST(RecordIndexDifferential, DescendingCaseInsensitiveAndMultiColumnKeys) {
  platform::SetCollationLocale("tr_TR");
  Differential({{"S", dtString, 12}, {"N", dtInteger, 0}}, {{"S", false, true}, {"N", true, false}},
               [](const MemoryTable& t, std::mt19937& rng) {
                 auto r = t.NewRecord();
                 static const std::vector<std::string> words = {"ılık", "Ilık", "ilik", "İlik", "şeker", "Şeker",
                                                                "çay", "ÇAY", "abc", "abc "};
                 // S is NULL in one record of 15 and N in one of 10. N takes only 30 values, so
                 // equal full keys are frequent.
                 if (rng() % 15 != 0) t.SetText(r, 0, words[rng() % words.size()]);
                 if (rng() % 10 != 0) t.SetInt(r, 1, static_cast<int32_t>(rng() % 30));
                 return r;
               },
               160, 800, 13);
}

// Only twelve values on a descending column, so most entries are duplicates whose order comes from
// record ids.
TEST(RecordIndexDifferential, DescendingIntegerKeysWithManyDuplicates) {
  Differential({{"N", dtInteger, 0}}, {{"N", true}},
               [](const MemoryTable& t, std::mt19937& rng) {
                 auto r = t.NewRecord();
                 if (rng() % 10 != 0) t.SetInt(r, 0, static_cast<int32_t>(rng() % 12));
                 return r;
               },
               128, 1000, 14);
}

}  // namespace
}  // namespace korvel

namespace korvel {
namespace {

std::vector<uint8_t> IntRecord(const MemoryTable& t, int32_t v) {
  auto r = t.NewRecord();
  t.SetInt(r, 0, v);
  return r;
}

// Open is enough to lay out the key; no tree is created. The key size is the sum of the column
// parts, 5 + 23 + 21 = 49, and the third column starts after the first two, at 5 + 23 = 28.
TEST(RecordIndex, KeyPartsFollowTheFieldSizes) {
  SmallPageManager pages(4096);
  MemoryTable table({{"I", dtInteger, 0}, {"S40", dtString, 40}, {"S19", dtString, 19}, {"B", dtBlob, 0}});
  TKRVBTreeRecordIndex index(pages, table.data);
  TKRVIndexDef def;
  FillDef(def, {{"I"}, {"S40"}, {"S19"}}, false);
  index.Open(def);
  const auto& c = index.KeyRef().Columns;
  EXPECT_EQ(c[0].PartSize, 5);
  EXPECT_EQ(c[1].PartSize, 23);
  EXPECT_EQ(c[1].TruncationReserve, 2);
  EXPECT_EQ(c[1].FullPartSize, 42);
  EXPECT_EQ(c[2].PartSize, 21);
  EXPECT_EQ(c[2].TruncationReserve, 0);
  EXPECT_EQ(index.KeyRef().KeySize, 5 + 23 + 21);
  EXPECT_EQ(c[2].KeyOffset, 28);
  EXPECT_EQ(index.GetMaxEntriesPerPage(), 4096 / (49 + 4));

  TKRVIndexDef missing, blob;
  FillDef(missing, {{"NOPE"}}, false);
  FillDef(blob, {{"B"}}, false);
  // Opening a definition that names no field of the table raises 20043, and one on a blob column
  // raises 20295.
  EXPECT_EQ(ErrorCode([&] { index.Open(missing); }), 20043);
  EXPECT_EQ(ErrorCode([&] { index.Open(blob); }), 20295);
}

TEST(RecordIndex, TheRootSplitsAtThe371stIntegerKeyAndOneDeleteCollapsesItAgain) {
  // The in-memory page manager with its own page size: a single leaf holds 370 integer keys here.
  TKRVMemoryPageManager pages;
  Fixture fx(pages, {{"N", dtInteger, 0}}, {{"N"}});
  std::vector<TKRVRecordID> ids;
  for (int i = 0; i < 370; ++i) {
    ids.push_back(fx.Insert(IntRecord(fx.table, i)));
    // Changes are applied after every insert, so each insert starts from committed pages.
    pages.ApplyChanges(0);
  }
  EXPECT_EQ(fx.index.Tree().Depth(0), 1);
  // The 371st key splits the root leaf into two leaves of 185 and 186 entries under a new root one
  // level up.
  ids.push_back(fx.Insert(IntRecord(fx.table, 370)));
  pages.ApplyChanges(0);
  EXPECT_EQ(fx.index.Tree().Depth(0), 2);
  std::optional<TKRVBTreePage> root, a, b;
  fx.index.Tree().OpenRoot(root, 0);
  EXPECT_EQ(root->PageNo(), fx.index.RootPageNo());
  EXPECT_EQ(fx.def.RootPageNo(), fx.index.RootPageNo());
  // Both children are opened at level 1 with no parent, only to read their entry counts.
  TKRVBTreePage::Open(a, pages, fx.index.KeyRef(), 0, root->ChildAt(0), nullptr, 1);
  TKRVBTreePage::Open(b, pages, fx.index.KeyRef(), 0, root->ChildAt(1), nullptr, 1);
  EXPECT_EQ(a->EntryCount(), 185);
  EXPECT_EQ(b->EntryCount(), 186);
  EXPECT_TRUE(std::all_of(root->KeyAt(0), root->KeyAt(0) + 5, [](uint8_t x) { return x == 0; }));
  // The page handles are released before the delete, which changes these pages.
  root.reset();
  a.reset();
  b.reset();
  // The left half is already under half full: one delete merges it into its neighbour and
  // the root, left with one child, takes that child's entries.
  fx.Delete(ids[3]);
  pages.ApplyChanges(0);
  EXPECT_EQ(fx.index.Tree().Depth(0), 1);
  fx.index.Tree().OpenRoot(root, 0);
  EXPECT_EQ(root->EntryCount(), 370);
  EXPECT_TRUE(root->IsLeaf());
  root.reset();
  // After the collapse the root is the only page still in use.
  EXPECT_EQ(pages.UsedPageCount(), 1);
  fx.index.CheckIntegrity(0);
}

TEST(RecordIndex, NavigationAtTheEndsAndRecordNumbers) {
  TKRVMemoryPageManager pages;
  Fixture fx(pages, {{"N", dtInteger, 0}}, {{"N"}});
  std::vector<uint8_t> buffer = fx.table.NewRecord();
  TKRVRecordRequest request;
  request.Buffer = buffer.data();
  request.Mode = grmNext;
  request.AtBOF = true;
  // On an empty index the first step from BOF gives grrError, not grrEOF.
  fx.index.GetRecord(0, request, 0, nullptr);
  EXPECT_EQ(request.Result, grrError);  // an empty index
  TKRVRecordID id;
  EXPECT_EQ(ErrorCode([&] { fx.index.GetRecordIDByRecNo(0, id, 1); }), 20074);

  const TKRVRecordID a = fx.Insert(IntRecord(fx.table, 30));
  const TKRVRecordID b = fx.Insert(IntRecord(fx.table, 10));
  const TKRVRecordID c = fx.Insert(IntRecord(fx.table, 20));
  // The keys were inserted as 30, 10 and 20, so the index order is b (1), c (2), a (3), unlike the
  // insertion order.
  EXPECT_EQ(fx.index.GetRecNo(0, b, fx.table.rows.at(b.Number).data()), 1);
  EXPECT_EQ(fx.index.GetRecNo(0, a, fx.table.rows.at(a.Number).data()), 3);
  std::vector<uint8_t> stranger = IntRecord(fx.table, 99);
  // An id that is not in the index, with a key that is not in it either, gives -1 rather than an
  // error.
  EXPECT_EQ(fx.index.GetRecNo(0, TKRVRecordID{77, 0}, stranger.data()), -1);
  EXPECT_EQ(ErrorCode([&] { fx.index.GetRecordIDByRecNo(0, id, 4); }), 20075);
  fx.index.GetRecordIDByRecNo(0, id, 2);
  EXPECT_EQ(id, c);

  // Next from the last record passes the end; prior from the first passes the beginning;
  // moving further out from an end stays there.
  request = TKRVRecordRequest{};
  request.Buffer = buffer.data();
  request.RecordID = a;
  // The buffer must hold the current record's key, since GetRecord finds the position from the
  // request's buffer and record id.
  std::memcpy(buffer.data(), fx.table.rows.at(a.Number).data(), buffer.size());
  request.Mode = grmNext;
  fx.index.GetRecord(0, request, 0, nullptr);
  EXPECT_EQ(request.Result, grrEOF);
  EXPECT_TRUE(request.AtEOF);
  // A second next after EOF stays at grrEOF instead of wrapping around.
  fx.index.GetRecord(0, request, 0, nullptr);
  EXPECT_EQ(request.Result, grrEOF);
  request.Mode = grmPrior;
  // Prior from the EOF state returns the last record, a (30), and loads its field into the buffer.
  fx.index.GetRecord(0, request, 0, nullptr);
  EXPECT_EQ(request.Result, grrOK);
  EXPECT_EQ(request.RecordID, a);
  EXPECT_EQ(LoadI32(buffer.data() + 1), 30);
  request = TKRVRecordRequest{};
  request.Buffer = buffer.data();
  request.RecordID = b;
  std::memcpy(buffer.data(), fx.table.rows.at(b.Number).data(), buffer.size());
  request.Mode = grmPrior;
  fx.index.GetRecord(0, request, 0, nullptr);
  EXPECT_EQ(request.Result, grrBOF);
  EXPECT_TRUE(request.AtBOF);
  fx.index.GetRecord(0, request, 0, nullptr);
  EXPECT_EQ(request.Result, grrBOF);
  request.Mode = grmCurrent;
  // Mode current is not supported by GetRecord and raises 20053.
  EXPECT_EQ(ErrorCode([&] { fx.index.GetRecord(0, request, 0, nullptr); }), 20053);

  // A record that left the index: the nearest one in each direction.
  std::vector<uint8_t> gone = IntRecord(fx.table, 15);
  request = TKRVRecordRequest{};
  request.Buffer = gone.data();
  request.Mode = grmNext;
  fx.index.GetNearestRecord(0, request, 0, nullptr);
  EXPECT_EQ(request.RecordID, c);
  gone = IntRecord(fx.table, 15);
  request.Buffer = gone.data();
  request.Mode = grmPrior;
  fx.index.GetNearestRecord(0, request, 0, nullptr);
  EXPECT_EQ(request.RecordID, b);
  // 31 is above every key, so mode next has no entry left and answers grrEOF.
  gone = IntRecord(fx.table, 31);
  request.Buffer = gone.data();
  request.Mode = grmNext;
  fx.index.GetNearestRecord(0, request, 0, nullptr);
  EXPECT_EQ(request.Result, grrEOF);

  TKRVKeyPath path;
  ASSERT_TRUE(fx.index.FindRecordPath(0, c, path, fx.table.rows.at(c.Number).data()));
  fx.index.GetRecordIDAtPath(0, path, id);
  EXPECT_EQ(id, c);
  // The leaf holds three entries, so entry index 5 does not lead to one and GetRecordIDAtPath
  // raises 20068.
  path[0].EntryIndex = 5;
  EXPECT_EQ(ErrorCode([&] { fx.index.GetRecordIDAtPath(0, path, id); }), 20068);
  EXPECT_EQ(ErrorCode([&] { fx.index.ComparePaths(nullptr, &path); }), 10384);
}

TEST(RecordIndex, KeyMaintenanceUniquenessAndMissingEntries) {
  TKRVMemoryPageManager pages;
  Fixture fx(pages, {{"N", dtInteger, 0}}, {{"N"}});
  const TKRVRecordID a = fx.Insert(IntRecord(fx.table, 5));
  fx.Insert(IntRecord(fx.table, 6));
  pages.ApplyChanges(0);
  std::vector<uint8_t> five = IntRecord(fx.table, 5), seven = IntRecord(fx.table, 7);
  // The index is not unique, so IsKeyUnique answers true even though key 5 is present.
  EXPECT_TRUE(fx.index.IsKeyUnique(0, five.data()));  // not a unique index

  // An update that keeps the key touches no page.
  std::vector<uint8_t> same = fx.table.rows.at(a.Number);
  TKRVIndexRow row{0, same.data(), fx.table.rows.at(a.Number).data(), a};
  fx.index.UpdateKey(row, true);
  fx.index.UpdateKey(row, false);
  EXPECT_EQ(pages.FindSession(0)->DirtyPages.Count(), 0);

  // Record 42 was never inserted, so the entry for its old key 5 and id 42 cannot be found in
  // either call.
  TKRVIndexRow missing{0, seven.data(), five.data(), TKRVRecordID{42, 0}};
  EXPECT_EQ(ErrorCode([&] { fx.index.DeleteKey(missing); }), 20027);
  EXPECT_EQ(ErrorCode([&] { fx.index.UpdateKey(missing, true); }), 20250);

  // A second fixture with a unique index shares the same page manager; its tree gets pages of its
  // own.
  Fixture unique(pages, {{"N", dtInteger, 0}}, {{"N"}}, true);
  const TKRVRecordID u = unique.Insert(IntRecord(unique.table, 5));
  EXPECT_FALSE(unique.index.IsKeyUnique(0, five.data()));
  EXPECT_TRUE(unique.index.IsKeyUnique(0, seven.data()));
  // Moving u to 5 keeps its own key, and moving it to 7 meets no other entry, so both updates keep
  // the index unique. Once another record holds 7, the second answer becomes false.
  EXPECT_TRUE(unique.index.CheckUniqueOnUpdate(0, unique.table.rows.at(u.Number).data(), five.data()));
  EXPECT_TRUE(unique.index.CheckUniqueOnUpdate(0, unique.table.rows.at(u.Number).data(), seven.data()));
  unique.Insert(IntRecord(unique.table, 7));
  EXPECT_FALSE(unique.index.CheckUniqueOnUpdate(0, unique.table.rows.at(u.Number).data(), seven.data()));

  // Without a root every operation names its code.
  unique.index.Free(0);
  EXPECT_EQ(ErrorCode([&] { unique.index.Free(0); }), 20119);
  EXPECT_EQ(ErrorCode([&] { unique.index.Empty(0); }), 20120);
  EXPECT_EQ(ErrorCode([&] { unique.index.InsertKey(unique.Row(u)); }), 20127);
  EXPECT_EQ(ErrorCode([&] { unique.index.IsKeyUnique(0, five.data()); }), 20126);
  pages.ApplyChanges(0);
}

TEST(RecordIndex, CreateFillsFromTheTableAndEmptyKeepsTheRoot) {
  TKRVMemoryPageManager pages;
  MemoryTable table({{"N", dtInteger, 0}});
  // 7919 shares no factor with 1000, so (i * 7919) % 1000 visits each of 0..999 once, in a
  // scattered order.
  for (int i = 0; i < 1000; ++i) table.Add(IntRecord(table, (i * 7919) % 1000));
  TKRVBTreeRecordIndex index(pages, table.data);
  TKRVIndexDef def;
  FillDef(def, {{"N"}}, false);
  // With fillFromRecords true, Create builds the entries from the 1000 table rows at once.
  index.Create(0, def, true);
  pages.ApplyChanges(0);
  EXPECT_EQ(def.RootPageNo(), index.RootPageNo());
  index.CheckIntegrity(0);
  TKRVRecordID id;
  // The keys are 0..999 with no repeats, so record number 1000 is the row with 999.
  index.GetRecordIDByRecNo(0, id, 1000);
  EXPECT_EQ(LoadI32(table.rows.at(id.Number).data() + 1), 999);
  const int32_t root = index.RootPageNo();
  // Empty removes every entry but keeps the root page, so the root number is unchanged and one
  // page stays in use.
  index.Empty(0);
  pages.ApplyChanges(0);
  EXPECT_EQ(index.RootPageNo(), root);
  EXPECT_EQ(pages.UsedPageCount(), 1);
  // Rebuild fills the emptied tree again from the table, and record number 1 is again the row with
  // 0.
  index.Rebuild(0);
  pages.ApplyChanges(0);
  index.GetRecordIDByRecNo(0, id, 1);
  EXPECT_EQ(LoadI32(table.rows.at(id.Number).data() + 1), 0);
  index.CheckIntegrity(0);
}

TEST(RecordIndex, TruncatedKeysTieWithoutExactAndAreOrderedByTheirRecords) {
  platform::SetCollationLocale("tr_TR");
  SmallPageManager pages(4096);
  Fixture fx(pages, {{"S", dtString, 40}}, {{"S"}});
  // Each value continues past this prefix, and the stored key keeps only its first 20 bytes, so
  // the keys of a and z are equal.
  const std::string prefix = "Öğrencilerin çalışma";  // 20 characters, 20 bytes in 1254
  auto rec = [&](const std::string& s) {
    auto r = fx.table.NewRecord();
    fx.table.SetText(r, 0, s);
    return r;
  };
  const TKRVRecordID z = fx.Insert(rec(prefix + " zamanı"));
  const TKRVRecordID a = fx.Insert(rec(prefix + " alanı"));
  const TKRVRecordID m = fx.Insert(rec(prefix + " masası"));
  std::vector<uint8_t> ka(23), kz(23);
  fx.index.KeyRef().MakeKey(fx.table.rows.at(a.Number).data(), ka.data());
  fx.index.KeyRef().MakeKey(fx.table.rows.at(z.Number).data(), kz.data());
  EXPECT_EQ(ka, kz);
  // Without record ids the comparison sees only the equal stored keys and reports a tie.
  EXPECT_EQ(fx.index.KeyRef().CompareKeys(ka.data(), kz.data(), nullptr, nullptr, 0, false), 0);
  uint8_t za[6], zz[6];
  a.Store(za);
  z.Store(zz);
  fx.table.reads = 0;
  // When record ids are given, the tie is settled by reading both records and comparing the full
  // values; the read counter shows two reads.
  EXPECT_EQ(fx.index.KeyRef().CompareKeys(ka.data(), kz.data(), zz, za, 0, true), -1);
  EXPECT_EQ(fx.table.reads, 2);
  // The walk order follows the full values, "alanı" < "masası" < "zamanı", even though the stored
  // keys cannot tell them apart.
  EXPECT_EQ(fx.Walk(true), (std::vector<TKRVRecordID>{a, m, z}));
  fx.Delete(m);
  EXPECT_EQ(fx.Walk(true), (std::vector<TKRVRecordID>{a, z}));
  // A prefix search finds every value that starts with the prefix.
  auto key = rec("Öğrenci");
  // With partial true, the key's string counts as a prefix, so both remaining values match.
  // Without it, equality needs the whole value, and none is "Öğrenci".
  TKRVScanSearchCondition partial{sopEqual, key.data(), 1, true};
  EXPECT_EQ(fx.Scan(&partial, nullptr, true), (std::vector<TKRVRecordID>{a, z}));
  TKRVScanSearchCondition whole{sopEqual, key.data(), 1, false};
  EXPECT_TRUE(fx.Scan(&whole, nullptr, true).empty());
}

TEST(RecordIndex, RangeEstimateRoundsHalfToEven) {
  // Keys 1..4 in one leaf: ">= 1" starts at position 0, "<= 3" ends at 2 / 4.
  TKRVMemoryPageManager pages;
  Fixture fx(pages, {{"N", dtInteger, 0}}, {{"N"}});
  for (int v : {1, 2, 3, 4}) fx.Insert(IntRecord(fx.table, v));
  auto one = IntRecord(fx.table, 1), three = IntRecord(fx.table, 3), four = IntRecord(fx.table, 4);
  TKRVScanSearchCondition from1{sopGreaterOrEqual, one.data(), 1, false}, to3{sopLessOrEqual, three.data(), 1, false};
  TKRVScanSearchCondition to4{sopLessOrEqual, four.data(), 1, false};
  const struct {
    const TKRVScanSearchCondition* upper;
    int64_t total;
    int64_t expected;
  } cases[] = {
      {&to3, 5, 2},   // 0.5 * 5 = 2.5
      {&to3, 7, 4},   // 3.5
      {&to3, 9, 4},   // 4.5
      {&to3, 4, 2},   // 2 exactly
      {&to4, 2, 2},   // 0.75 * 2 = 1.5
      {&to4, 6, 4},   // 4.5
      {&to4, 10, 8},  // 7.5
  };
  // The estimate is the share between the two positions times the total, rounded half to even. For
  // example, 0.5 * 5 = 2.5 gives 2 and 0.5 * 7 = 3.5 gives 4.
  for (const auto& c : cases)
    EXPECT_EQ(fx.index.EstimateRangeCount(0, &from1, c.upper, c.total), c.expected) << c.total;
  pages.ApplyChanges(0);
}

TEST(RecordIndex, RangeScansRemoveDuplicatesAndEstimates) {
  TKRVMemoryPageManager pages;
  Fixture fx(pages, {{"N", dtInteger, 0}}, {{"N"}});
  std::vector<TKRVRecordID> ids;
  for (int v : {5, 6, 7}) ids.push_back(fx.Insert(IntRecord(fx.table, v)));
  auto one = IntRecord(fx.table, 1), three = IntRecord(fx.table, 3), six = IntRecord(fx.table, 6);
  // A range whose end bound matches nothing stays empty: keys 5, 6, 7 with 1 <= a <= 3.
  TKRVScanSearchCondition from1{sopGreaterOrEqual, one.data(), 1, false}, to3{sopLessOrEqual, three.data(), 1, false};
  // The start bound finds key 5, but the end bound "<= 3" matches no key, so both directions give
  // an empty range instead of running to the tree's end.
  EXPECT_TRUE(fx.Scan(&from1, &to3, true).empty());
  EXPECT_TRUE(fx.Scan(&to3, &from1, false).empty());
  EXPECT_EQ(fx.index.EstimateRangeCount(0, &from1, &to3, 3), 0);
  // Inclusive and exclusive ends.
  TKRVScanSearchCondition le6{sopLessOrEqual, six.data(), 1, false}, lt6{sopLess, six.data(), 1, false};
  TKRVScanSearchCondition gt6{sopGreater, six.data(), 1, false}, ge6{sopGreaterOrEqual, six.data(), 1, false};
  // With "<= 6" the scan stops after key 6, and with "< 6" it stops after 5.
  EXPECT_EQ(fx.Scan(&from1, &le6, true), (std::vector<TKRVRecordID>{ids[0], ids[1]}));
  EXPECT_EQ(fx.Scan(&from1, &lt6, true), (std::vector<TKRVRecordID>{ids[0]}));
  EXPECT_EQ(fx.Scan(&gt6, nullptr, true), (std::vector<TKRVRecordID>{ids[2]}));
  EXPECT_EQ(fx.Scan(&le6, &from1, false), (std::vector<TKRVRecordID>{ids[0], ids[1]}));
  EXPECT_LE(fx.index.EstimateRangeCount(0, &ge6, &le6, 3), 3);
  // "> 6" starts at key 7 and "< 6" ends at key 5, so the lower bound lies past the upper one and
  // the estimate is 0.
  EXPECT_EQ(fx.index.EstimateRangeCount(0, &gt6, &lt6, 3), 0);  // the lower bound after the upper
  // Scan state errors.
  TKRVRecordID id;
  EXPECT_EQ(ErrorCode([&] { fx.index.ScanNext(0, true, nullptr, id, nullptr, nullptr, nullptr, true); }), 20077);
  auto state = fx.index.CreateScanState();
  // With no conditions the scan starts at the first entry. A second restart on that started state
  // is refused with 20078.
  ASSERT_TRUE(fx.index.ScanNext(0, true, state.get(), id, nullptr, nullptr, nullptr, true));
  EXPECT_EQ(ErrorCode([&] { fx.index.ScanNext(0, true, state.get(), id, nullptr, nullptr, nullptr, true); }), 20078);

  // (a, x), (a, y), (b, z) on the first column keeps the first and the third.
  TKRVMemoryPageManager pages2;
  Fixture two(pages2, {{"S", dtString, 5}, {"T", dtString, 5}}, {{"S"}, {"T"}});
  for (auto [s, t] : std::vector<std::pair<std::string, std::string>>{{"a", "x"}, {"a", "y"}, {"b", "z"}}) {
    auto r = two.table.NewRecord();
    two.table.SetText(r, 0, s);
    two.table.SetText(r, 1, t);
    two.Insert(r);
  }
  // Bit i stands for the record at rank i in index order: (a, x), (a, y), (b, z). Compared on the
  // first column alone, rank 1 repeats rank 0 and is cleared.
  TKRVBitsArray bits(3);
  for (int i = 0; i < 3; ++i) bits.SetBit(i, true);
  two.index.RemoveDuplicates(0, &bits, 1);
  EXPECT_TRUE(bits.GetBit(0));
  EXPECT_FALSE(bits.GetBit(1));
  EXPECT_TRUE(bits.GetBit(2));
  EXPECT_EQ(ErrorCode([&] { two.index.RemoveDuplicates(0, nullptr, 1); }), 20076);
  pages.ApplyChanges(0);
  pages2.ApplyChanges(0);
}

TEST(RecordIndex, AResetScanStateServesTheNextScan) {
  TKRVMemoryPageManager pages;
  Fixture fx(pages, {{"N", dtInteger, 0}}, {{"N"}});
  // 7 and 1000 share no factor, so the keys are 0..999 once each, enough to give the tree at least
  // two levels.
  for (int i = 0; i < 1000; ++i) fx.Insert(IntRecord(fx.table, (i * 7) % 1000));
  pages.ApplyChanges(0);
  ASSERT_GE(fx.index.Tree().Depth(0), 2);
  auto state = fx.index.CreateScanState();
  auto scanWith = [&](const TKRVScanSearchCondition* start, const TKRVScanSearchCondition* end, bool asc) {
    std::vector<TKRVRecordID> out;
    TKRVRecordID id;
    bool restart = true;
    while (fx.index.ScanNext(0, restart, state.get(), id, nullptr, end, start, asc)) {
      out.push_back(id);
      restart = false;
    }
    if (!asc) std::reverse(out.begin(), out.end());
    return out;
  };
  // Ranges near the start, in the middle and near the end. For 990 the upper key 1010 lies past
  // every entry, and the point lookup on it finds nothing.
  for (int32_t from : {0, 365, 990}) {
    const auto lo = IntRecord(fx.table, from), hi = IntRecord(fx.table, from + 20);
    TKRVScanSearchCondition ge{sopGreaterOrEqual, lo.data(), 1, false}, le{sopLessOrEqual, hi.data(), 1, false};
    TKRVScanSearchCondition eq{sopEqual, hi.data(), 1, false};
    // A point lookup (which may find nothing), then ranges both ways.
    for (auto [start, end, asc] :
         {std::tuple{&eq, &eq, true}, std::tuple{&ge, &le, true}, std::tuple{&le, &ge, false}}) {
      // The one state is reset before each scan, and its results must equal a scan with a fresh
      // state from fx.Scan.
      state->Reset();
      EXPECT_EQ(scanWith(start, end, asc), fx.Scan(start, end, asc)) << from << " " << start->Operator;
    }
    // Without a reset the finished scan refuses to restart.
    EXPECT_EQ(ErrorCode([&] { scanWith(&ge, &le, true); }), 20078);
    // The reset leaves the state ready for the next group of ranges.
    state->Reset();
  }
}

}  // namespace
}  // namespace korvel
