// Expression benchmark: a parsed WHERE condition evaluated over 1,000,000 in-memory rows of
// the question table's text columns and two integer columns, against SQLite evaluating the
// same WHERE over a ":memory:" table scan.
//
//   like_and_equal   KONU LIKE '%ma%' AND SINIF = :s
//   arithmetic       A * 3 + B / 2 > 15000
//
// Parity: both sides count the rows that pass. The engine reads in-memory record buffers
// (null bitmap and slots, code page 1254 text) through a row source; SQLite scans a rowid
// table holding the same bytes. Text equality uses the same ICU collation on both sides
// (registered in SQLite as the columns' collation), and LIKE is case-sensitive on both
// (PRAGMA case_sensitive_like). The rows are loaded before timing. KORVEL_BENCH_N overrides
// the row count.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/core/record_layout.h"
#include "engine/sql/expression.h"
#include "engine/sql/row_source.h"
#include "platform/text/code_page_1254.h"

namespace {

using namespace korvel;
using korvel::bench::CheckSqlite;
using korvel::bench::EngineCollation;
using korvel::bench::RegisterEngineCollation;

int64_t RowCount() { return korvel::bench::BenchCount(1000000); }

struct Row {
  std::string sinif, konu;  // code page 1254
  int32_t a = 0, b = 0;
};

std::vector<Row> MakeRows(int64_t n) {
  static const char* const kTopics[] = {"Matematik", "T\xFCrk\xE7" "e", "Fizik", "Kimya", "Tarih", "Co\xF0rafya",
                                        "Biyoloji", "Edebiyat", "Geometri", "Felsefe", "Sanat", "Din k\xFCltur\xFC"};
  std::mt19937_64 rng(42);
  std::vector<Row> rows(static_cast<size_t>(n));
  for (auto& r : rows) {
    r.sinif = std::to_string(9 + rng() % 4);
    r.konu = std::string(kTopics[rng() % std::size(kTopics)]) + " " + std::to_string(rng() % 100);
    r.a = static_cast<int32_t>(rng() % 10000);
    r.b = static_cast<int32_t>(rng() % 10000);
  }
  return rows;
}

// In-memory records of SINIF STRING(40), KONU STRING(50), A INTEGER, B INTEGER, served by
// position without copying: text and numbers are lent from the record buffer.
class RecordRows : public TKRVExprRowSource {
 public:
  explicit RecordRows(const std::vector<Row>& rows) {
    const struct {
      const char* name;
      TKRVDeclaredType type;
      int32_t size;
    } columns[] = {{"SINIF", dtString, 40}, {"KONU", dtString, 50}, {"A", dtInteger, 0}, {"B", dtInteger, 0}};
    for (const auto& c : columns) {
      TKRVFieldDef& f = defs_.AddCreated();
      f.SetName(c.name);
      f.SetDataType(c.type, c.size);
    }
    defs_.ComputeOffsets();
    for (int i = 0; i < defs_.Count(); ++i) {
      const TKRVFieldDef& f = defs_.GetItem(i);
      slots_.push_back(Slot{f.MemoryOffset(), f.MemorySize(), f.StorageType()});
    }
    size_ = static_cast<size_t>(defs_.MemoryRecordSize());
    data_.assign(rows.size() * size_, 0);
    for (size_t i = 0; i < rows.size(); ++i) {
      uint8_t* r = &data_[i * size_];
      std::memcpy(r + defs_.GetItem(0).MemoryOffset(), rows[i].sinif.data(), rows[i].sinif.size());
      std::memcpy(r + defs_.GetItem(1).MemoryOffset(), rows[i].konu.data(), rows[i].konu.size());
      StoreI32(r + defs_.GetItem(2).MemoryOffset(), rows[i].a);
      StoreI32(r + defs_.GetItem(3).MemoryOffset(), rows[i].b);
    }
    count_ = rows.size();
  }
  const TKRVFieldDefs& ColumnDefs() const override { return defs_; }
  bool ColumnHasQualifier(int, std::string_view) const override { return false; }
  TKRVValueRef ColumnValue(int column) override {
    const Slot& slot = slots_[static_cast<size_t>(column)];
    return TKRVValueRef{current_ + slot.offset, slot.size, slot.type, IsFieldNull(current_, column)};
  }
  size_t Count() const { return count_; }
  void MoveTo(size_t i) { current_ = &data_[i * size_]; }

