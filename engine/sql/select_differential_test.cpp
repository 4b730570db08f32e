// SELECT against SQLite: generated tables and queries in the part of the language that both
// read with the same meaning (integers, floats in conditions, lower-case ASCII text; NULLs
// only where a column is compared with another column, grouped, joined or set-combined,
// since a column compared with a constant reads NULL as smaller than every value here),
// compared row for row: in order where the ORDER BY decides it, as sorted lists otherwise.
//
// Even seeds give the engine's tables indexes (A on g, A on s and id, B on t), odd seeds
// none, so the same queries run with and without index use. The suite runs seeds 1-3. KORVEL_DIFF_SEEDS=n runs n seeds from KORVEL_DIFF_SEED_START
// (default 1): scripts and hands run as many as they like.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/sql/select_execution_test_support.h"
#include "engine/sql/sqlite_peer_test_support.h"

namespace korvel {
namespace {

using testing::MakeFields;
using testing::Sqlite;

class SelectDifferential : public testing::StatementTest {
 protected:
  void RunSeed(uint32_t seed) {
    std::mt19937 random(seed);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const char* texts[] = {"a", "b", "ab", "ba", "abc", "c"};
    const std::string a = "A" + std::to_string(seed);
    const std::string b = "B" + std::to_string(seed);
    Sqlite lite;
    lite.Exec("CREATE TABLE " + a + " (id INTEGER, g INTEGER, s VARCHAR(8), f FLOAT)");
    lite.Exec("CREATE TABLE " + b + " (id INTEGER, g INTEGER, t VARCHAR(8))");

    std::vector<std::vector<std::string>> rowsA;
    std::vector<std::vector<std::string>> rowsB;
    const int countA = pick(0, 40);
    for (int i = 0; i < countA; ++i) {
      const std::string f = std::to_string(pick(-20, 20)) + ".25";
      rowsA.push_back({std::to_string(i), std::to_string(pick(0, 5)), texts[pick(0, 5)], f});
      lite.Exec("INSERT INTO " + a + " VALUES (" + rowsA.back()[0] + "," + rowsA.back()[1] + ",'" + rowsA.back()[2] +
                "'," + f + ")");
    }
    const int countB = pick(0, 30);
    for (int i = 0; i < countB; ++i) {
      const std::string g = pick(0, 6) == 0 ? std::string("NULL") : std::to_string(pick(0, 7));
      rowsB.push_back({std::to_string(pick(0, 45)), g, texts[pick(0, 5)]});
      lite.Exec("INSERT INTO " + b + " VALUES (" + rowsB.back()[0] + "," + g + ",'" + rowsB.back()[2] + "')");
    }
    TKRVIndexDefs indexesA;
    TKRVIndexDefs indexesB;
    if (seed % 2 == 0) {
      testing::AddIndexDef(indexesA, "ig", {"g"});
      testing::AddIndexDef(indexesA, "isi", {"s", "id"});
      testing::AddIndexDef(indexesB, "it", {"t"});
    }
    MakeTable(a, MakeFields({{"id", dtInteger}, {"g", dtInteger}, {"s", dtString, 8}, {"f", dtFloat}}), rowsA,
              indexesA);
    MakeTable(b, MakeFields({{"id", dtInteger}, {"g", dtInteger}, {"t", dtString, 8}}), rowsB, indexesB);

    const std::string c = std::to_string(pick(0, 5));
    const std::string k = std::to_string(pick(0, 4));
    const std::string x = std::to_string(pick(-10, 10)) + ".5";
    const std::string text = texts[pick(0, 5)];
    const struct {
      std::string sql;
      bool ordered;
    } queries[] = {
        {"SELECT id, s FROM " + a + " WHERE g = " + c + " AND f < " + x, false},
        {"SELECT id FROM " + a + " WHERE s = '" + text + "' OR g > " + c, false},
        {"SELECT id, g FROM " + a + " WHERE " + c + " = g AND s = '" + text + "'", false},
        {"SELECT x.id FROM " + a + " x WHERE x.s = '" + text + "' AND id >= " + k + " ORDER BY id", true},
        {"SELECT t, COUNT(*) FROM " + b + " WHERE t = '" + text + "' GROUP BY t", false},
        {"SELECT id, g * 2 + 1, s FROM " + a + " WHERE NOT (g <= " + c + ") ORDER BY id DESC", true},
        {"SELECT DISTINCT s FROM " + a + " WHERE g >= " + c, false},
        {"SELECT DISTINCT g FROM " + b, false},
        {"SELECT g, COUNT(*), SUM(id), MIN(s), MAX(id) FROM " + a + " GROUP BY g", false},
        {"SELECT g, COUNT(*), COUNT(t) FROM " + b + " GROUP BY g HAVING COUNT(*) > " + k, false},
        {"SELECT s, COUNT(*) FROM " + a + " WHERE id > " + k + " GROUP BY s", false},
        {"SELECT COUNT(*), SUM(g) FROM " + a + " WHERE s = '" + text + "'", false},
        {"SELECT " + a + ".id, " + b + ".id FROM " + a + " INNER JOIN " + b + " ON " + a + ".g = " + b + ".g", false},
        {"SELECT " + a + ".id, " + b + ".t FROM " + a + " LEFT JOIN " + b + " ON " + a + ".id = " + b + ".id", false},
        {"SELECT COUNT(*) FROM " + a + ", " + b + " WHERE " + a + ".g = " + b + ".g AND " + b + ".t = '" + text + "'",
         false},
        {"SELECT g FROM " + a + " UNION SELECT g FROM " + b, false},
        {"SELECT g, s FROM " + a + " UNION ALL SELECT g, t FROM " + b, false},
        {"SELECT g FROM " + a + " INTERSECT SELECT g FROM " + b, false},
        {"SELECT g FROM " + a + " EXCEPT SELECT g FROM " + b, false},
        {"SELECT id, s FROM " + a + " WHERE g IN (SELECT g FROM " + b + " WHERE t = '" + text + "') ORDER BY id", true},
        {"SELECT id, s FROM " + a + " ORDER BY s, id DESC", true},
    };
    for (const auto& q : queries) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ": " + q.sql);
      std::vector<std::string> expected = lite.Rows(q.sql);
      std::vector<std::string> actual;
      try {
        actual = testing::SplitRows(Rows(q.sql));
      } catch (const EKRVException& e) {
        ADD_FAILURE() << e.Message();
        continue;
      }
      if (!q.ordered) {
        std::sort(expected.begin(), expected.end());
        std::sort(actual.begin(), actual.end());
      }
      EXPECT_EQ(actual, expected);
    }
  }
};

TEST_F(SelectDifferential, GeneratedTablesAndQueries) {
  const testing::SeedRange seeds = testing::DifferentialSeeds(3);
  for (uint32_t seed = seeds.First; seed < seeds.First + seeds.Count; ++seed) RunSeed(seed);
}

}  // namespace
}  // namespace korvel
