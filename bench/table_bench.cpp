// Table benchmark: three workloads run on Korvel's in-memory and temporary tables and on
// SQLite in one process, and the ratios printed.
//
//   W9  MEMORY table against SQLite ":memory:": N small rows (id, name, n) inserted with their
//       ids in random order, then N lookups by id reading the row.
//   W8  a table of N rows with a primary index and an index on the name: half of the rows
//       deleted at random by id, then the count, then a full scan.
//   W10 the distinct values of N names (about N/2 distinct) into a temporary table with a
//       unique index, read back in order, with Korvel's available memory forced to 32 MB (a
//       tenth of it for records and a tenth for pages before they spill to temporary files)
//       and SQLite with temp_store=FILE and the same 2 MB page cache.
//
// Parity: 4096-byte pages on both sides; the name column uses the engine's collation on
// both sides (registered in SQLite as TR); SQLite runs each phase's changes in one
// transaction (Korvel's memory and temporary tables apply every change at once, they are
// not transactional); statements are prepared once; Korvel works through its table layer
// with a cursor that drives it directly, as the local cursor will. KORVEL_BENCH_N overrides
// N (1,000,000).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/core/built_in_databases.h"
#include "engine/core/memory_table_data.h"
#include "engine/core/table_test_support.h"
#include "engine/core/temporary_table_data.h"
#include "platform/os/free_memory.h"
#include "platform/text/code_page_1254.h"
#include "platform/text/collation.h"

