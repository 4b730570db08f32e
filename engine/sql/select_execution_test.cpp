// SELECT statements run over memory tables: filters, projection, ordering, duplicates, row
// ranges, grouping, the joins, the set operations, derived tables and sub-selects, and the
// errors of names that are not there.
#include <gtest/gtest.h>

#include <string>

#include "engine/sql/select_execution_test_support.h"

namespace korvel {
namespace {

using testing::MakeFields;

class SelectExecution : public testing::StatementTest {
 protected:
  SelectExecution() {
    MakeTable("T", MakeFields({{"a", dtInteger}, {"s", dtString, 10}}),
              {{"1", "x"}, {"2", "X"}, {"3", "x"}, {"NULL", "y"}, {"2", "NULL"}});
    // P.k is a number, Q.k text: joins and set operations pair them by value.
    MakeTable("P", MakeFields({{"k", dtInteger}, {"v", dtString, 5}}), {{"2", "p2"}, {"10", "p10"}, {"NULL", "pn"}});
    MakeTable("Q", MakeFields({{"k", dtString, 5}, {"w", dtInteger}}), {{"10", "100"}, {"2", "20"}, {"3", "30"}});
  }
};

TEST_F(SelectExecution, Results) {
  const struct {
    const char* sql;
    const char* rows;
  } cases[] = {
      {"SELECT a, s FROM T", "1,x;2,X;3,x;NULL,y;2,NULL"},
      {"SELECT * FROM T WHERE a > 1", "2,X;3,x;2,NULL"},
      {"SELECT a + 1 AS b FROM T WHERE s = 'x'", "2;4"},
      {"SELECT a FROM T WHERE a > 1 AND s IS NULL", "2"},
      // Case counts, and NULL meets NULL.
      {"SELECT DISTINCT s FROM T", "x;X;y;NULL"},
      // NULL first; equal keys keep the order in which the rows came.
      {"SELECT a, s FROM T ORDER BY a DESC", "3,x;2,X;2,NULL;1,x;NULL,y"},
      {"SELECT a, s FROM T ORDER BY a", "NULL,y;1,x;2,X;2,NULL;3,x"},
      // A column compared with a constant reads NULL as smaller than every value.
      {"SELECT s, a FROM T WHERE s <> 'X' ORDER BY 1, T.a DESC", "NULL,2;x,3;x,1;y,NULL"},
      {"SELECT TOP 2, 3 a FROM T", "3;NULL"},
      {"SELECT TOP 2, 3 a * 2 FROM T", "6;NULL"},
      {"SELECT TOP 0 a FROM T", ""},
      {"SELECT TOP 9 a FROM T WHERE a = 2", "2;2"},
      {"SELECT TOP 2 a FROM T ORDER BY a DESC", "3;2"},
      // Groups in ascending key order, NULL a group of its own.
      {"SELECT a, COUNT(*) AS n FROM T GROUP BY a", "NULL,1;1,1;2,2;3,1"},
      {"SELECT a, SUM(a) FROM T GROUP BY a HAVING COUNT(*) > 1", "2,4"},
      // The start counts only groups that pass HAVING.
      {"SELECT TOP 1, 2 a FROM T GROUP BY a HAVING COUNT(*) = 1", "1"},
      {"SELECT COUNT(*), MAX(a), SUM(a) FROM T WHERE a > 100", "0,NULL,NULL"},
      {"SELECT COUNT(s), MIN(a) + MAX(a) FROM T", "4,4"},
      // Keys of different types meet by value; a NULL key meets nothing.
      {"SELECT P.v, Q.w FROM P INNER JOIN Q ON P.k = Q.k", "p2,20;p10,100"},
      {"SELECT P.v, Q.w FROM P JOIN Q USING (k)", "p2,20;p10,100"},
      {"SELECT P.v, Q.w FROM P NATURAL JOIN Q", "p2,20;p10,100"},
      {"SELECT P.v, Q.w FROM P LEFT JOIN Q ON P.k = Q.k", "p2,20;p10,100;pn,NULL"},
      {"SELECT P.v, Q.w FROM P RIGHT OUTER JOIN Q ON P.k = Q.k", "p2,20;p10,100;NULL,30"},
      {"SELECT P.v, Q.w FROM P FULL JOIN Q ON P.k = Q.k", "p2,20;p10,100;pn,NULL;NULL,30"},
      {"SELECT COUNT(*) FROM P CROSS JOIN Q", "9"},
      {"SELECT COUNT(*) FROM P, Q WHERE w > 20", "6"},
      {"SELECT x.v, y.w FROM P x, Q y WHERE x.k = y.k AND y.w > 50", "p10,100"},
      {"SELECT a FROM T UNION SELECT k FROM P", "1;2;3;NULL;10"},
      {"SELECT a FROM T UNION ALL SELECT k FROM P ORDER BY 1", "NULL;NULL;1;2;2;2;3;10"},
      {"SELECT a FROM T INTERSECT SELECT k FROM P", "2;NULL"},
      {"SELECT a FROM T INTERSECT ALL SELECT k FROM P", "2;NULL"},
      {"SELECT a FROM T EXCEPT SELECT k FROM P", "1;3"},
      {"SELECT a FROM T EXCEPT ALL SELECT k FROM P", "1;3;2"},
      {"SELECT a FROM T MINUS SELECT k FROM P UNION SELECT 7 FROM P", "1;3;7"},
      {"SELECT k FROM Q INTERSECT SELECT k FROM P", "10;2"},
      {"SELECT k, v FROM P UNION CORRESPONDING SELECT w, k FROM Q", "2;10;NULL;3"},
      {"SELECT k, v FROM P UNION CORRESPONDING BY (k) SELECT k FROM P ORDER BY k DESC", "10;2;NULL"},
      {"SELECT d.n FROM (SELECT a + 10 AS n FROM T WHERE a < 3) d ORDER BY n", "NULL;11;12;12"},
      {"SELECT a FROM T WHERE a IN (SELECT k FROM P)", "2;2"},
      {"SELECT v FROM P WHERE EXISTS (SELECT * FROM Q WHERE Q.k = P.k)", "p2;p10"},
      {"SELECT (SELECT MAX(w) FROM Q), v FROM P WHERE k = 2", "100,p2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    try {
      EXPECT_EQ(Rows(c.sql), c.rows);
    } catch (const EKRVException& e) {
      ADD_FAILURE() << e.Message();
    }
  }
}

TEST_F(SelectExecution, ColumnNames) {
  const struct {
    const char* sql;
    const char* names;
  } cases[] = {
      {"SELECT a + 1, a + 2, a AS Expr1 FROM T", "Expr2,Expr3,Expr1"},
      {"SELECT * FROM P, Q", "k,v,k_1,w"},
      // Every name of a result is unique, whatever aliases were written.
      {"SELECT a, a, s AS a_1 FROM T", "a,a_1,a_1_1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    processor_.SetSQLText(c.sql);
    TKRVCursor* cursor = processor_.Execute();
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(testing::ColumnNames(*cursor), c.names);
  }
}

TEST_F(SelectExecution, Errors) {
  const struct {
    const char* sql;
    int code;
  } cases[] = {
      {"SELECT z FROM T", 30197},
      {"SELECT a FROM T WHERE z = 1", 30197},
      {"SELECT q.* FROM T", 30197},
      {"SELECT a FROM T ORDER BY z", 30195},
      {"SELECT a FROM T ORDER BY 2", 30195},
      {"SELECT a FROM nothere", 10028},
      // Set operations pair columns only when the counts agree.
      {"SELECT k FROM P UNION SELECT k, w FROM Q", 10338},
      {"SELECT k, v FROM P EXCEPT SELECT k FROM Q", 10338},
      // INTO needs a database to write to; only a statement's own SELECT writes a table.
      {"SELECT a INTO R FROM T", 40650},
      {"SELECT a FROM T WHERE a IN (SELECT a INTO R FROM T)", 40623},
      {"SELECT * FROM (SELECT a INTO R FROM T) d", 40623},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(testing::ErrorCode([&] { Rows(c.sql); }), c.code);
  }
}

// The result is a TEMP table that lives as long as the command that made it.
TEST_F(SelectExecution, ResultTableGoesWithItsCommand) {
  TKRVLocalSession temp;
  temp.SetDatabaseName("TEMP");
  temp.SetConnected(true);
  const size_t before = temp.GetTablesList().size();
  EXPECT_EQ(Rows("SELECT a FROM T WHERE a = 1"), "1");
  EXPECT_EQ(temp.GetTablesList().size(), before + 1);
  processor_.SetSQLText("SELECT k FROM P");
  processor_.Execute();
  EXPECT_EQ(temp.GetTablesList().size(), before + 1);
}

}  // namespace
}  // namespace korvel
