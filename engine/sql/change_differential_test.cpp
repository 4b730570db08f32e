// INSERT, UPDATE and DELETE against SQLite: generated statements on one table of integers,
// floats (quarters, so that every sum and product is exact), lower-case ASCII text and a
// memo (never compared), with
// WHERE conditions on each kind of column (and INSERT ... SELECT, IN sub-selects and a
// sub-select in SET over the table itself), run on both engines; after every statement both
// must have failed or both changed the same number of rows, and the tables must hold the
// same rows. Statements also run in transactions that end in COMMIT or ROLLBACK.
//
// Seed kinds: seed % 4 == 0 a primary key on id and indexes (on g, on s and f), so that
// changes are refused for a repeated key and the whole statement must then change nothing;
// seed % 4 == 2 the two indexes alone; odd seeds no index. No compared column holds NULL: a
// column compared with a constant reads NULL as smaller than every value in this engine.
//
// The suite runs seeds 1-4. KORVEL_DIFF_SEEDS=n runs n seeds from KORVEL_DIFF_SEED_START.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/access/access_test_support.h"
#include "engine/access/database.h"
#include "engine/sql/select_execution_test_support.h"
#include "engine/sql/sql_processor.h"
#include "engine/sql/sql_services.h"
#include "engine/sql/sqlite_peer_test_support.h"
#include "engine/sql/statement_query.h"

namespace korvel {
namespace {

using testing::Sqlite;

class ChangeDifferential : public testing::EngineTest {
 protected:
  ChangeDifferential() {
    RegisterSqlServices();
    database_.SetDatabaseName("MEMORY");
    database_.Open();
  }
  ~ChangeDifferential() override { database_.Close(); }

  // Runs `sql` on the engine; false with the message when it fails.
  bool Run(const std::string& sql, int64_t& rows, std::string& error) {
    TKRVSQLProcessor processor(query_);
    processor.SetSQLText(sql);
    try {
      TKRVCursor* cursor = processor.Execute();
      rows = processor.RowsAffected();
      if (cursor != nullptr) last_ = testing::RowsText(*cursor);
      return true;
    } catch (const EKRVException& e) {
      error = e.Message();
      return false;
    }
  }

  std::vector<std::string> EngineRows(const std::string& sql) {
    int64_t rows = 0;
    std::string error;
    last_.clear();
    if (!Run(sql, rows, error)) ADD_FAILURE() << sql << ": " << error;
    return testing::SplitRows(last_);
  }

  // Runs `sql` on both and compares the outcome and the table.
  void Both(Sqlite& lite, const std::string& sql, const std::string& peerSql, const std::string& table) {
    SCOPED_TRACE(sql);
    int64_t rows = 0;
    std::string error;
    std::string peerError;
    const bool ok = Run(sql, rows, error);
    const bool peerOk = lite.TryExec(peerSql, peerError);
    ASSERT_EQ(ok, peerOk) << "engine: " << error << " / SQLite: " << peerError;
    const bool changesRows = sql.starts_with("INSERT") || sql.starts_with("UPDATE") || sql.starts_with("DELETE");
    if (ok && changesRows) {
      EXPECT_EQ(rows, lite.Changes());
    }
    const std::string select = "SELECT id, g, s, CAST(f * 4 AS INTEGER), m FROM " + table;
    std::vector<std::string> expected = lite.Rows(select);
    std::vector<std::string> actual = EngineRows(select);
    std::sort(expected.begin(), expected.end());
    std::sort(actual.begin(), actual.end());
    ASSERT_EQ(actual, expected);
    // The order an index on s serves (on indexed seeds) follows the changes too.
    const std::string ordered = "SELECT s, id FROM " + table + " ORDER BY s, id";
    ASSERT_EQ(EngineRows(ordered), lite.Rows(ordered));
  }

  void RunSeed(uint32_t seed);

