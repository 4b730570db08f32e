// Nesting of statements is bounded: derived tables, parenthesised query expressions and
// references, sub-selects inside expressions, long chains of joins and set operations all
// end in an engine error beyond the bound, never in a deep recursion.
#include <gtest/gtest.h>

#include <string>

#include "engine/sql/expression_parser.h"
#include "engine/sql/statement_test_support.h"

namespace korvel {
namespace {

using namespace korvel::testing;

std::string Repeat(std::string_view text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

int CodeOf(const std::string& sql) {
  try {
    ParseStatement(sql);
  } catch (const EKRVException& e) {
    return e.NativeError();
  }
  return 0;
}

TEST(StatementNesting, DeepTextEndsInTheNestingError) {
  const struct {
    const char* what;
    std::string shallow;
    std::string deep;
  } cases[] = {
      {"derived tables", "SELECT * FROM " + Repeat("(SELECT * FROM ", 20) + "t" + Repeat(")", 20),
       "SELECT * FROM " + Repeat("(SELECT * FROM ", 200) + "t" + Repeat(")", 200)},
      {"parenthesised query expressions", Repeat("(", 60) + "SELECT a FROM t" + Repeat(")", 60),
       Repeat("(", 300) + "SELECT a FROM t" + Repeat(")", 300)},
      {"parenthesised references", "SELECT * FROM " + Repeat("(", 60) + "t" + Repeat(")", 60),
       "SELECT * FROM " + Repeat("(", 300) + "t" + Repeat(")", 300)},
      {"joins", "SELECT * FROM t" + Repeat(" JOIN t USING (k)", 100), "SELECT * FROM t" + Repeat(" JOIN t USING (k)", 5000)},
      {"set operations", "SELECT a FROM t" + Repeat(" UNION SELECT a FROM t", 100),
       "SELECT a FROM t" + Repeat(" UNION SELECT a FROM t", 5000)},
      {"sub-selects", "SELECT a FROM t WHERE " + Repeat("a IN (SELECT a FROM t WHERE ", 10) + "a = 1" + Repeat(")", 10),
       "SELECT a FROM t WHERE " + Repeat("a IN (SELECT a FROM t WHERE ", 200) + "a = 1" + Repeat(")", 200)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CodeOf(c.shallow), 0);
    // Statements and the expressions inside them count in one depth: whichever parser
    // reaches the bound raises its own error (40611 for a statement, 40600 for an expression).
    const int code = CodeOf(c.deep);
    EXPECT_TRUE(code == 40611 || code == 40600) << code;
  }
}

TEST(StatementNesting, TheErrorNamesTheBoundAndThePlace) {
  const std::string sql = Repeat("(", 250) + "SELECT a FROM t" + Repeat(")", 250);
  EXPECT_EQ(ParseError(sql), "Statement is nested too deeply (more than 200 levels) at line 1, column 201 - Native error: 40611");
  // The depth is given back after an error: the same query parses a shallow text again.
  TKRVStatementQuery query;
  TKRVLexer deep(sql, nullptr);
  ASSERT_TRUE(deep.NextCommand());
  EXPECT_THROW(CreateStatementCommand(deep, query), EKRVException);
  EXPECT_EQ(query.ParseNesting(), 0);
}

}  // namespace
}  // namespace korvel