namespace {

using namespace korvel;
using korvel::bench::CheckSqlite;
using korvel::bench::EngineCollation;
using korvel::bench::Stopwatch;
using korvel::bench::Timing;
using korvel::testing::TableCursor;

// Row count for every workload, 1,000,000 unless KORVEL_BENCH_N gives another; the data, the
// checks and the printed header all use this one value.
int64_t RowCount() { return korvel::bench::BenchCount(1000000); }

// Keyed by the same "<engine>/<phase>" string the benchmark is registered under, so main can pair
// "Korvel/<phase>" with "SQLite/<phase>" after the run.
std::map<std::string, Timing> gSeconds;  // "<engine>/<phase>"
std::map<std::string, int64_t> gCheck;   // "<engine>/<phase>" -> a result both must agree on

// With UseManualTime the stopwatch's wall time becomes the reported iteration time; because each
// benchmark runs one iteration, the map keeps that iteration's timing and check value.
void Record(benchmark::State& state, const Stopwatch& watch, const std::string& key, int64_t check) {
  const Timing t = watch.Elapsed();
  state.SetIterationTime(t.wall);
  gSeconds[key] = t;
  gCheck[key] = check;
}

// ---- data ----

std::string RandomName(std::mt19937_64& rng) {
  // Converted to code page 1254 so that every letter is one byte: indexing by byte then always
  // yields a whole character, which the multi-byte UTF-8 form would not.
  static const std::string letters = platform::Utf8ToCp1254("abcçdefgğhıijklmnoöprsştuüvyz");
  std::string s;
  // Lengths run from 6 to 18 (6 + 0..12), so a name always fits the 20-byte NAME field and Post
  // never truncates it.
  const int n = 6 + static_cast<int>(rng() % 13);
  for (int i = 0; i < n; ++i) s += letters[rng() % letters.size()];
  return s;
}

struct Data {
  std::vector<int32_t> ids;        // insertion order, a permutation of 1..N
  std::vector<std::string> names;  // by id - 1, code page 1254
  std::vector<int32_t> lookups;    // ids in lookup order
  std::vector<int32_t> deletes;    // half of the ids, in delete order
  std::vector<std::string> values; // W10 source values, about N/2 distinct
};

// Built once on first use from the fixed seed 7, so both engines and every phase see the same ids,
// names and orders.
const Data& Work() {
  static Data d = [] {
    Data d;
    const int64_t n = RowCount();
    std::mt19937_64 rng(7);
    d.ids.resize(static_cast<size_t>(n));
    std::iota(d.ids.begin(), d.ids.end(), 1);
    std::shuffle(d.ids.begin(), d.ids.end(), rng);
    for (int64_t i = 0; i < n; ++i) d.names.push_back(RandomName(rng));
    d.lookups = d.ids;
    std::shuffle(d.lookups.begin(), d.lookups.end(), rng);
    // Taking the first half of the lookup order gives n/2 distinct ids that are all present; for n
    // = 1,000,000, exactly 500,000 deletes can succeed.
    d.deletes.assign(d.lookups.begin(), d.lookups.begin() + n / 2);
    std::shuffle(d.deletes.begin(), d.deletes.end(), rng);
    std::vector<std::string> pool;
    // Each of the n values is drawn with repetition from a pool of n/2 names, so the values repeat
    // names and the distinct count is at most n/2.
    for (int64_t i = 0; i < n / 2; ++i) pool.push_back(RandomName(rng));
    for (int64_t i = 0; i < n; ++i) d.values.push_back(pool[rng() % pool.size()]);
    return d;
  }();
  return d;
}

// ---- Korvel ----

enum { kId = 0, kName = 1, kN = 2 };

// Owns one engine table and the cursor opened on it; the constructor creates the table, the
// destructor drops it.
struct KorvelTable {
  // The table is an ID, NAME, N table with a unique primary index PK, and BY_NAME on NAME when
  // nameIndex is set; PK is also declared as the primary constraint.
  KorvelTable(TKRVDatabaseData& database, std::string_view name, bool nameIndex) : cursor(name) {
    TKRVFieldDefs fields;
    auto add = [&](const char* fieldName, TKRVDeclaredType type, int32_t size) {
      TKRVFieldDef& f = fields.AddCreated();
      f.SetName(fieldName);
      f.SetDataType(type, size);
    };
    add("ID", dtInteger, 0);
    add("NAME", dtString, 20);
    add("N", dtInteger, 0);
    TKRVIndexDefs indexes;
    korvel::testing::AddIndexDef(indexes, "PK", {"ID"}, true, true);
    if (nameIndex) korvel::testing::AddIndexDef(indexes, "BY_NAME", {"NAME"});
    TKRVConstraintDefs constraints;
    auto pk = std::make_unique<TKRVConstraintDefPrimary>();
    pk->Target.Name = "PK";
    constraints.Add(std::move(pk));
    table = database.GetTableData(cursor);
    table->CreateTable(cursor, fields, indexes, constraints);
    cursor.Open(*table);
    // The key buffer has the size of a whole record, so a key value is written at the field's
    // record offset, as Find does.
    key = KRVBuffer(static_cast<size_t>(table->FieldDefs().MemoryRecordSize()));
  }
  // The cursor is closed before the table it points into is deleted.
  ~KorvelTable() {
    cursor.Close();
    table->DeleteTable(0, false);
  }
  // Fills the cursor's new record at each field's offset, marks the fields not null, and inserts
  // it; a refused insert throws instead of being counted.
  void Post(int32_t id, const std::string& name) {
    const TKRVFieldDefs& defs = table->FieldDefs();
    cursor.NewRecord();
    uint8_t* r = cursor.RecordBuffer();
    StoreI32(r + defs.GetItem(kId).MemoryOffset(), id);
    SetFieldNull(r, kId, false);
    std::memcpy(r + defs.GetItem(kName).MemoryOffset(), name.data(), std::min<size_t>(name.size(), 20));
    SetFieldNull(r, kName, false);
    // N is id % 1000 (id 1234 stores 234), which is the same value the SQLite side binds, so the
    // lookup and scan sums can be compared.
    StoreI32(r + defs.GetItem(kN).MemoryOffset(), id % 1000);
    SetFieldNull(r, kN, false);
    if (!table->PostInsert(cursor)) throw std::runtime_error("post refused");
  }
  // FindKey by id on the primary index.
  bool Find(int32_t id) {
    // Only works after KeyOnPrimary has pointed the cursor's key search at this buffer.
    StoreI32(key.data() + table->FieldDefs().GetItem(kId).MemoryOffset(), id);
    SetFieldNull(key.data(), kId, false);
    return table->FindKey(cursor, false);
  }
  // Reads the current record, so it is only meaningful after a successful Find or GetRecord.
  int32_t Field(int field) const {
    return LoadI32(cursor.RecordBuffer() + table->FieldDefs().GetItem(field).MemoryOffset());
  }
  // Sets up an equality search on one key field, read from this table's key buffer, through PK.
  void KeyOnPrimary() {
    cursor.UseIndex("PK");
    cursor.KeySearch().KeyBuffer = key.data();
    cursor.KeySearch().KeyFieldCount = 1;
    cursor.KeySearch().Operator = sopEqual;
  }