  TKRVDatabase database_;
  TKRVDatabaseStatementQuery query_{database_};
  std::string last_;
};

void ChangeDifferential::RunSeed(uint32_t seed) {
  std::mt19937 random(seed);
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  const char* const texts[] = {"a", "b", "ab", "ba", "abc", "c"};
  auto text = [&] { return std::string("'") + texts[pick(0, 5)] + "'"; };
  auto quarter = [&] { return std::to_string(pick(-40, 40)) + "." + std::to_string(pick(0, 3) * 25); };
  auto memo = [&] { return pick(0, 3) == 0 ? std::string("NULL") : "'" + std::string(texts[pick(0, 5)]) + " not'"; };
  auto row = [&] {
    return "(" + std::to_string(pick(0, 60)) + ", " + std::to_string(pick(0, 6)) + ", " + text() + ", " + quarter() +
           ", " + memo() + ")";
  };
  const std::string t = "D" + std::to_string(seed);
  const bool keyed = seed % 4 == 0;
  const bool indexed = seed % 2 == 0;
  SCOPED_TRACE("seed " + std::to_string(seed));

  Sqlite lite;
  const std::string columns = "id INTEGER, g INTEGER, s VARCHAR(8), f FLOAT, m ";
  const std::string key = keyed ? ", PRIMARY KEY (id))" : ")";
  Both(lite, "CREATE TABLE " + t + " (" + columns + "MEMO" + key, "CREATE TABLE " + t + " (" + columns + "TEXT" + key, t);
  if (indexed) {
    for (const std::string& index : {"CREATE INDEX ig" + t + " ON " + t + " (g)",
                                    "CREATE INDEX isf" + t + " ON " + t + " (s, f DESC)"})
      Both(lite, index, index, t);
  }
  for (int i = pick(0, 25); i > 0; --i) {
    const std::string insert = "INSERT INTO " + t + " VALUES " + row();
    Both(lite, insert, insert, t);
  }

  // A condition on integers, floats or text, or two of them joined.
  auto simple = [&]() -> std::string {
    switch (pick(0, 8)) {
      case 0: return "g = " + std::to_string(pick(0, 6));
      case 1: return "g > " + std::to_string(pick(0, 6));
      case 2: return "id BETWEEN " + std::to_string(pick(0, 30)) + " AND " + std::to_string(pick(20, 60));
      case 3: return "id IN (" + std::to_string(pick(0, 60)) + ", " + std::to_string(pick(0, 60)) + ")";
      case 4: return "f < " + quarter();
      case 5: return "f >= " + quarter();
      case 6: return "s = " + text();
      case 7: return "s > " + text();
      default: return "s LIKE '" + std::string(texts[pick(0, 5)]).substr(0, 1) + "%'";
    }
  };
  auto condition = [&]() -> std::string {
    switch (pick(0, 3)) {
      case 0: return simple() + " AND " + simple();
      case 1: return simple() + " OR " + simple();
      case 2: return "NOT (" + simple() + ")";
      default: return simple();
    }
  };
  auto change = [&]() -> std::string {
    switch (pick(0, 12)) {
      case 0:
      case 1: return "INSERT INTO " + t + " VALUES " + row();
      case 2: return "INSERT INTO " + t + " VALUES " + row() + ", " + row() + ", " + row();
      case 3: return "INSERT INTO " + t + " (s, f, g, id) VALUES (" + text() + ", " + quarter() + ", 1, " +
                     std::to_string(pick(0, 60)) + ")";
      case 4: return "UPDATE " + t + " SET g = g + " + std::to_string(pick(1, 3)) + " WHERE " + condition();
      case 5: return "UPDATE " + t + " SET s = " + text() + ", f = " + quarter() + ", m = " + memo() + " WHERE " +
                     condition();
      // A key given to every matching row: refused with a primary key when two rows match or
      // another row holds it, whatever order the rows are changed in.
      case 6: return "UPDATE " + t + " SET id = " + std::to_string(pick(0, 60)) + " WHERE " + condition();
      case 7: return "UPDATE " + t + " SET f = g - f, g = id - g";
      case 8: return "DELETE FROM " + t + " WHERE " + condition();
      case 9: return pick(0, 5) == 0 ? "DELETE FROM " + t : "DELETE FROM " + t + " WHERE " + condition();
      // Sub-selects over the table itself: read before the statement changes anything.
      case 10: return "INSERT INTO " + t + " SELECT id + " + std::to_string(pick(1, 70)) + ", g, s, f, m FROM " + t +
                      " WHERE " + condition();
      case 11: return "DELETE FROM " + t + " WHERE g IN (SELECT g FROM " + t + " WHERE " + condition() + ")";
      default: return "UPDATE " + t + " SET g = (SELECT COUNT(*) FROM " + t + " WHERE s = " + text() + ") WHERE " +
                      condition();
    }
  };

  for (int step = 0; step < 40 && !::testing::Test::HasFatalFailure(); ++step) {
    if (pick(0, 5) != 0) {
      const std::string sql = change();
      Both(lite, sql, sql, t);
      continue;
    }
    // A transaction of a few changes, kept or rolled back.
    Both(lite, "START TRANSACTION", "BEGIN", t);
    for (int i = pick(1, 6); i > 0 && !::testing::Test::HasFatalFailure(); --i) {
      const std::string sql = change();
      Both(lite, sql, sql, t);
    }
    if (pick(0, 1) == 0)
      Both(lite, "COMMIT", "COMMIT", t);
    else
      Both(lite, "ROLLBACK", "ROLLBACK", t);
  }
  if (database_.InTransaction()) database_.Rollback();
  int64_t rows = 0;
  std::string error;
  Run("DROP TABLE " + t, rows, error);
}

TEST_F(ChangeDifferential, GeneratedChangesAndTransactions) {
  const testing::SeedRange seeds = testing::DifferentialSeeds(4);
  for (uint32_t seed = seeds.First; seed < seeds.First + seeds.Count; ++seed) RunSeed(seed);
}

}  // namespace
}  // namespace korvel
