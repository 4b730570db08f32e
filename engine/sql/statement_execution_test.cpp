// Statements run through the processor on the in-memory database: the table and index
// statements, INSERT, UPDATE and DELETE with their counts, their errors, and the rule that a
// failed statement leaves no partial change.
#include <gtest/gtest.h>

#include <string>

#include "engine/access/access_test_support.h"
#include "engine/access/database.h"
#include "engine/sql/sql_processor.h"
#include "engine/sql/sql_services.h"
#include "engine/sql/statement_query.h"

namespace korvel {
namespace {

class StatementExecution : public testing::EngineTest {
 protected:
  StatementExecution() {
    RegisterSqlServices();
    database_.SetDatabaseName("MEMORY");
    database_.Open();
  }
  ~StatementExecution() override { database_.Close(); }

  // Runs `sql` and answers the rows it affected.
  int64_t Run(std::string_view sql) {
    TKRVSQLProcessor processor(query_);
    processor.SetSQLText(sql);
    processor.ExecSQL();
    return processor.RowsAffected();
  }

  // The code of the engine error `sql` raises, 0 for none, -1 for another error.
  int Code(std::string_view sql) {
    try {
      Run(sql);
    } catch (const EKRVException& error) {
      return error.NativeError();
    } catch (const std::exception&) {
      return -1;
    }
    return 0;
  }

  // The table's rows in its own order (or the index's): fields joined by ",", rows by ";",
  // NULL as "-".
  std::string Rows(std::string_view table, const char* index = "") {
    TKRVTable& t = MemoryTable(table);
    t.SetIndexName(index);
    t.Open();
    std::string out;
    for (t.First(); !t.Eof(); t.Next()) {
      if (!out.empty()) out += ';';
      for (int i = 0; i < t.FieldCount(); ++i) {
        if (i > 0) out += ',';
        out += t.Fields()[i]->IsNull() ? std::string("-") : t.Fields()[i]->AsString();
      }
    }
    t.Close();
    return out;
  }

  // The table's rows in physical order, then in the order of each named index, one line each.
  std::string State(std::string_view table, std::initializer_list<const char*> indexes) {
    std::string out = Rows(table);
    for (const char* index : indexes) out += "\n" + Rows(table, index);
    return out;
  }

