// INSERT, UPDATE and DELETE parsed into their commands, with the SELECT through which UPDATE
// and DELETE find their rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/sql_delete.h"
#include "engine/sql/sql_insert.h"
#include "engine/sql/sql_update.h"
#include "engine/sql/statement_test_support.h"

namespace korvel {
namespace {

using namespace korvel::testing;

// The values of each row as text, rows separated by " | ".
std::string Rows(const TKRVSQLInsert& insert) {
  std::string text;
  for (const auto& row : insert.ValueRows()) {
    if (!text.empty()) text += " | ";
    // Each value's Text() is its canonical form, so rows read like "1, 'x' | :p, NULL", with ", "
    // inside a row and " | " between rows; an INSERT without VALUES gives "".
    for (size_t i = 0; i < row.size(); ++i) text += (i ? ", " : "") + row[i]->Text();
  }
  return text;
}

// Joins with "," and no spaces, so {"a", "b c"} gives "a,b c", and an empty list, meaning every
// column, gives "".
std::string Join(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ",") + name;
  return text;
}

TEST(SqlDataChange, Insert) {
  // The first case refers to :p, so the parameters go to ParseStatement; the row text still shows
  // ":p", not the bound 7.
  TKRVSQLParams params;
  TKRVSQLParam& p = AddParam(params, "p");
  p.SetAsInteger(7);
  const struct {
    const char* sql;
    const char* database;
    const char* table;
    bool memory;
    const char* password;
    const char* names;
    const char* rows;
    const char* select;
  } cases[] = {
      {"INSERT INTO t (a, b) VALUES (1, 'x'), (:p, NULL)", "", "t", false, "", "a,b", "1, 'x' | :p, NULL", ""},
      {"INSERT INTO t VALUES (1, 2), (3, 4)", "", "t", false, "", "", "1, 2 | 3, 4", ""},
      {"INSERT INTO t VALUES (a + 1)", "", "t", false, "", "", "([a] + 1)", ""},
      {"insert into MEMORY db.t PASSWORD 'pw' (a, [b c], 'd', DATE) select k from u", "db", "t", true, "pw",
       "a,b c,d,DATE", "", "SELECT [k] FROM [u]"},
      {"INSERT INTO t (SELECT k FROM u WHERE k > 1)", "", "t", false, "", "", "", "SELECT [k] FROM [u] WHERE ([k] > 1)"},
      {"INSERT INTO t (a) (SELECT k FROM u)", "", "t", false, "", "a", "", "SELECT [k] FROM [u]"},
  };
  // Every case checks every accessor, so an empty column asserts absence: no database, password,
  // column list, VALUES rows or SELECT.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    auto parsed = ParseStatement(c.sql, &params);
    const TKRVSQLInsert& insert = parsed->As<TKRVSQLInsert>();
    EXPECT_EQ(insert.DatabaseName(), c.database);
    EXPECT_EQ(insert.TableName(), c.table);
    EXPECT_EQ(insert.InMemory(), c.memory);
    EXPECT_EQ(insert.Password(), c.password);
    EXPECT_EQ(Join(insert.FieldNames()), c.names);
    EXPECT_EQ(Rows(insert), c.rows);
    // Select() is nullptr for the VALUES form; mapping that to "" lets one column compare both
    // forms.
    EXPECT_EQ(insert.Select() ? insert.Select()->Text() : "", c.select);
  }
}

TEST(SqlDataChange, Update) {
  const struct {
    const char* sql;
    const char* names;
    const char* values;
    const char* rowSource;
    const char* selection;
  } cases[] = {
      {"UPDATE t SET a = a + 1, b = 'x' WHERE a > 0", "a,b", "([a] + 1);'x'", "", "SELECT * FROM [t] WHERE ([a] > 0)"},
      {"UPDATE t SET a = NULL", "a", "NULL", "", "SELECT * FROM [t]"},
      // The selection repeats the table reference as written, password included.
      {"UPDATE MEMORY db.t AS x PASSWORD 'p' SET a = 1 WHERE x.k = 2", "a", "1", "",
       "SELECT * FROM MEMORY [db].[t] AS [x] PASSWORD 'p' WHERE ([x].[k] = 2)"},
      {"UPDATE t SET (a, b) = (SELECT c, d FROM u WHERE u.k = t.k) WHERE t.k IN (1, 2)", "a,b", "",
       "(SELECT [c], [d] FROM [u] WHERE ([u].[k] = [t].[k]))", "SELECT * FROM [t] WHERE ([t].[k] IN (1, 2))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    auto parsed = ParseStatement(c.sql);
    const TKRVSQLUpdate& update = parsed->As<TKRVSQLUpdate>();
    EXPECT_EQ(Join(update.FieldNames()), c.names);
    std::string values;
    for (const auto& value : update.Values()) values += (values.empty() ? "" : ";") + value->Text();
    EXPECT_EQ(values, c.values);
    // RowForm is expected true exactly when a row source is given, as in the "SET (a, b) = (SELECT
    // ...)" case, whose Values() is then empty.
    EXPECT_EQ(update.RowForm(), *c.rowSource != '\0');
    EXPECT_EQ(update.RowSource() ? update.RowSource()->Text() : "", c.rowSource);
    // Every selection is "SELECT * FROM" the target with the statement's WHERE, and it selects all
    // rows when there is no WHERE.
    EXPECT_EQ(update.Select().Text(), c.selection);
  }
  // The target's parts are checked on their own, on the form with MEMORY, a database, an alias and
  // a password.
  auto parsed = ParseStatement("UPDATE MEMORY db.t AS x PASSWORD 'p' SET a = 1");
  const TKRVSQLUpdate& update = parsed->As<TKRVSQLUpdate>();
  EXPECT_TRUE(update.InMemory());
  EXPECT_EQ(update.DatabaseName(), "db");
  EXPECT_EQ(update.TableName(), "t");
  EXPECT_EQ(update.Alias(), "x");
  EXPECT_EQ(update.Password(), "p");
}

// DELETE exposes only this selection, so its text is what these cases compare.
TEST(SqlDataChange, DeleteSelectsItsRows) {
  const struct {
    const char* sql;
    const char* selection;
  } cases[] = {
      {"DELETE FROM t", "SELECT * FROM [t]"},
      {"DELETE FROM t WHERE 1 = 0", "SELECT * FROM [t] WHERE (1 = 0)"},
      {"delete from MEMORY t x where x.a = 1", "SELECT * FROM MEMORY [t] AS [x] WHERE ([x].[a] = 1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    // Lower-case keywords and the bare alias "x" come back in canonical form, as "MEMORY [t] AS
    // [x]".
    EXPECT_EQ(ParseStatement(c.sql)->As<TKRVSQLDelete>().Select().Text(), c.selection);
  }
}

// Errors in the tokens that UPDATE and DELETE copy into their selections name the places of
// the statement as written, on any line.
TEST(SqlDataChange, SelectionErrorsNameTheWrittenPlace) {
  EXPECT_EQ(ParseError("DELETE FROM t\n  WHERE a = 1\n  junk"),
            "End of SQL command expected, but 'junk' found at line 3, column 3 - Native error: 20260");
  EXPECT_EQ(ParseError("UPDATE t\nSET a = 1\nWHERE (SELECT MAX(b) FROM) = 1"),
            "Table name expected, but ')' found at line 3, column 26 - Native error: 30180");
}

}  // namespace
}  // namespace korvel
