// Access benchmark: the table component over a MEMORY table against SQLite ":memory:".
//
//   walk    N rows of (ID, SINIF, KONU) walked with First and Next until Eof, reading the
//           two string fields with AsString; SQLite steps a prepared SELECT reading the
//           same columns with sqlite3_column_text.
//   locate  100,000 keys found with Locate on the indexed ID field, reading KONU;
//           SQLite runs a prepared point query per key.
//
// Parity: the rows are inserted on both sides before timing; the strings use the
// engine's collation on both sides (registered in SQLite as TR); statements are prepared
// once. KORVEL_BENCH_N overrides N (1,000,000).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/access/engine.h"
#include "engine/access/local_cursor.h"
#include "engine/access/local_session.h"
#include "engine/access/table.h"
#include "engine/core/record_layout.h"
#include "engine/core/table_test_support.h"
#include "platform/db/field.h"
#include "platform/text/code_page_1254.h"
#include "platform/text/collation.h"

namespace {

using namespace korvel;
using korvel::bench::CheckSqlite;
using korvel::bench::EngineCollation;
using korvel::bench::Stopwatch;

// Each locate run finds this many keys, drawn once by Work and shared by both engines.
constexpr int kLocates = 100000;

// The row count both tables are filled with: KORVEL_BENCH_N if it is set (raised to at least 1000
// by BenchCount), else 1,000,000. It is read again on every call, so the fill loops and Work see
// the same value.
int64_t RowCount() { return korvel::bench::BenchCount(1000000); }

// Byte totals per "<engine>/<phase>" key, which main prints side by side so the two engines can be
// checked against each other.
std::map<std::string, int64_t> gCheck;
// Timings per "<engine>/<phase>" key. main reads them with operator[], so a phase that never ran
// reads as zero.
std::map<std::string, korvel::bench::Timing> gSeconds;

// Ends a timed phase. Its wall time becomes the iteration's manual time, and the timing and the
// check value are stored under `key`. A second iteration would overwrite the first.
void Record(benchmark::State& state, const Stopwatch& watch, const std::string& key, int64_t check) {
  const korvel::bench::Timing t = watch.Elapsed();
  state.SetIterationTime(t.wall);
  gSeconds[key] = t;
  gCheck[key] = check;
}

// Builds a prefix followed by i·7919 mod 100003. For example, i = 1 gives "Konu 7919" and i = 13
// gives 102947 mod 100003 = 2944, so "Konu 2944".
std::string Text(int64_t i, const char* prefix) { return std::string(prefix) + std::to_string(i * 7919 % 100003); }

struct Data {
  std::vector<int32_t> keys;
};

// Built once on the first call, with the fixed seed 11, so both locate phases look up the same
// keys in the same order. Every key lies in 1..RowCount(), the range of inserted IDs.
const Data& Work() {
  static Data d = [] {
    Data d;
    std::mt19937_64 rng(11);
    for (int i = 0; i < kLocates; ++i) d.keys.push_back(static_cast<int32_t>(1 + rng() % RowCount()));
    return d;
  }();
  return d;
}

// ---- Korvel ----

std::unique_ptr<TKRVEngine> gEngine;
// The engine and the session stay alive after FillKorvel because gTable opens table Q through the
// same "MEMORY" database. KorvelLocate resets all three.
std::unique_ptr<TKRVLocalSession> gSession;
std::unique_ptr<TKRVTable> gTable;

// Creates table Q through a cursor, fills it row by row, then closes the cursor and opens Q again
// through the table component that the benchmarks read. A Post that returns non-zero throws and
// stops the fill.
void FillKorvel() {
  gEngine = std::make_unique<TKRVEngine>();
  gSession = std::make_unique<TKRVLocalSession>();
  gSession->SetDatabaseName("MEMORY");
  gSession->SetConnected(true);
  TKRVLocalCursor cursor(*gSession);
  TKRVLocalCursorOptions options;
  options.TableName = "Q";
  cursor.SetOptions(options);
  // ComputeOffsets must follow the field definitions before CreateTable and before any record is
  // laid out. The field indexes 0, 1 and 2 below refer to this order.
  cursor.TableFieldDefs().Assign(
      korvel::testing::MakeFields({{"ID", dtInteger}, {"SINIF", dtString, 40}, {"KONU", dtString, 50}}));
  cursor.TableFieldDefs().ComputeOffsets();
  korvel::testing::AddIndexDef(cursor.IndexDefs(), "PK", {"ID"}, true, true);
  cursor.CreateTable();
  cursor.OpenTable();
  const TKRVFieldDefs& defs = cursor.TableFieldDefs();
  for (int64_t i = 1; i <= RowCount(); ++i) {
    // The record buffer is initialised anew for each row before its three fields are set.
    uint8_t* row = cursor.RecordBuffer();
    cursor.InitRecord(row, false);
    korvel::testing::SetInt(defs, row, 0, static_cast<int32_t>(i));
    // These texts stay UTF-8 on the engine's side. FillSqlite converts the same texts to code page
    // 1254.
    korvel::testing::SetText(defs, row, 1, Text(i, "Sınıf "));
    korvel::testing::SetText(defs, row, 2, Text(i, "Konu "));
    if (cursor.Post(true) != 0) throw std::runtime_error("post refused");
  }
  cursor.CloseTable();
  gTable = std::make_unique<TKRVTable>();
  gTable->SetDatabaseName("MEMORY");
  gTable->SetTableName("Q");
  gTable->Open();
}

// Fills the table on the first run only. The two fields are looked up before timing starts, and
// the byte total of both strings is the check value.
void KorvelWalk(benchmark::State& state) {
  if (!gTable) FillKorvel();
  platform::TField* sinif = gTable->FieldByName("SINIF");
  platform::TField* konu = gTable->FieldByName("KONU");
  for (auto _ : state) {
    int64_t bytes = 0;
    const Stopwatch watch;
    for (gTable->First(); !gTable->Eof(); gTable->Next()) bytes += sinif->AsString().size() + konu->AsString().size();
    Record(state, watch, "Korvel/walk", bytes);
  }
}

// This phase needs gTable, which KorvelWalk fills, so it must run after KorvelWalk. The
// one-element key vector is reused for every Locate, and only keys that are found add to the byte
// count.
void KorvelLocate(benchmark::State& state) {
  const Data& d = Work();
  platform::TField* konu = gTable->FieldByName("KONU");
  std::vector<platform::Variant> key(1);
  for (auto _ : state) {
    int64_t bytes = 0;
    const Stopwatch watch;
    for (int32_t id : d.keys) {
      key[0] = platform::Variant::FromInteger(id);
      if (gTable->Locate("ID", key, 0)) bytes += konu->AsString().size();
    }
    Record(state, watch, "Korvel/locate", bytes);
  }
  // Tears down in the reverse order of creation: table, session, engine.
  gTable.reset();
  gSession.reset();
  gEngine.reset();
}

// ---- SQLite ----

EngineCollation gTurkish;
// gTurkish is registered as TR in this database and must outlive it. SqliteLocate resets the
// database before the program ends.
std::unique_ptr<korvel::bench::SqliteDatabase> gSqlite;

// Because id is INTEGER PRIMARY KEY, it is the rowid. The texts are converted to code page 1254,
// which is what the TR collation compares. SQLITE_TRANSIENT makes SQLite copy them, since they go
// out of scope each loop. All inserts share one transaction, and the statement is reset before
// each rebind.
void FillSqlite() {
  gSqlite = std::make_unique<korvel::bench::SqliteDatabase>(&gTurkish);
  gSqlite->Exec("CREATE TABLE q(id INTEGER PRIMARY KEY, sinif TEXT COLLATE TR, konu TEXT COLLATE TR)");
  sqlite3_stmt* st = gSqlite->Prepare("INSERT INTO q(id, sinif, konu) VALUES(?, ?, ?)");
  gSqlite->Exec("BEGIN");
  for (int64_t i = 1; i <= RowCount(); ++i) {
    const std::string sinif = platform::Utf8ToCp1254(Text(i, "Sınıf "));
    const std::string konu = platform::Utf8ToCp1254(Text(i, "Konu "));
    sqlite3_bind_int64(st, 1, i);
    sqlite3_bind_text(st, 2, sinif.data(), static_cast<int>(sinif.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, konu.data(), static_cast<int>(konu.size()), SQLITE_TRANSIENT);
    CheckSqlite(sqlite3_step(st), gSqlite->db, "insert");
    sqlite3_reset(st);
  }
  gSqlite->Exec("COMMIT");
  sqlite3_finalize(st);
}

// The statement is prepared outside timing. It is reset after the walk so that a further iteration
// could step it again, and finalised after the loop.
void SqliteWalk(benchmark::State& state) {
  if (!gSqlite) FillSqlite();
  sqlite3_stmt* st = gSqlite->Prepare("SELECT sinif, konu FROM q");
  for (auto _ : state) {
    int64_t bytes = 0;
    const Stopwatch watch;
    while (sqlite3_step(st) == SQLITE_ROW) {
      const unsigned char* a = sqlite3_column_text(st, 0);
      const unsigned char* b = sqlite3_column_text(st, 1);
      // Copying each column into a std::string measures it up to its terminating NUL.
      bytes += std::string(reinterpret_cast<const char*>(a)).size() + std::string(reinterpret_cast<const char*>(b)).size();
    }
    sqlite3_reset(st);
    Record(state, watch, "SQLite/walk", bytes);
  }
  sqlite3_finalize(st);
}

// Like KorvelLocate, this phase relies on the previous walk, here SqliteWalk filling gSqlite. Each
// key is rebound and the statement reset after its single step.
void SqliteLocate(benchmark::State& state) {
  const Data& d = Work();
  sqlite3_stmt* st = gSqlite->Prepare("SELECT konu FROM q WHERE id = ?");
  for (auto _ : state) {
    int64_t bytes = 0;
    const Stopwatch watch;
    for (int32_t id : d.keys) {
      sqlite3_bind_int(st, 1, id);
      if (sqlite3_step(st) == SQLITE_ROW)
        bytes += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))).size();
      sqlite3_reset(st);
    }
    Record(state, watch, "SQLite/locate", bytes);
  }
  sqlite3_finalize(st);
  gSqlite.reset();
}

