// Record index benchmark: 1,000,000 integer keys and 1,000,000 Turkish string keys
// (STRING(40), tr_TR collation) inserted in random order into a record index on memory
// pages, each key then looked up, then 1 % ranges scanned. The same workload runs on
// SQLite (":memory:", a rowid table with an index on the column, the same collation
// registered through sqlite3_create_collation_v2) and the ratios are printed, in wall time and
// in thread CPU time.
//
// Parity: both sides keep the rows in memory and maintain one index on the column; Korvel
// applies its page changes after every insert as a memory table does, SQLite runs the
// inserts in one transaction; lookups and scans read record ids only (SQLite answers them
// from the index alone). KORVEL_BENCH_N overrides the key count.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/btree_record_index.h"
#include "engine/core/memory_page_manager.h"
#include "engine/core/record_layout.h"
#include "engine/core/memory_database.h"
#include "engine/core/memory_table_data.h"
#include "platform/text/code_page_1254.h"
#include "bench/bench_support.h"
#include "platform/text/collation.h"

namespace {

using namespace korvel;
using korvel::bench::CheckSqlite;
using korvel::bench::EngineCollation;
using korvel::bench::Stopwatch;
using korvel::bench::Timing;

// The number of keys of each kind: KORVEL_BENCH_N if set (at least 1000), else 1,000,000.
int64_t KeyCount() { return korvel::bench::BenchCount(1000000); }

// Rows of one column in a memory table without indexes of its own; the benchmark keeps
// one index over them on pages of its own.
class Rows {
 public:
  // database_ is declared before table_ and is therefore constructed first, which the initialiser
  // needs. The table gets one field K and an empty index list, then its record manager. The record
  // size, K's offset and K's memory size are cached for the Add methods.
  explicit Rows(bool text)
      : table_(static_cast<TKRVMemoryTableData&>(database_.AddTable(std::make_unique<TKRVMemoryTableData>(database_, "T")))) {
    TKRVFieldDefs defs;
    TKRVFieldDef& f = defs.AddCreated();
    f.SetName("K");
    f.SetDataType(text ? dtString : dtInteger, text ? 40 : 0);
    table_.SetFieldDefs(defs);
    table_.SetIndexDefs(TKRVIndexDefs());
    table_.CreateRecordManager();
    size_ = table_.FieldDefs().MemoryRecordSize();
    offset_ = table_.FieldDefs().GetItem(0).MemoryOffset();
    memorySize_ = table_.FieldDefs().GetItem(0).MemorySize();
    buffer_.assign(static_cast<size_t>(size_), 0);
  }
  TKRVTableData& Table() { return table_; }
  // Appends a record; answers its id.
  TKRVRecordID AddInt(int32_t v) {
    std::fill(buffer_.begin(), buffer_.end(), 0);
    StoreI32(buffer_.data() + offset_, v);
    return Append();
  }
  TKRVRecordID AddText(const std::string& cp1254) {
    std::fill(buffer_.begin(), buffer_.end(), 0);
    // At most memorySize_ - 1 bytes are copied, so K's last byte stays zero. RandomTurkish texts
    // have at most 30 bytes.
    std::memcpy(buffer_.data() + offset_, cp1254.data(), std::min<size_t>(cp1254.size(), memorySize_ - 1));
    return Append();
  }
  // Record i (records are never deleted here, so record i lives in slot i).
  const uint8_t* Record(size_t i) const {
    // The cast assumes the memory record manager that CreateRecordManager set up for this memory
    // table.
    return static_cast<TKRVMemoryRecordManager&>(table_.RecordManager()).RecordAt(static_cast<int32_t>(i));
  }
  int32_t Size() const { return size_; }
  int32_t Offset() const { return offset_; }