 private:
  struct Slot {
    int32_t offset;
    int32_t size;
    TKRVStorageType type;
  };
  TKRVFieldDefs defs_;
  std::vector<Slot> slots_;
  std::vector<uint8_t> data_;
  size_t size_ = 0;
  size_t count_ = 0;
  const uint8_t* current_ = nullptr;
};

struct Fixture {
  std::vector<Row> rows = MakeRows(RowCount());
  RecordRows records{rows};
  sqlite3* db = nullptr;
  EngineCollation collation;

  Fixture() {
    CheckSqlite(sqlite3_open(":memory:", &db), db, "open");
    RegisterEngineCollation(db, "TR", &collation);
    Exec("PRAGMA case_sensitive_like = ON");
    Exec("CREATE TABLE t (SINIF TEXT COLLATE TR, KONU TEXT COLLATE TR, A INTEGER, B INTEGER)");
    Exec("BEGIN");
    sqlite3_stmt* insert = nullptr;
    CheckSqlite(sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?, ?, ?)", -1, &insert, nullptr), db, "prepare");
    for (const Row& r : rows) {
      sqlite3_bind_text(insert, 1, r.sinif.data(), static_cast<int>(r.sinif.size()), SQLITE_STATIC);
      sqlite3_bind_text(insert, 2, r.konu.data(), static_cast<int>(r.konu.size()), SQLITE_STATIC);
      sqlite3_bind_int(insert, 3, r.a);
      sqlite3_bind_int(insert, 4, r.b);
      CheckSqlite(sqlite3_step(insert), db, "insert");
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec("COMMIT");
  }
  ~Fixture() { sqlite3_close(db); }
  void Exec(const char* sql) { CheckSqlite(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql); }
};

Fixture& Data() {
  static Fixture fixture;
  return fixture;
}

constexpr const char* kLikeAndEqual = "KONU LIKE '%ma%' AND SINIF = :s";
constexpr const char* kArithmetic = "A * 3 + B / 2 > 15000";

int64_t EngineCount(const char* where) {
  Fixture& f = Data();
  TKRVSQLParams params;
  TKRVSQLParam& s = params.AddParam();
  s.SetName("s");
  s.SetAsString("10");
  TKRVLexer lexer(where, &params);
  lexer.NextCommand();
  TKRVExpression condition;
  condition.ParseBoolean(nullptr, lexer);
  condition.SetRowSource({&f.records});
  int64_t count = 0;
  for (size_t i = 0; i < f.records.Count(); ++i) {
    f.records.MoveTo(i);
    count += condition.IsTrue();
  }
  return count;
}

int64_t SqliteCount(const char* where) {
  Fixture& f = Data();
  sqlite3_stmt* stmt = nullptr;
  const std::string sql = std::string("SELECT count(*) FROM t WHERE ") + where;
  CheckSqlite(sqlite3_prepare_v2(f.db, sql.c_str(), -1, &stmt, nullptr), f.db, "prepare");
  sqlite3_bind_text(stmt, sqlite3_bind_parameter_index(stmt, ":s"), "10", 2, SQLITE_STATIC);
  CheckSqlite(sqlite3_step(stmt), f.db, "count");
  const int64_t count = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  return count;
}

void Run(benchmark::State& state, int64_t (*count)(const char*), const char* where) {
  int64_t rows = 0;
  for (auto _ : state) {
    rows = count(where);
    benchmark::DoNotOptimize(rows);
  }
  state.counters["matching"] = static_cast<double>(rows);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Data().records.Count()));
}

void BM_KorvelLikeAndEqual(benchmark::State& s) { Run(s, EngineCount, kLikeAndEqual); }
void BM_SqliteLikeAndEqual(benchmark::State& s) { Run(s, SqliteCount, kLikeAndEqual); }
void BM_KorvelArithmetic(benchmark::State& s) { Run(s, EngineCount, kArithmetic); }
void BM_SqliteArithmetic(benchmark::State& s) { Run(s, SqliteCount, kArithmetic); }

BENCHMARK(BM_KorvelLikeAndEqual)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteLikeAndEqual)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KorvelArithmetic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteArithmetic)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Both sides must select the same rows.
  for (const char* where : {kLikeAndEqual, kArithmetic}) {
    const int64_t engine = EngineCount(where), sqlite = SqliteCount(where);
    std::printf("%-34s engine %lld rows, SQLite %lld rows\n", where, static_cast<long long>(engine),
                static_cast<long long>(sqlite));
    if (engine != sqlite) return 1;
  }
  korvel::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("LIKE and =", "BM_KorvelLikeAndEqual", "BM_SqliteLikeAndEqual");
  reporter.PrintRatio("arithmetic", "BM_KorvelArithmetic", "BM_SqliteArithmetic");
  benchmark::Shutdown();
  return 0;
}