  TableCursor cursor;
  TKRVTableData* table = nullptr;
  KRVBuffer key;
};

// gW9 and gW8 hand the table built by an insert or delete phase to the phases after it, which
// depend on running in registration order.
std::unique_ptr<TKRVBuiltInDatabases> gEngine;
std::unique_ptr<KorvelTable> gW9, gW8;

void KorvelW9Insert(benchmark::State& state) {
  const Data& d = Work();
  for (auto _ : state) {
    // Each iteration makes a fresh table, and assigning it destroys any earlier one; creation
    // comes before the stopwatch, so only the inserts are timed.
    gW9 = std::make_unique<KorvelTable>(gEngine->Memory(), "W9", false);
    const Stopwatch watch;
    for (int32_t id : d.ids) gW9->Post(id, d.names[static_cast<size_t>(id - 1)]);
    // The check is the table's own record count; it matches SQLite's id count only if every insert
    // landed.
    Record(state, watch, "Korvel/W9 insert", gW9->table->GetRecordCount(0));
  }
}

void KorvelW9Lookup(benchmark::State& state) {
  const Data& d = Work();
  KorvelTable& t = *gW9;
  // Set once outside the timed loop; each Find then only writes the id into the key buffer.
  t.KeyOnPrimary();
  for (auto _ : state) {
    int64_t sum = 0;
    const Stopwatch watch;
    for (int32_t id : d.lookups)
      if (t.Find(id)) sum += t.Field(kN);
    Record(state, watch, "Korvel/W9 lookup", sum);
  }
  // Freed so the W9 table's memory is released before W8 builds its tables.
  gW9.reset();
}

void KorvelW8Delete(benchmark::State& state) {
  const Data& d = Work();
  for (auto _ : state) {
    gW8 = std::make_unique<KorvelTable>(gEngine->Memory(), "W8", true);
    // The fill comes before the stopwatch, so only the deletes are timed.
    for (int32_t id : d.ids) gW8->Post(id, d.names[static_cast<size_t>(id - 1)]);
    KorvelTable& t = *gW8;
    t.KeyOnPrimary();
    int64_t deleted = 0;
    const Stopwatch watch;
    for (int32_t id : d.deletes)
      if (t.Find(id) && t.table->DeleteRecord(t.cursor)) ++deleted;
    Record(state, watch, "Korvel/W8 delete", deleted);
  }
}

void KorvelW8Count(benchmark::State& state) {
  KorvelTable& t = *gW8;
  t.cursor.UseIndex("");
  for (auto _ : state) {
    const Stopwatch watch;
    const int64_t count = t.table->GetCursorRecordCount(t.cursor);
    Record(state, watch, "Korvel/W8 count", count);
  }
}

void KorvelW8Scan(benchmark::State& state) {
  KorvelTable& t = *gW8;
  for (auto _ : state) {
    int64_t sum = 0;
    const Stopwatch watch;
    // Rewinds to before the first record, so each iteration scans the whole table with grmNext
    // until GetRecord stops returning grrOK.
    t.cursor.SetBof(true);
    while (t.table->GetRecord(t.cursor, grmNext) == grrOK) sum += t.Field(kN);
    Record(state, watch, "Korvel/W8 scan", sum);
  }
  gW8.reset();
}

// The W10 source: a memory table of one name column.
std::unique_ptr<KorvelTable> gW10Source;

void KorvelW10Distinct(benchmark::State& state) {
  const Data& d = Work();
  // The source table is filled before the timed loop with ids 1..N in values order, so only the
  // distinct step is measured.
  gW10Source = std::make_unique<KorvelTable>(gEngine->Memory(), "W10", false);
  for (size_t i = 0; i < d.values.size(); ++i) gW10Source->Post(static_cast<int32_t>(i + 1), d.values[i]);
  for (auto _ : state) {
    platform::SetFreePhysicalMemoryForTests(32 * 1024 * 1024);
    int64_t distinct = 0;
    const Stopwatch watch;
    {
      // The distinct names: a temporary table with a unique index on them.
      TableCursor out("DISTINCT");
      TKRVTableData* temp = gEngine->Temporary().GetTableData(out);
      TKRVFieldDefs fields;
      TKRVFieldDef& f = fields.AddCreated();
      f.SetName("NAME");
      f.SetDataType(dtString, 20);
      TKRVIndexDefs indexes;
      korvel::testing::AddIndexDef(indexes, "U", {"NAME"}, true);
      temp->CreateTable(out, fields, indexes, TKRVConstraintDefs());
      out.Open(*temp);
      // Index definition 0 is U, the only index this temporary table has, opened to test
      // uniqueness before each insert.
      TKRVBTreeRecordIndex& unique = temp->IndexManager().OpenIndex(temp->IndexManager().IndexDefs().GetItem(0).ObjectID());
      const int32_t from = gW10Source->table->FieldDefs().GetItem(kName).MemoryOffset();
      const int32_t to = temp->FieldDefs().GetItem(0).MemoryOffset();
      TableCursor& in = gW10Source->cursor;
      in.UseIndex("");
      in.SetBof(true);
      while (gW10Source->table->GetRecord(in, grmNext) == grrOK) {
        out.NewRecord();
        std::memcpy(out.RecordBuffer() + to, in.RecordBuffer() + from, 21);
        SetFieldNull(out.RecordBuffer(), 0, false);
        // A name already in U is skipped rather than inserted, so duplicates cost a key test and
        // no insert; an insert that is refused for a new name throws.
        if (unique.IsKeyUnique(0, out.RecordBuffer()) && !temp->InsertRecord(out))
          throw std::runtime_error("insert refused");
      }
      // Reading through U returns the names in collation order, matching SQLite's ORDER BY; the
      // count is the check.
      out.UseIndex("U");
      out.SetBof(true);
      while (temp->GetRecord(out, grmNext) == grrOK) ++distinct;
      out.Close();
      // Dropping the temporary table happens inside the timing, as does SQLite's disposal of its
      // sorter.
      temp->DeleteTable(0, false);
    }
    Record(state, watch, "Korvel/W10 distinct", distinct);
    platform::SetFreePhysicalMemoryForTests(-1);
  }
  gW10Source.reset();
}

// ---- SQLite ----

EngineCollation gTurkish;

// Fill inserts the rows in ids order inside one transaction with one prepared statement, which is
// reset after each row.
struct SqliteDb : korvel::bench::SqliteDatabase {
  SqliteDb() : SqliteDatabase(&gTurkish) {}
  void Fill(const Data& d) {
    sqlite3_stmt* st = Prepare("INSERT INTO t(id, name, n) VALUES(?, ?, ?)");
    Exec("BEGIN");
    for (int32_t id : d.ids) {
      const std::string& name = d.names[static_cast<size_t>(id - 1)];
      sqlite3_bind_int(st, 1, id);
      // SQLITE_STATIC is allowed here because the names live in the static Data for the whole run.
      sqlite3_bind_text(st, 2, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
      sqlite3_bind_int(st, 3, id % 1000);
      CheckSqlite(sqlite3_step(st), db, "insert");
      sqlite3_reset(st);
    }
    Exec("COMMIT");
    sqlite3_finalize(st);
  }
};

std::unique_ptr<SqliteDb> gSqlW9, gSqlW8;

void SqliteW9Insert(benchmark::State& state) {
  const Data& d = Work();
  for (auto _ : state) {
    gSqlW9 = std::make_unique<SqliteDb>();
    gSqlW9->Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT COLLATE TR, n INTEGER)");
    const Stopwatch watch;
    gSqlW9->Fill(d);
    // Fill checks every step, so on success the row count is simply ids.size().
    Record(state, watch, "SQLite/W9 insert", static_cast<int64_t>(d.ids.size()));
  }
}

void SqliteW9Lookup(benchmark::State& state) {
  const Data& d = Work();
  // Prepared once outside the timing; column 1 of the result is n.
  sqlite3_stmt* st = gSqlW9->Prepare("SELECT name, n FROM t WHERE id = ?");
  for (auto _ : state) {
    int64_t sum = 0;
    const Stopwatch watch;
    for (int32_t id : d.lookups) {
      sqlite3_bind_int(st, 1, id);
      if (sqlite3_step(st) == SQLITE_ROW) sum += sqlite3_column_int(st, 1);
      sqlite3_reset(st);
    }
    Record(state, watch, "SQLite/W9 lookup", sum);
  }
  sqlite3_finalize(st);
  gSqlW9.reset();
}

void SqliteW8Delete(benchmark::State& state) {
  const Data& d = Work();
  for (auto _ : state) {
    gSqlW8 = std::make_unique<SqliteDb>();
    gSqlW8->Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT COLLATE TR, n INTEGER)");
    gSqlW8->Exec("CREATE INDEX t_name ON t(name)");
    gSqlW8->Fill(d);
    // An id with no row steps to done with zero changes, so sqlite3_changes keeps the count exact.
    sqlite3_stmt* st = gSqlW8->Prepare("DELETE FROM t WHERE id = ?");
    int64_t deleted = 0;
    const Stopwatch watch;
    // BEGIN and COMMIT fall inside the timing, because the deletes cost the transaction's commit
    // as well.
    gSqlW8->Exec("BEGIN");
    for (int32_t id : d.deletes) {
      sqlite3_bind_int(st, 1, id);
      CheckSqlite(sqlite3_step(st), gSqlW8->db, "delete");
      deleted += sqlite3_changes(gSqlW8->db);
      sqlite3_reset(st);
    }
    gSqlW8->Exec("COMMIT");
    Record(state, watch, "SQLite/W8 delete", deleted);
    sqlite3_finalize(st);
  }
}