// Each phase runs exactly once, and its reported time is the wall time Record sets. The locate
// phases depend on the walk registered just before them.
BENCHMARK(KorvelWalk)->Name("Korvel/walk")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(KorvelLocate)->Name("Korvel/locate")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SqliteWalk)->Name("SQLite/walk")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SqliteLocate)->Name("SQLite/locate")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// The collation locale is set before any benchmark inserts or compares text.
int main(int argc, char** argv) {
  platform::SetCollationLocale("tr_TR");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\n%lld rows. Korvel time / SQLite time (below 1 = Korvel faster):\n", static_cast<long long>(RowCount()));
  for (const char* phase : {"walk", "locate"}) {
    const korvel::bench::Timing a = gSeconds[std::string("Korvel/") + phase];
    const korvel::bench::Timing b = gSeconds[std::string("SQLite/") + phase];
    // Skips a phase with no SQLite figure, which also avoids dividing by zero.
    if (b.wall <= 0 || b.cpu <= 0) continue;
    std::printf("  %-7s wall %.3f / %.3f s = %.2f   CPU %.3f / %.3f s = %.2f\n", phase, a.wall, b.wall, a.wall / b.wall,
                a.cpu, b.cpu, a.cpu / b.cpu);
  }
  // The walk reads UTF-8 on the engine's side and code page 1254 on SQLite's: its byte
  // counts differ by the two-byte letters; the locates read the same digits.
  std::printf("check: walk bytes %lld / %lld, locate bytes %lld / %lld\n",
              static_cast<long long>(gCheck["Korvel/walk"]), static_cast<long long>(gCheck["SQLite/walk"]),
              static_cast<long long>(gCheck["Korvel/locate"]), static_cast<long long>(gCheck["SQLite/locate"]));
  // Shutdown comes after the summary, which reads the globals filled during the runs.
  benchmark::Shutdown();
  return 0;
}