 private:
  // A refused insert throws, which ends the benchmark run.
  TKRVRecordID Append() {
    TKRVRecordID id;
    if (!table_.RecordManager().InsertRecord(0, buffer_.data(), id)) throw std::runtime_error("insert refused");
    return id;
  }
  TKRVMemoryDatabaseData database_;
  TKRVMemoryTableData& table_;
  std::vector<uint8_t> buffer_;
  int32_t size_ = 0;
  int32_t offset_ = 0;
  int32_t memorySize_ = 0;
};

// Each code page 1254 letter is one byte, so an index into `letters` picks one letter. The length
// is 6 + rng() % 25, which is 6 to 30.
std::string RandomTurkish(std::mt19937_64& rng) {
  static const std::string letters =
      platform::Utf8ToCp1254("abcçdefgğhıijklmnoöprsştuüvyzABCÇDEFGĞHIİJKLMNOÖPRSŞTUÜVYZ ");
  std::string s;
  const int n = 6 + static_cast<int>(rng() % 25);
  for (int i = 0; i < n; ++i) s += letters[rng() % letters.size()];
  return s;
}

// All indexes refer to positions in ints or texts (insertion order), except `ranges`, which holds
// positions in `sorted`.
struct Workload {
  bool text = false;
  std::vector<int32_t> ints;        // insertion order
  std::vector<std::string> texts;   // insertion order, code page 1254
  std::vector<size_t> lookupOrder;  // indexes into the values
  std::vector<std::pair<size_t, size_t>> ranges;  // positions in sorted order
  std::vector<size_t> sorted;       // value indexes in key order
};

// The seeds are fixed (1 for integers, 2 for texts), so every run draws the same workload. The
// integers are 0..n-1 shuffled and therefore distinct. Lookups visit every value once, in shuffled
// order. Twenty ranges each span n/100 sorted positions. For example, n = 1,000,000 gives span
// 10,000, a start below 990,000, and an end at start + 9,999.
Workload MakeWorkload(bool text, int64_t n) {
  Workload w;
  w.text = text;
  std::mt19937_64 rng(text ? 2 : 1);
  if (text) {
    w.texts.reserve(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) w.texts.push_back(RandomTurkish(rng));
  } else {
    w.ints.resize(static_cast<size_t>(n));
    std::iota(w.ints.begin(), w.ints.end(), 0);
    std::shuffle(w.ints.begin(), w.ints.end(), rng);
  }
  w.lookupOrder.resize(static_cast<size_t>(n));
  std::iota(w.lookupOrder.begin(), w.lookupOrder.end(), 0);
  std::shuffle(w.lookupOrder.begin(), w.lookupOrder.end(), rng);
  w.sorted.resize(static_cast<size_t>(n));
  std::iota(w.sorted.begin(), w.sorted.end(), 0);
  if (text)
    std::sort(w.sorted.begin(), w.sorted.end(),
              [&](size_t a, size_t b) { return platform::CollateCp1254(w.texts[a], w.texts[b], false) < 0; });
  else
    std::sort(w.sorted.begin(), w.sorted.end(), [&](size_t a, size_t b) { return w.ints[a] < w.ints[b]; });
  // BenchCount keeps n at least 1000, so span is at least 10 and the modulus below is positive.
  const size_t span = static_cast<size_t>(n) / 100;
  for (int i = 0; i < 20; ++i) {
    const size_t from = rng() % (static_cast<size_t>(n) - span);
    w.ranges.push_back({from, from + span - 1});
  }
  return w;
}

// Keys have the form "<engine>/<int|text>/<phase>".
std::map<std::string, Timing> gSeconds;  // "<engine>/<phase>"
// Korvel's lookup and range phases add to this total and SQLite's subtract, so zero means both
// sides found the same rows.
int64_t gChecksum = 0;

// ---------------------------------------------------------------------------------------
// Korvel

struct KorvelSide {
  // Members are constructed in declaration order: pages, then rows, then index, which is built
  // over both. The index IX covers the one column K and is created on the pages. Its changes are
  // applied before any key is inserted.
  explicit KorvelSide(bool text) : rows(text), index(pages, rows.Table()) {
    TKRVIndexDef def;
    def.SetName("IX");
    def.SetObjectID(1);
    def.SetColumnCount(1);
    def.Column(0).FieldName = "K";
    index.Create(0, def, false);
    pages.ApplyChanges(0);
  }
  TKRVMemoryPageManager pages;
  Rows rows;
  TKRVBTreeRecordIndex index;
};

// One side per kind, keyed by the text flag and replaced on each insert run. The lookup and range
// phases use it afterwards.
std::map<bool, std::unique_ptr<KorvelSide>> gKorvel;
std::map<bool, Workload> gWork;

// Builds each kind's workload on first use, so both engines work on the same values.
const Workload& Work(bool text) {
  auto it = gWork.find(text);
  if (it == gWork.end()) it = gWork.emplace(text, MakeWorkload(text, KeyCount())).first;
  return it->second;
}

// Ends a timed phase: the iteration's manual time is the wall time.
void Record(benchmark::State& state, const Stopwatch& watch, const char* engine, bool text, const char* phase) {
  const Timing t = watch.Elapsed();
  state.SetIterationTime(t.wall);
  gSeconds[std::string(engine) + "/" + (text ? "text" : "int") + "/" + phase] = t;
}

// A fresh side is built before timing starts. Each record's key is inserted right after the record
// is appended, and the page changes are applied after every insert.
void KorvelInsert(benchmark::State& state, bool text) {
  const Workload& w = Work(text);
  for (auto _ : state) {
    gKorvel[text] = std::make_unique<KorvelSide>(text);
    KorvelSide& k = *gKorvel[text];
    const size_t n = text ? w.texts.size() : w.ints.size();
    const Stopwatch watch;
    for (size_t i = 0; i < n; ++i) {
      const TKRVRecordID id = text ? k.rows.AddText(w.texts[i]) : k.rows.AddInt(w.ints[i]);
      // Rows::Record(i) is the record just appended, since the i-th append fills slot i.
      k.index.InsertKey(TKRVIndexRow{0, k.rows.Record(i), nullptr, id});
      k.pages.ApplyChanges(0);
    }
    Record(state, watch, "Korvel", text, "insert");
  }
}

// This phase throws through at() if the insert phase has not built this kind's side. The key is a
// whole-record copy, so K sits at its own offset. The sum of the ids found is added to gChecksum
// and can only cancel against SQLite's sum of rowid - 1.
void KorvelLookup(benchmark::State& state, bool text) {
  const Workload& w = Work(text);
  KorvelSide& k = *gKorvel.at(text);
  std::vector<uint8_t> key(static_cast<size_t>(k.rows.Size()), 0);
  // One scan state serves every lookup, as SQLite reuses its prepared statement.
  auto scan = k.index.CreateScanState();
  for (auto _ : state) {
    int64_t found = 0;
    const Stopwatch watch;
    for (size_t i : w.lookupOrder) {
      std::memcpy(key.data(), k.rows.Record(i), key.size());
      TKRVScanSearchCondition equal{sopEqual, key.data(), 1, false};
      scan->Reset();
      TKRVRecordID id;
      if (k.index.ScanNext(0, true, scan.get(), id, nullptr, nullptr, &equal, true)) found += id.Number;
    }
    Record(state, watch, "Korvel", text, "lookup");
    gChecksum += found;
  }
}

// Each range starts at the key of its first sorted position (ge) and stops after its last (le).
// The first ScanNext restarts the scan and later calls continue it. For integers, every range
// yields exactly span rows: 20 × 10,000 = 200,000 with a million keys.
void KorvelRange(benchmark::State& state, bool text) {
  const Workload& w = Work(text);
  KorvelSide& k = *gKorvel.at(text);
  std::vector<uint8_t> lo(static_cast<size_t>(k.rows.Size())), hi(lo.size());
  auto scan = k.index.CreateScanState();
  for (auto _ : state) {
    int64_t rows = 0;
    const Stopwatch watch;
    for (auto [from, to] : w.ranges) {
      std::memcpy(lo.data(), k.rows.Record(w.sorted[from]), lo.size());
      std::memcpy(hi.data(), k.rows.Record(w.sorted[to]), hi.size());
      TKRVScanSearchCondition ge{sopGreaterOrEqual, lo.data(), 1, false}, le{sopLessOrEqual, hi.data(), 1, false};
      scan->Reset();
      TKRVRecordID id;
      bool restart = true;
      while (k.index.ScanNext(0, restart, scan.get(), id, nullptr, &le, &ge, true)) {
        ++rows;
        restart = false;
      }
    }
    Record(state, watch, "Korvel", text, "range");
    state.counters["rows"] = static_cast<double>(rows);
    gChecksum += rows;
  }
}

// ---------------------------------------------------------------------------------------
// SQLite

EngineCollation gTurkish;

// A negative cache_size is in KiB, so -262144 allows 256 MiB of cache. The table has one column k,
// with one index on it.
struct SqliteSide : korvel::bench::SqliteDatabase {
  explicit SqliteSide(bool text) : SqliteDatabase(&gTurkish) {
    Exec("PRAGMA cache_size=-262144");
    Exec(text ? "CREATE TABLE t(k TEXT COLLATE TR)" : "CREATE TABLE t(k INTEGER)");
    Exec("CREATE INDEX ix ON t(k)");
  }
};

std::map<bool, std::unique_ptr<SqliteSide>> gSqlite;

// With SQLITE_STATIC, SQLite does not copy the text. The workload strings live in gWork until the
// program ends and are not changed.
void Bind(sqlite3_stmt* st, int i, const Workload& w, size_t v) {
  if (w.text)
    sqlite3_bind_text(st, i, w.texts[v].data(), static_cast<int>(w.texts[v].size()), SQLITE_STATIC);
  else
    sqlite3_bind_int(st, i, w.ints[v]);
}

// Each iteration starts a fresh database. BEGIN and COMMIT are inside the timed part, and the
// rowids come out as 1..n in insertion order.
void SqliteInsert(benchmark::State& state, bool text) {
  const Workload& w = Work(text);
  for (auto _ : state) {
    gSqlite[text] = std::make_unique<SqliteSide>(text);
    SqliteSide& q = *gSqlite[text];
    sqlite3_stmt* st = q.Prepare("INSERT INTO t(k) VALUES(?)");
    const size_t n = text ? w.texts.size() : w.ints.size();
    const Stopwatch watch;
    q.Exec("BEGIN");
    for (size_t i = 0; i < n; ++i) {
      Bind(st, 1, w, i);
      CheckSqlite(sqlite3_step(st), q.db, "insert");
      sqlite3_reset(st);
    }
    q.Exec("COMMIT");
    Record(state, watch, "SQLite", text, "insert");
    sqlite3_finalize(st);
  }
}

void SqliteLookup(benchmark::State& state, bool text) {
  const Workload& w = Work(text);
  SqliteSide& q = *gSqlite.at(text);
  sqlite3_stmt* st = q.Prepare("SELECT rowid FROM t WHERE k = ?");
  for (auto _ : state) {
    int64_t found = 0;
    const Stopwatch watch;
    for (size_t i : w.lookupOrder) {
      Bind(st, 1, w, i);
      // Subtracting 1 turns the 1-based rowid into the insertion position that the Korvel side's
      // ids are checked against.
      if (sqlite3_step(st) == SQLITE_ROW) found += sqlite3_column_int64(st, 0) - 1;
      sqlite3_reset(st);
    }
    Record(state, watch, "SQLite", text, "lookup");
    gChecksum -= found;
  }
  sqlite3_finalize(st);
}

// The bounds are bound from the same sorted positions KorvelRange uses, so both sides count the
// same ranges.
void SqliteRange(benchmark::State& state, bool text) {
  const Workload& w = Work(text);
  SqliteSide& q = *gSqlite.at(text);
  sqlite3_stmt* st = q.Prepare("SELECT rowid FROM t WHERE k >= ? AND k <= ?");
  for (auto _ : state) {
    int64_t rows = 0;
    const Stopwatch watch;
    for (auto [from, to] : w.ranges) {
      Bind(st, 1, w, w.sorted[from]);
      Bind(st, 2, w, w.sorted[to]);
      while (sqlite3_step(st) == SQLITE_ROW) ++rows;
      sqlite3_reset(st);
    }
    Record(state, watch, "SQLite", text, "range");
    state.counters["rows"] = static_cast<double>(rows);
    gChecksum -= rows;
  }
  sqlite3_finalize(st);
}

// For each kind, the phases are registered as insert, lookup, range. This order matters because
// lookup and range use the side that insert built. Integers are registered before texts.
void Register() {
  for (bool text : {false, true}) {
    const std::string kind = text ? "text" : "int";
    // `text` reaches each benchmark function as its second argument. Every phase runs once, with
    // its wall time as the manual time.
    auto reg = [&](const std::string& name, void (*f)(benchmark::State&, bool)) {
      benchmark::RegisterBenchmark(name.c_str(), f, text)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    };
    reg("Korvel/" + kind + "/insert", KorvelInsert);
    reg("SQLite/" + kind + "/insert", SqliteInsert);
    reg("Korvel/" + kind + "/lookup", KorvelLookup);
    reg("SQLite/" + kind + "/lookup", SqliteLookup);
    reg("Korvel/" + kind + "/range", KorvelRange);
    reg("SQLite/" + kind + "/range", SqliteRange);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The collation locale is set before any key is sorted, inserted or compared.
  platform::SetCollationLocale("tr_TR");
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n%lld keys per kind. Korvel time / SQLite time (below 1 = Korvel faster), wall and thread CPU:\n",
              static_cast<long long>(KeyCount()));
  for (const char* kind : {"int", "text"})
    for (const char* phase : {"insert", "lookup", "range"}) {
      const std::string k = std::string("Korvel/") + kind + "/" + phase;
      const std::string s = std::string("SQLite/") + kind + "/" + phase;
      // A phase is printed only when both engines have a figure, as a filtered run may leave some
      // out.
      if (gSeconds.count(k) && gSeconds.count(s)) {
        const Timing a = gSeconds[k], b = gSeconds[s];
        std::printf("  %-5s %-7s wall: Korvel %7.3f s  SQLite %7.3f s  ratio %5.2f", kind, phase, a.wall, b.wall,
                    a.wall / b.wall);
        std::printf("   CPU: Korvel %7.3f s  SQLite %7.3f s  ratio %5.2f\n", a.cpu, b.cpu, a.cpu / b.cpu);
      }
    }
  // The exit status is non-zero when the checksums do not cancel.
  std::printf("  (result check: %s)\n", gChecksum == 0 ? "both engines found the same rows" : "MISMATCH");
  return gChecksum == 0 ? 0 : 1;
}
