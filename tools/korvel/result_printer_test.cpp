// The output modes over a table's rows: alignment, quoting, NULL, headers and numbers.
#include "tools/korvel/result_printer.h"

#include <gtest/gtest.h>

#include <sstream>

#include "engine/access/access_test_support.h"
#include "engine/access/database.h"
#include "engine/sql/sql_processor.h"
#include "engine/sql/sql_services.h"
#include "engine/sql/statement_query.h"

namespace korvel::shell {
namespace {

// Each test gets its own in-memory database holding table t with three rows. The first row is
// ordinary. The second has a name that needs CSV and JSON quoting and a NULL x. The third has a
// NULL n and an empty name that reads back as NULL.
class ResultPrinter : public testing::EngineTest {
 protected:
  ResultPrinter() {
    RegisterSqlServices();
    database_.SetDatabaseName("MEMORY");
    database_.Open();
    TKRVDatabaseStatementQuery query(database_);
    TKRVSQLProcessor processor(query);
    // "Ayşe" in code page 1254, a value with a comma and a quote, fractions, NULLs (an empty
    // text is stored as NULL).
    processor.SetSQLText(
        "CREATE TABLE t (n INTEGER, name VARCHAR(12), x FLOAT);"
        "INSERT INTO t VALUES (1, 'Ay\xFE" "e', 2.5), (22, 'a,\"b\"', NULL), (NULL, '', -0.125)");
    // Runs the whole text, the CREATE and then the three-row INSERT.
    processor.ExecSQL();
  }
  ~ResultPrinter() override { database_.Close(); }

  // Reopens the table on each call and prints it with the null text "NULL", so NULLs show as NULL
  // in every mode but json, which prints null.
  std::string Printed(TOutputMode mode, bool headers) {
    TKRVTable& table = MemoryTable("t");
    table.Open();
    std::ostringstream out;
    PrintDataSet(table, TPrintOptions{mode, headers, "NULL"}, out);
    return out.str();
  }

  TKRVDatabase database_;
};

// Headers are on only for csv and column; box shows the names anyway. Widths follow the widest
// text: the name column is 5 for a,"b" and x is 6 for -0.125, so the column dash rows are 4, 5 and
// 6 long.
TEST_F(ResultPrinter, EveryMode) {
  const struct {
    TOutputMode mode;
    bool headers;
    const char* text;
  } cases[] = {
      {TOutputMode::List, false, "1|Ay\xC5\x9F" "e|2.5\n22|a,\"b\"|NULL\nNULL|NULL|-0.125\n"},
      {TOutputMode::Csv, true, "n,name,x\r\n1,Ay\xC5\x9F" "e,2.5\r\n22,\"a,\"\"b\"\"\",NULL\r\nNULL,NULL,-0.125\r\n"},
      {TOutputMode::Column, true,
       "n     name   x\n----  -----  ------\n1     Ay\xC5\x9F" "e   2.5\n22    a,\"b\"  NULL\nNULL  NULL   -0.125\n"},
      {TOutputMode::Box, false,
       "\u250c\u2500\u2500\u2500\u2500\u2500\u2500\u252c\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u252c\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2510\n"
       "\u2502 n    \u2502 name  \u2502 x      \u2502\n"
       "\u251c\u2500\u2500\u2500\u2500\u2500\u2500\u253c\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u253c\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2524\n"
       "\u2502 1    \u2502 Ay\u015fe  \u2502 2.5    \u2502\n"
       "\u2502 22   \u2502 a,\"b\" \u2502 NULL   \u2502\n"
       "\u2502 NULL \u2502 NULL  \u2502 -0.125 \u2502\n"
       "\u2514\u2500\u2500\u2500\u2500\u2500\u2500\u2534\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2534\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2518\n"},
      {TOutputMode::Json, false,
       "[{\"n\":1,\"name\":\"Ay\xC5\x9F" "e\",\"x\":2.5},\n{\"n\":22,\"name\":\"a,\\\"b\\\"\",\"x\":null},\n"
       "{\"n\":null,\"name\":null,\"x\":-0.125}]\n"},
  };
  for (const auto& c : cases) {
    // The trace shows the mode as its enum number, from List 0 to Json 4, to tell which case
    // failed.
    SCOPED_TRACE(static_cast<int>(c.mode));
    EXPECT_EQ(Printed(c.mode, c.headers), c.text);
  }
}

}  // namespace
}  // namespace korvel::shell