  TKRVDatabase database_;
  TKRVDatabaseStatementQuery query_{database_};
};

TEST_F(StatementExecution, InsertUpdateDeleteCountTheirRows) {
  Run("CREATE TABLE t (a INTEGER, b VARCHAR(10) DEFAULT 'x', c FLOAT)");
  EXPECT_EQ(Run("INSERT INTO t VALUES (1, 'bir', 1.5), (2, 'iki', NULL)"), 2);
  EXPECT_EQ(Run("INSERT INTO t (c, a) VALUES (2 * 1.25, 3)"), 1);
  EXPECT_EQ(Rows("t"), "1,bir,1,5;2,iki,-;3,x,2,5");
  EXPECT_EQ(Run("UPDATE t SET b = b || '!', a = a * 10 WHERE a >= 2"), 2);
  EXPECT_EQ(Rows("t"), "1,bir,1,5;20,iki!,-;30,x!,2,5");
  EXPECT_EQ(Run("UPDATE t u SET c = u.a WHERE u.c IS NULL"), 1);
  EXPECT_EQ(Run("DELETE FROM t WHERE 1 = 0"), 0);
  EXPECT_EQ(Run("DELETE FROM t WHERE b LIKE 'i%'"), 1);
  EXPECT_EQ(Rows("t"), "1,bir,1,5;30,x!,2,5");
  EXPECT_EQ(Run("DELETE FROM t"), 2);
  EXPECT_EQ(Rows("t"), "");
  // The rows of a request add up.
  EXPECT_EQ(Run("INSERT INTO t (a) VALUES (1); INSERT INTO t (a) VALUES (2), (3); DELETE FROM t WHERE a = 2"), 4);
}

// INSERT ... SELECT reads its source whole before the first row goes in, so a source that
// reads the target copies it once.
TEST_F(StatementExecution, InsertFromSelect) {
  Run("CREATE TABLE t (a INTEGER, b VARCHAR(5)); CREATE TABLE u (n INTEGER, s VARCHAR(5))");
  Run("INSERT INTO t VALUES (1, 'a'), (2, 'b')");
  EXPECT_EQ(Run("INSERT INTO t SELECT a + 10, b FROM t"), 2);
  EXPECT_EQ(Rows("t"), "1,a;2,b;11,a;12,b");
  EXPECT_EQ(Run("INSERT INTO u (s, n) (SELECT b, a * 2 FROM t WHERE a > 10)"), 2);
  EXPECT_EQ(Rows("u"), "22,a;24,b");
  EXPECT_EQ(Run("UPDATE u SET s = 'x' WHERE n IN (SELECT a * 2 FROM t WHERE b = 'b')"), 1);
  EXPECT_EQ(Rows("u"), "22,a;24,x");
  EXPECT_EQ(Code("INSERT INTO u SELECT a, b, a FROM t"), 40653);
}

// Each row changes once, also when the change moves it in an index the table has on the
// changed column, and a change that makes rows match the condition does not visit them.
TEST_F(StatementExecution, UpdateVisitsEachRowOnce) {
  Run("CREATE TABLE t (a INTEGER, INDEX by_a (a DESC))");
  Run("INSERT INTO t VALUES (1), (2), (3), (-5)");
  EXPECT_EQ(Run("UPDATE t SET a = a + 1 WHERE a > 0"), 3);
  EXPECT_EQ(Rows("t"), "2;3;4;-5");
  Run("CREATE INDEX by_a2 ON t (a)");
  EXPECT_EQ(Run("UPDATE t SET a = a + 100"), 4);
  EXPECT_EQ(Rows("t"), "102;103;104;95");
  EXPECT_EQ(Run("DELETE FROM t WHERE a > 100"), 3);
  EXPECT_EQ(Rows("t"), "95");
}

// A statement that fails part of the way leaves the table as it was, and running it again
// after the cause is removed applies it once.
TEST_F(StatementExecution, FailedStatementLeavesNoPartialChange) {
  Run("CREATE TABLE t (id INTEGER NOT NULL, n INTEGER, PRIMARY KEY (id))");
  Run("INSERT INTO t VALUES (1, 10), (2, 20)");
  struct Case {
    const char* sql;
    int code;
  };
  const Case cases[] = {
      {"INSERT INTO t VALUES (3, 30), (1, 99)", 30319},   // second row: duplicate key
      {"INSERT INTO t VALUES (4, 40), (NULL, 0)", 30026},  // NOT NULL
      {"UPDATE t SET n = n + 1, id = 7", 30319},           // second row collides with the first
      {"UPDATE t SET n = n + 1 WHERE id = 2; UPDATE t SET id = 1", 30319},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(Code(c.sql), c.code);
  }
  // The last request's first statement took effect before the second failed.
  EXPECT_EQ(Rows("t"), "1,10;2,21");
  EXPECT_EQ(Run("UPDATE t SET n = n + 1 WHERE id = 2"), 1);
  EXPECT_EQ(Rows("t"), "1,10;2,22");
}

TEST_F(StatementExecution, ErrorsOfDataChangingStatements) {
  Run("CREATE TABLE t (a INTEGER, b VARCHAR(3))");
  Run("INSERT INTO t VALUES (1, 'a')");
  struct Case {
    const char* sql;
    int code;
  };
  const Case cases[] = {
      {"INSERT INTO t (a, zz) VALUES (1, 2)", 30259},
      {"INSERT INTO t (a, a) VALUES (1, 2)", 40652},
      {"INSERT INTO t VALUES (1, 'b', 3)", 40653},
      {"INSERT INTO t (a, b) VALUES (1)", 20259},
      {"INSERT INTO t VALUES (1, 'uzun metin')", 20056},
      {"INSERT INTO missing VALUES (1)", 10028},
      {"UPDATE t SET zz = 1", 30259},
      {"UPDATE t SET a = 1 WHER a = 1", 30222},   // a mistyped WHERE never changes every row
      {"DELETE FROM t WHER a = 1", 20260},
      {"DELETE FROM t, t u", 40656},
      {"UPDATE t SET a = nope", 30197},
      {"INSERT INTO other.t VALUES (1)", 40651},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(Code(c.sql), c.code);
  }
  EXPECT_EQ(Rows("t"), "1,a");
}

TEST_F(StatementExecution, TableStatements) {
  EXPECT_EQ(Code("DROP TABLE missing"), 0);
  Run("CREATE TABLE t (id AUTOINC(INTEGER, INCREMENT 2), name VARCHAR(40) NOT NULL, PRIMARY KEY (id))");
  EXPECT_EQ(Code("CREATE TABLE t (a INTEGER)"), 30247);
  EXPECT_EQ(Code("CREATE TABLE IF NOT EXISTS t (a INTEGER)"), 0);
  EXPECT_EQ(Code("CREATE TABLE u (a INTEGER, a INTEGER)"), 30248);
  {
    TKRVLocalCursor cursor(MemorySession());
    TKRVLocalCursorOptions options;
    options.TableName = "t";
    cursor.SetOptions(options);
    cursor.OpenTable();
    ASSERT_EQ(cursor.IndexDefs().Count(), 1);
    EXPECT_EQ(cursor.IndexDefs().GetItem(0).Name(), "C_PK$id");
    EXPECT_TRUE(cursor.IndexDefs().GetItem(0).Primary());
  }
  Run("INSERT INTO t (name) VALUES ('a'), ('b')");
  EXPECT_EQ(Rows("t"), "2,a;4,b");
  EXPECT_EQ(Code("INSERT INTO t (name) VALUES (NULL)"), 30026);

  Run("TRUNCATE TABLE t");
  EXPECT_EQ(Rows("t"), "");
  Run("RENAME TABLE t TO q");
  EXPECT_EQ(Code("INSERT INTO t (name) VALUES ('c')"), 10028);
  Run("INSERT INTO q (name) VALUES ('c')");
  Run("ALTER TABLE q RENAME TO r");
  EXPECT_EQ(Code("DROP TABLE q"), 0);
  EXPECT_EQ(Rows("r"), "2,c");  // emptying the table starts the numbers again
  Run("DROP TABLE r");
  EXPECT_EQ(Code("INSERT INTO r (name) VALUES ('c')"), 10028);
}

TEST_F(StatementExecution, AlterTableKeepsTheRows) {
  Run("CREATE TABLE t (a INTEGER, b VARCHAR(5), INDEX by_b (b))");
  Run("INSERT INTO t VALUES (1, '10'), (2, '20')");
  Run("ALTER TABLE t ADD (c INTEGER DEFAULT 7, d VARCHAR(2))");  // the rows take the default
  EXPECT_EQ(Rows("t"), "1,10,7,-;2,20,7,-");
  EXPECT_EQ(Code("ALTER TABLE t ADD (c INTEGER)"), 30351);
  EXPECT_EQ(Code("ALTER TABLE t ADD (c IF NOT EXISTS INTEGER)"), 0);
  Run("INSERT INTO t (a) VALUES (3)");
  EXPECT_EQ(Rows("t"), "1,10,7,-;2,20,7,-;3,-,7,-");
  Run("ALTER TABLE t DROP (d, c)");
  EXPECT_EQ(Rows("t"), "1,10;2,20;3,-");
  Run("ALTER TABLE t MODIFY (b INTEGER)");  // text to number
  EXPECT_EQ(Run("UPDATE t SET b = b + 1 WHERE b > 10"), 1);
  EXPECT_EQ(Rows("t"), "1,10;2,21;3,-");
  Run("ALTER TABLE t RENAME COLUMN b TO bb");
  EXPECT_EQ(Run("DELETE FROM t WHERE bb IS NULL"), 1);
  // A row that the new definition refuses: the table stays as it was.
  Run("INSERT INTO t (bb) VALUES (5)");
  EXPECT_EQ(Code("ALTER TABLE t MODIFY (a INTEGER NOT NULL)"), 30347);
  EXPECT_EQ(Code("ALTER TABLE t DROP (zz)"), 30259);
  EXPECT_EQ(Code("ALTER TABLE t DROP (a, bb)"), 40654);
  EXPECT_EQ(Rows("t"), "1,10;2,21;-,5");
}

TEST_F(StatementExecution, IndexStatements) {
  Run("CREATE TABLE t (a INTEGER, b VARCHAR(5))");
  Run("INSERT INTO t VALUES (1, 'x'), (1, 'y')");
  EXPECT_EQ(Code("CREATE UNIQUE INDEX ua ON t (a)"), 40658);
  EXPECT_EQ(Code("INSERT INTO t VALUES (1, 'z')"), 0);
  Run("CREATE UNIQUE INDEX ub ON t (b DESC NOCASE)");
  EXPECT_EQ(Code("CREATE INDEX ub ON t (a)"), 20022);
  EXPECT_EQ(Code("INSERT INTO t VALUES (2, 'X')"), 30320);  // the index ignores case
  Run("DROP INDEX t.ub");
  EXPECT_EQ(Code("DROP INDEX t.ub"), 20021);
}

TEST_F(StatementExecution, Transactions) {
  EXPECT_EQ(Code("COMMIT"), 20229);
  EXPECT_EQ(Code("ROLLBACK"), 20229);
  Run("CREATE TABLE t (a INTEGER)");
  Run("START TRANSACTION; INSERT INTO t VALUES (1); COMMIT");
  EXPECT_EQ(Rows("t"), "1");
  EXPECT_EQ(Code("START TRANSACTION; START TRANSACTION"), 40657);
  Run("COMMIT");
  // Inside a transaction a failed statement still leaves no partial change.
  Run("START TRANSACTION");
  EXPECT_GT(Code("INSERT INTO t VALUES (2), ('x')"), 0);
  EXPECT_EQ(Rows("t"), "1");
  Run("COMMIT");
}

TEST_F(StatementExecution, RollbackUndoesTheWholeTransaction) {
  Run("CREATE TABLE t (id INTEGER, name VARCHAR(10), x FLOAT, note MEMO, PRIMARY KEY (id), INDEX by_name (name DESC, x))");
  Run("INSERT INTO t VALUES (1, 'a', 1.5, 'bir'), (2, 'b', NULL, NULL), (3, 'a', -2, 'üç'), (4, 'c', 0, 'dört')");
  // A freed slot below the last one, and equal names ordered by their rows.
  Run("DELETE FROM t WHERE id = 2");
  Run("INSERT INTO t VALUES (5, 'a', -2, NULL)");
  const std::string before = State("t", {"C_PK$id", "by_name"});
  ASSERT_EQ(before,
            "1,a,1,5,bir;5,a,-2,-;3,a,-2,üç;4,c,0,dört\n"
            "1,a,1,5,bir;3,a,-2,üç;4,c,0,dört;5,a,-2,-\n"
            "4,c,0,dört;5,a,-2,-;3,a,-2,üç;1,a,1,5,bir");
  const char* const transactions[] = {
      "INSERT INTO t VALUES (6, 'b', 2, 'altı'), (7, 'a', -2, NULL)",
      "UPDATE t SET name = 'z', note = 'değişti' WHERE x >= 0; UPDATE t SET id = id + 10",
      "DELETE FROM t WHERE id IN (1, 3)",
      "DELETE FROM t; INSERT INTO t VALUES (1, 'yeni', 9, 'yeni')",
      "TRUNCATE TABLE t; INSERT INTO t VALUES (3, 'a', -2, 'üç')",
      "INSERT INTO t VALUES (8, 'd', 1, 'x'); UPDATE t SET note = NULL; DELETE FROM t WHERE name = 'a'; "
      "UPDATE t SET x = x * 2, note = 'son' WHERE id > 3",
  };
  for (const char* changes : transactions) {
    SCOPED_TRACE(changes);
    Run("START TRANSACTION");
    Run(changes);
    EXPECT_NE(State("t", {"C_PK$id", "by_name"}), before);
    Run("ROLLBACK");
    EXPECT_EQ(State("t", {"C_PK$id", "by_name"}), before);
  }
  // COMMIT keeps the changes, and a later ROLLBACK goes back to them only.
  Run("START TRANSACTION; UPDATE t SET note = 'tamam' WHERE id = 4; DELETE FROM t WHERE id = 1; COMMIT");
  const std::string committed = State("t", {"by_name"});
  EXPECT_EQ(committed, "5,a,-2,-;3,a,-2,üç;4,c,0,tamam\n4,c,0,tamam;5,a,-2,-;3,a,-2,üç");
  Run("START TRANSACTION; DELETE FROM t; ROLLBACK");
  EXPECT_EQ(State("t", {"by_name"}), committed);
}

TEST_F(StatementExecution, AFailedStatementInATransactionIsUndoneAlone) {
  Run("CREATE TABLE t (id INTEGER, s VARCHAR(5), PRIMARY KEY (id))");
  Run("INSERT INTO t VALUES (1, 'a')");
  for (const bool commit : {true, false}) {
    SCOPED_TRACE(commit);
    Run("START TRANSACTION; INSERT INTO t VALUES (2, 'b')");
    // The third row repeats a key: the statement's first two rows go with it.
    EXPECT_EQ(Code("INSERT INTO t VALUES (3, 'c'), (4, 'd'), (1, 'e')"), 30319);
    EXPECT_EQ(Code("UPDATE t SET id = 5"), 30319);
    EXPECT_EQ(Rows("t"), "1,a;2,b");
    EXPECT_TRUE(database_.InTransaction());
    Run("UPDATE t SET s = s || '!' WHERE id = 2");
    Run(commit ? "COMMIT" : "ROLLBACK");
    EXPECT_EQ(Rows("t"), commit ? "1,a;2,b!" : "1,a");
    if (commit) Run("DELETE FROM t WHERE id = 2; UPDATE t SET s = 'a'");
  }
  EXPECT_EQ(Rows("t"), "1,a");
}

TEST_F(StatementExecution, SchemaStatementsAreRefusedInsideATransaction) {
  Run("CREATE TABLE t (a INTEGER, INDEX by_a (a)); INSERT INTO t VALUES (1)");
  const struct {
    const char* sql;
    int code;
  } cases[] = {
      {"CREATE TABLE u (a INTEGER)", 20182},
      {"CREATE TABLE IF NOT EXISTS t (a INTEGER)", 20182},
      {"DROP TABLE t", 20183},
      {"DROP TABLE IF EXISTS missing", 20183},
      {"RENAME TABLE t TO u", 20181},
      {"ALTER TABLE t RENAME TO u", 20181},
      {"ALTER TABLE t RENAME COLUMN a TO b", 20179},
      {"ALTER TABLE t ADD (b INTEGER)", 20180},
      {"ALTER TABLE t DROP (a)", 20180},
      {"CREATE INDEX i ON t (a)", 20175},
      {"DROP INDEX t.by_a", 20177},
  };
  Run("START TRANSACTION; INSERT INTO t VALUES (2)");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(Code(c.sql), c.code);
  }
  Run("ROLLBACK");
  EXPECT_EQ(Rows("t"), "1");
  EXPECT_EQ(Code("DROP INDEX t.by_a"), 0);
}

TEST_F(StatementExecution, ClosingTheDatabaseInATransactionRollsItBack) {
  Run("CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1)");
  Run("START TRANSACTION; INSERT INTO t VALUES (2); UPDATE t SET a = 10 WHERE a = 1");
  database_.Close();
  database_.Open();
  EXPECT_FALSE(database_.InTransaction());
  EXPECT_EQ(Rows("t"), "1");
}

TEST_F(StatementExecution, AnOpenTableReadsTheRolledBackRows) {
  Run("CREATE TABLE t (a INTEGER, INDEX by_a (a DESC)); INSERT INTO t VALUES (1), (2)");
  TKRVTable& t = MemoryTable("t");
  t.SetIndexName("by_a");
  t.Open();
  auto read = [&] {
    std::string out;
    for (t.First(); !t.Eof(); t.Next()) out += t.Fields()[0]->AsString() + ";";
    return out;
  };
  Run("START TRANSACTION; INSERT INTO t VALUES (3); DELETE FROM t WHERE a = 1");
  t.Refresh();
  EXPECT_EQ(read(), "3;2;");
  // The table stands on a row the rollback takes away.
  t.First();
  Run("ROLLBACK");
  t.Refresh();
  EXPECT_EQ(read(), "2;1;");
  t.Close();
}

TEST_F(StatementExecution, SelectIntoWritesANewTable) {
  Run("CREATE TABLE t (id INTEGER, g INTEGER, s VARCHAR(10), note MEMO, PRIMARY KEY (id))");
  Run("INSERT INTO t VALUES (1, 2, 'bir', 'not'), (2, 1, 'iki', NULL), (3, 2, 'uc', 'uzun not')");
  const struct {
    const char* sql;
    const char* table;
    const char* rows;
  } cases[] = {
      {"SELECT s, id, note INTO r1 FROM t WHERE g = 2 ORDER BY id DESC", "r1", "uc,3,uzun not;bir,1,not"},
      {"SELECT g, COUNT(*) AS n, MAX(s) INTO MEMORY r2 FROM t GROUP BY g", "r2", "1,1,iki;2,2,uc"},
      {"SELECT DISTINCT g INTO r3 FROM t WHERE id > 5", "r3", ""},
      {"SELECT id * 10 AS k INTO r4 FROM (SELECT id FROM t WHERE id < 3) d", "r4", "10;20"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    Run(c.sql);
    EXPECT_EQ(Rows(c.table), c.rows);
  }
  // The new table is an ordinary table: it takes changes and keeps its column names.
  EXPECT_EQ(Run("UPDATE r2 SET n = n + 1 WHERE g = 1"), 1);
  EXPECT_EQ(Rows("r2"), "1,2,iki;2,2,uc");
  EXPECT_EQ(Code("SELECT s INTO r1 FROM t"), 10515);
  EXPECT_EQ(Rows("r1"), "uc,3,uzun not;bir,1,not");
  Run("START TRANSACTION");
  EXPECT_EQ(Code("SELECT s INTO r5 FROM t"), 20182);
  Run("ROLLBACK");
  EXPECT_EQ(Code("SELECT s INTO r6 FROM t UNION SELECT s FROM t"), 20272);
  EXPECT_EQ(Code("SELECT s INTO r6 FROM t WHERE s IN (SELECT s INTO r7 FROM t)"), 40623);
  EXPECT_EQ(Code("SELECT * FROM r6"), 10028);
}

TEST_F(StatementExecution, QueryWithoutDatabaseOnlyParses) {
  TKRVStatementQuery parseOnly;
  TKRVSQLProcessor processor(parseOnly);
  processor.SetSQLText("CREATE TABLE t (a INTEGER)");
  try {
    processor.ExecSQL();
    ADD_FAILURE() << "no error";
  } catch (const EKRVException& error) {
    EXPECT_EQ(error.NativeError(), 40650);
  }
}

}  // namespace
}  // namespace korvel