void SqliteW8Count(benchmark::State& state) {
  sqlite3_stmt* st = gSqlW8->Prepare("SELECT COUNT(*) FROM t");
  for (auto _ : state) {
    const Stopwatch watch;
    int64_t count = 0;
    if (sqlite3_step(st) == SQLITE_ROW) count = sqlite3_column_int64(st, 0);
    sqlite3_reset(st);
    Record(state, watch, "SQLite/W8 count", count);
  }
  sqlite3_finalize(st);
}

void SqliteW8Scan(benchmark::State& state) {
  sqlite3_stmt* st = gSqlW8->Prepare("SELECT n FROM t");
  for (auto _ : state) {
    int64_t sum = 0;
    const Stopwatch watch;
    while (sqlite3_step(st) == SQLITE_ROW) sum += sqlite3_column_int(st, 0);
    // Reset lets the same prepared statement run again on a later iteration.
    sqlite3_reset(st);
    Record(state, watch, "SQLite/W8 scan", sum);
  }
  sqlite3_finalize(st);
  gSqlW8.reset();
}

void SqliteW10Distinct(benchmark::State& state) {
  const Data& d = Work();
  SqliteDb q;
  // Temporary b-trees go to files, and a cache_size of -2048 means 2048 KiB, that is 2 MB, for
  // both the main and the temp schema, matching Korvel's forced limits.
  q.Exec("PRAGMA temp_store=FILE");
  q.Exec("PRAGMA cache_size=-2048");
  q.Exec("PRAGMA temp.cache_size=-2048");
  q.Exec("CREATE TABLE s(id INTEGER PRIMARY KEY, name TEXT COLLATE TR)");
  sqlite3_stmt* ins = q.Prepare("INSERT INTO s(id, name) VALUES(?, ?)");
  q.Exec("BEGIN");
  for (size_t i = 0; i < d.values.size(); ++i) {
    sqlite3_bind_int(ins, 1, static_cast<int>(i + 1));
    sqlite3_bind_text(ins, 2, d.values[i].data(), static_cast<int>(d.values[i].size()), SQLITE_STATIC);
    CheckSqlite(sqlite3_step(ins), q.db, "insert");
    sqlite3_reset(ins);
  }
  q.Exec("COMMIT");
  sqlite3_finalize(ins);
  // The name column is declared COLLATE TR, so DISTINCT and ORDER BY both use the engine's
  // collation.
  sqlite3_stmt* st = q.Prepare("SELECT DISTINCT name FROM s ORDER BY name");
  for (auto _ : state) {
    int64_t distinct = 0;
    const Stopwatch watch;
    while (sqlite3_step(st) == SQLITE_ROW) ++distinct;
    sqlite3_reset(st);
    Record(state, watch, "SQLite/W10 distinct", distinct);
  }
  sqlite3_finalize(st);
}

