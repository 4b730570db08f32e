// Conversions and comparisons of engine values against SQLite doing the same in one run.
//
// Each workload handles the same 100,000 values on both sides:
//   text -> integer   TKRVVariant::AsInteger of stString values | SELECT CAST(s AS INTEGER)
//   text -> double    AsDouble                                  | SELECT CAST(s AS REAL)
//   integer -> text   AsString of stInteger values              | SELECT CAST(i AS TEXT)
//   double -> text    AsString of stDouble values               | SELECT CAST(d AS TEXT)
//   compare integers  CompareValues on record bytes             | SELECT count(*) WHERE a < b
//   compare doubles   CompareValues on record bytes             | the same over REAL columns
//   compare texts     CompareValues, engine collation           | a < b COLLATE TR (the same
//                                                                 ICU collation registered)
// SQLite's figures include stepping its rows, the engine's the loop over its values, so the
// ratios show what a value operation costs next to a mature engine's expression evaluator.
// Double text differs in form (the engine writes 15 significant digits with the settings'
// decimal comma), so both sides do comparable, not identical, formatting work.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/common/little_endian.h"
#include "engine/core/value_compare.h"
#include "engine/core/variant.h"
#include "bench/bench_support.h"
#include "platform/text/collation.h"

namespace {

using namespace korvel;
using korvel::bench::CheckSqlite;
using korvel::bench::EngineCollation;
using korvel::bench::RatioReporter;
using korvel::bench::RegisterEngineCollation;

constexpr size_t kCount = 100000;

struct Data {
  std::vector<int32_t> integers;
  std::vector<double> doubles;
  std::vector<std::string> integerTexts, doubleTexts, words;
  Data() {
    std::mt19937 random(20240506);
    std::uniform_int_distribution<int32_t> number(-2000000, 2000000);
    std::uniform_int_distribution<int> letter(0, 25), length(3, 12);
    for (size_t i = 0; i < kCount; ++i) {
      integers.push_back(number(random));
      doubles.push_back(number(random) / 64.0);
      integerTexts.push_back(std::to_string(integers.back()));
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "%.6f", doubles.back());
      doubleTexts.push_back(buffer);
      std::string w;
      for (int n = length(random); n > 0; --n) w += static_cast<char>((n % 3 == 0 ? 'A' : 'a') + letter(random));
      words.push_back(w);
    }
  }
};

const Data& TheData() {
  static const Data data;
  return data;
}

// ---------------------------------------------------------------------------------------
// Engine side.

std::vector<TKRVVariant> TextValues(const std::vector<std::string>& texts) {
  std::vector<TKRVVariant> values(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) values[i].SetAsString(texts[i]);
  return values;
}

void EngineTextToInteger(benchmark::State& state) {
  const auto values = TextValues(TheData().integerTexts);
  for (auto _ : state) {
    int64_t sum = 0;
    for (const auto& v : values) sum += v.AsInteger();
    benchmark::DoNotOptimize(sum);
  }
}

void EngineTextToDouble(benchmark::State& state) {
  const auto values = TextValues(TheData().doubleTexts);
  for (auto _ : state) {
    double sum = 0;
    for (const auto& v : values) sum += v.AsDouble();
    benchmark::DoNotOptimize(sum);
  }
}

void EngineIntegerToText(benchmark::State& state) {
  std::vector<TKRVVariant> values(kCount);
  for (size_t i = 0; i < kCount; ++i) values[i].SetAsInteger(TheData().integers[i]);
  for (auto _ : state) {
    size_t total = 0;
    for (const auto& v : values) total += v.AsString().size();
    benchmark::DoNotOptimize(total);
  }
}

void EngineDoubleToText(benchmark::State& state) {
  std::vector<TKRVVariant> values(kCount);
  for (size_t i = 0; i < kCount; ++i) values[i].SetAsDouble(TheData().doubles[i]);
  for (auto _ : state) {
    size_t total = 0;
    for (const auto& v : values) total += v.AsString().size();
    benchmark::DoNotOptimize(total);
  }
}

// Pairs of values laid out as record slots (a, b), compared in place.
template <class T>
void EngineCompareFixed(benchmark::State& state, const std::vector<T>& source, TKRVStorageType type) {
  std::vector<uint8_t> slots(source.size() * sizeof(T));
  for (size_t i = 0; i < source.size(); ++i) StoreLE<T>(slots.data() + i * sizeof(T), source[i]);
  const size_t pairs = source.size() / 2;
  for (auto _ : state) {
    int64_t less = 0;
    for (size_t i = 0; i < pairs; ++i) {
      const TKRVValueRef a{slots.data() + 2 * i * sizeof(T), sizeof(T), type, false};
      const TKRVValueRef b{slots.data() + (2 * i + 1) * sizeof(T), sizeof(T), type, false};
      less += CompareValues(a, b, false) == kCompareLess;
    }
    benchmark::DoNotOptimize(less);
  }
}

void EngineCompareIntegers(benchmark::State& state) { EngineCompareFixed(state, TheData().integers, stInteger); }
void EngineCompareDoubles(benchmark::State& state) { EngineCompareFixed(state, TheData().doubles, stDouble); }

void EngineCompareTexts(benchmark::State& state) {
  const auto values = TextValues(TheData().words);
  const size_t pairs = values.size() / 2;
  for (auto _ : state) {
    int64_t less = 0;
    for (size_t i = 0; i < pairs; ++i) less += values[2 * i].Compare(values[2 * i + 1], true, false, false) == kCompareLess;
    benchmark::DoNotOptimize(less);
  }
}

// ---------------------------------------------------------------------------------------
// SQLite side: the same values in a :memory: database.

