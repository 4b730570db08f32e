// What the benchmarks share: SQLite's side of the engine's collation, SQLite error checks and
// a reporter that prints the ratio of each engine figure to its SQLite figure.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <stdexcept>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/collation.h"

namespace korvel::bench {

// The number of rows or keys a benchmark works on: KORVEL_BENCH_N when it is set (at least
// 1000), else `fallback`.
inline int64_t BenchCount(int64_t fallback) {
  const char* n = std::getenv("KORVEL_BENCH_N");
  return n != nullptr ? std::max<int64_t>(1000, std::atoll(n)) : fallback;
}

inline void CheckSqlite(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

// The engine's collation of code page 1254 texts, for SQLite, with a count of its calls.
struct EngineCollation {
  bool caseInsensitive = false;
  int64_t comparisons = 0;
};

inline int CompareForSqlite(void* context, int lengthA, const void* a, int lengthB, const void* b) {
  auto* collation = static_cast<EngineCollation*>(context);
  ++collation->comparisons;
  return platform::CollateCp1254(std::string_view(static_cast<const char*>(a), static_cast<size_t>(lengthA)),
                                 std::string_view(static_cast<const char*>(b), static_cast<size_t>(lengthB)),
                                 collation->caseInsensitive);
}

// Registers `collation` under `name`; it must outlive the connection.
inline void RegisterEngineCollation(sqlite3* db, const char* name, EngineCollation* collation) {
  CheckSqlite(sqlite3_create_collation_v2(db, name, SQLITE_UTF8, collation, CompareForSqlite, nullptr), db,
              "collation");
}

// An SQLite database with the engine's collation registered as "TR" (`collation` must outlive
// it): in memory with 4096-byte pages and no journal on disk or syncing, or the file `path`
// set up by `pragmas`.
class SqliteDatabase {
 public:
  explicit SqliteDatabase(EngineCollation* collation)
      : SqliteDatabase(collation, ":memory:",
                       {"PRAGMA page_size=4096", "PRAGMA journal_mode=MEMORY", "PRAGMA synchronous=OFF"}) {}
  SqliteDatabase(EngineCollation* collation, const std::string& path, std::initializer_list<const char*> pragmas) {
    CheckSqlite(sqlite3_open(path.c_str(), &db), db, "open");
    RegisterEngineCollation(db, "TR", collation);
    for (const char* pragma : pragmas) Exec(pragma);
  }
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;
  ~SqliteDatabase() { sqlite3_close(db); }
  void Exec(const char* sql) { CheckSqlite(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql); }
  sqlite3_stmt* Prepare(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    CheckSqlite(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), db, sql.c_str());
    return st;
  }

  sqlite3* db = nullptr;
};

// Wall and CPU seconds of one timed phase.
struct Timing {
  double wall = 0;
  double cpu = 0;
};

// Measures a phase in wall time and in the CPU time of this thread: on a shared machine
// the CPU time is the steadier figure.
class Stopwatch {
 public:
  Stopwatch() : wall_(std::chrono::steady_clock::now()), cpu_(ThreadCpuSeconds()) {}
  Timing Elapsed() const {
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count(), ThreadCpuSeconds() - cpu_};
  }

 private:
  static double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  }
  std::chrono::steady_clock::time_point wall_;
  double cpu_;
};

// The console table, plus the ratio of an engine figure to its SQLite figure: the CPU time of
// a run (both sides are single-threaded, and CPU time stays meaningful on a machine that other
// work shares), or its median when the run is repeated (--benchmark_repetitions).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
        seconds_[run.run_name.str()] = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatio(const std::string& label, const std::string& engineRun, const std::string& sqliteRun) const {
    const auto e = seconds_.find(engineRun), s = seconds_.find(sqliteRun);
    if (e == seconds_.end() || s == seconds_.end() || s->second <= 0) return;
    std::printf("%-30s engine / SQLite time = %.2f\n", label.c_str(), e->second / s->second);
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace korvel::bench