// Every phase runs exactly one iteration and reports the time it records itself; the order matters
// because lookup, count and scan use tables that earlier phases left in the globals.
void Register() {
  auto reg = [](const char* name, void (*f)(benchmark::State&)) {
    benchmark::RegisterBenchmark(name, f)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
  };
  reg("Korvel/W9 insert", KorvelW9Insert);
  reg("Korvel/W9 lookup", KorvelW9Lookup);
  reg("SQLite/W9 insert", SqliteW9Insert);
  reg("SQLite/W9 lookup", SqliteW9Lookup);
  reg("Korvel/W8 delete", KorvelW8Delete);
  reg("Korvel/W8 count", KorvelW8Count);
  reg("Korvel/W8 scan", KorvelW8Scan);
  reg("SQLite/W8 delete", SqliteW8Delete);
  reg("SQLite/W8 count", SqliteW8Count);
  reg("SQLite/W8 scan", SqliteW8Scan);
  reg("Korvel/W10 distinct", KorvelW10Distinct);
  reg("SQLite/W10 distinct", SqliteW10Distinct);
}

}  // namespace

int main(int argc, char** argv) {
  // The collation locale is set before the engine and the SQLite collation are created and before
  // any name is compared.
  platform::SetCollationLocale("tr_TR");
  gEngine = std::make_unique<TKRVBuiltInDatabases>();
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n%lld rows. Korvel time / SQLite time (below 1 = Korvel faster), wall and thread CPU:\n",
              static_cast<long long>(RowCount()));
  bool agree = true;
  for (const char* phase : {"W9 insert", "W9 lookup", "W8 delete", "W8 count", "W8 scan", "W10 distinct"}) {
    const std::string k = std::string("Korvel/") + phase, s = std::string("SQLite/") + phase;
    // A phase that a filter kept from running on either side is left out of the table of ratios.
    if (!gSeconds.count(k) || !gSeconds.count(s)) continue;
    const Timing a = gSeconds[k], b = gSeconds[s];
    std::printf("  %-13s wall: Korvel %8.4f s  SQLite %8.4f s  ratio %6.2f", phase, a.wall, b.wall, a.wall / b.wall);
    std::printf("   CPU: Korvel %8.4f s  SQLite %8.4f s  ratio %6.2f\n", a.cpu, b.cpu, a.cpu / b.cpu);
    // Differing checks mean the two engines did different work, which makes the run fail through
    // the exit code.
    if (gCheck[k] != gCheck[s]) {
      std::printf("    result differs: Korvel %lld, SQLite %lld\n", static_cast<long long>(gCheck[k]),
                  static_cast<long long>(gCheck[s]));
      agree = false;
    }
  }
  std::printf("  (result check: %s)\n", agree ? "both engines gave the same results" : "MISMATCH");
  // Tables a filtered run left behind go before their databases.
  gW9.reset();
  gW8.reset();
  gW10Source.reset();
  gEngine.reset();
  // Nonzero when any pair of results disagreed.
  return agree ? 0 : 1;
}