class Sqlite {
 public:
  Sqlite() {
    CheckSqlite(sqlite3_open(":memory:", &db_), db_, "open");
    RegisterEngineCollation(db_, "TR", &collation_);
    CheckSqlite(sqlite3_exec(db_,
                       "CREATE TABLE v(it TEXT, dt TEXT, i INTEGER, d REAL);"
                       "CREATE TABLE p(ia INTEGER, ib INTEGER, da REAL, db REAL, wa TEXT, wb TEXT); BEGIN",
                       nullptr, nullptr, nullptr),
          db_, "create");
    const Data& d = TheData();
    sqlite3_stmt* insert = nullptr;
    CheckSqlite(sqlite3_prepare_v2(db_, "INSERT INTO v VALUES(?, ?, ?, ?)", -1, &insert, nullptr), db_, "prepare");
    for (size_t i = 0; i < kCount; ++i) {
      sqlite3_bind_text(insert, 1, d.integerTexts[i].c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(insert, 2, d.doubleTexts[i].c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_int(insert, 3, d.integers[i]);
      sqlite3_bind_double(insert, 4, d.doubles[i]);
      CheckSqlite(sqlite3_step(insert), db_, "insert");
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    CheckSqlite(sqlite3_prepare_v2(db_, "INSERT INTO p VALUES(?, ?, ?, ?, ?, ?)", -1, &insert, nullptr), db_, "prepare");
    for (size_t i = 0; i + 1 < kCount; i += 2) {
      sqlite3_bind_int(insert, 1, d.integers[i]);
      sqlite3_bind_int(insert, 2, d.integers[i + 1]);
      sqlite3_bind_double(insert, 3, d.doubles[i]);
      sqlite3_bind_double(insert, 4, d.doubles[i + 1]);
      sqlite3_bind_text(insert, 5, d.words[i].c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(insert, 6, d.words[i + 1].c_str(), -1, SQLITE_STATIC);
      CheckSqlite(sqlite3_step(insert), db_, "insert");
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    CheckSqlite(sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr), db_, "commit");
  }
  ~Sqlite() { sqlite3_close(db_); }
  Sqlite(const Sqlite&) = delete;
  Sqlite& operator=(const Sqlite&) = delete;

  // Steps every row of `sql`, reading the first column as `kind` (0 integer, 1 double, 2 text).
  int64_t Run(const char* sql, int kind) {
    sqlite3_stmt* s = nullptr;
    CheckSqlite(sqlite3_prepare_v2(db_, sql, -1, &s, nullptr), db_, "prepare");
    int64_t total = 0;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      if (kind == 0) total += sqlite3_column_int64(s, 0);
      if (kind == 1) total += static_cast<int64_t>(sqlite3_column_double(s, 0));
      if (kind == 2) {
        benchmark::DoNotOptimize(sqlite3_column_text(s, 0));
        total += sqlite3_column_bytes(s, 0);
      }
    }
    CheckSqlite(rc, db_, "step");
    sqlite3_finalize(s);
    return total;
  }

 private:
  EngineCollation collation_;
  sqlite3* db_ = nullptr;
};

Sqlite& Db() {
  static Sqlite db;
  return db;
}

void SqliteQuery(benchmark::State& state, const char* sql, int kind) {
  Sqlite& db = Db();
  for (auto _ : state) benchmark::DoNotOptimize(db.Run(sql, kind));
}

// Both sides must agree on the results, or the figures compare different work.
void CheckResultsAgree() {
  const Data& d = TheData();
  int64_t sum = 0;
  for (const auto& v : TextValues(d.integerTexts)) sum += v.AsInteger();
  if (sum != Db().Run("SELECT CAST(it AS INTEGER) FROM v", 0)) throw std::runtime_error("text -> integer differs");
  int64_t less = 0;
  const auto words = TextValues(d.words);
  for (size_t i = 0; i + 1 < words.size(); i += 2) less += words[i].Compare(words[i + 1], true, false, false) == 1;
  if (less != Db().Run("SELECT count(*) FROM p WHERE wa < wb COLLATE TR", 0))
    throw std::runtime_error("text comparison differs");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  platform::SetCollationLocale("tr_TR");
  CheckResultsAgree();
  struct Workload {
    const char* name;
    void (*engine)(benchmark::State&);
    const char* sql;
    int kind;
  } workloads[] = {
      {"TextToInteger", EngineTextToInteger, "SELECT CAST(it AS INTEGER) FROM v", 0},
      {"TextToDouble", EngineTextToDouble, "SELECT CAST(dt AS REAL) FROM v", 1},
      {"IntegerToText", EngineIntegerToText, "SELECT CAST(i AS TEXT) FROM v", 2},
      {"DoubleToText", EngineDoubleToText, "SELECT CAST(d AS TEXT) FROM v", 2},
      {"CompareIntegers", EngineCompareIntegers, "SELECT count(*) FROM p WHERE ia < ib", 0},
      {"CompareDoubles", EngineCompareDoubles, "SELECT count(*) FROM p WHERE da < db", 0},
      {"CompareTexts", EngineCompareTexts, "SELECT count(*) FROM p WHERE wa < wb COLLATE TR", 0},
  };
  for (const auto& w : workloads) {
    benchmark::RegisterBenchmark((std::string("Engine/") + w.name).c_str(), w.engine)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("SQLite/") + w.name).c_str(), SqliteQuery, w.sql, w.kind)
        ->Unit(benchmark::kMillisecond);
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const auto& w : workloads) reporter.PrintRatio(w.name, std::string("Engine/") + w.name, std::string("SQLite/") + w.name);
  benchmark::Shutdown();
  return 0;
}
