// Sub-selects inside expressions: EXISTS, IN, scalar values, quantified comparisons, the row
// form, and when a sub-select runs.
#include <gtest/gtest.h>

#include "engine/sql/expr_node_subquery.h"
#include "engine/sql/subquery_test_support.h"

namespace korvel {
namespace {

using namespace korvel::testing;

// T holds the outer rows, U the sub-selects' rows, and E has no rows. Outer row 2 is all NULL, and
// row 3's S differs from 'abc' only in case, so each result string shows NULL handling and case
// sensitivity.
struct Tables {
  TestRows outer{"T", {{"A", dtInteger}, {"S", dtString, 10}}};
  TestRows inner{"U", {{"K", dtInteger}, {"V", dtString, 10}}};
  TestRows none{"E", {{"K", dtInteger}}};
  FixtureQuery query;
  Tables() {
    outer.Add({Int(1), Str("abc")});
    outer.Add({Null(), Null()});
    outer.Add({Int(3), Str("ABC")});
    outer.Add({Int(7), Str("x")});
    inner.Add({Int(1), Str("abc")});
    inner.Add({Int(3), Null()});
    inner.Add({Int(5), Str("y")});
    query.AddTable(outer);
    query.AddTable(inner);
    query.AddTable(none);
  }
  // Returns one letter per outer row, in row order, as TruthOf gives it for the expression at that
  // row; the expression is parsed once for all four rows.
  std::string Truths(std::string_view sql) {
    // The outer table T is the expression's row source, and the fixture query parses its
    // sub-selects.
    Parsed p(sql, &outer, nullptr, &query);
    std::string out;
    for (size_t i = 0; i < outer.Count(); ++i) {
      outer.MoveTo(i);
      out += TruthOf(*p);
    }
    return out;
  }
};

TEST(Subqueries, Predicates) {
  Tables t;
  // For example, A IN (SELECT K FROM U) compares A = 1, NULL, 3, 7 with {1, 3, 5}, giving T, N, T,
  // F. In the same way, U.K = A + 2 looks for 3, nothing, 5 and 9, giving TFTF.
  const struct {
    const char* sql;
    const char* rows;
  } cases[] = {
      {"EXISTS (SELECT K FROM U)", "TTTT"},
      {"EXISTS (SELECT K FROM U WHERE K > 10)", "FFFF"},
      {"NOT EXISTS (SELECT K FROM E)", "TTTT"},
      // IN: NULL for a NULL value; found case-sensitively.
      {"A IN (SELECT K FROM U)", "TNTF"},
      {"A NOT IN (SELECT K FROM U)", "FNFT"},
      {"S IN (SELECT V FROM U)", "TNFF"},
      {"S IN ('abc')", "TNTF"},
      // ANY / SOME and ALL; a NULL value satisfies neither; no rows make both false.
      {"A = ANY (SELECT K FROM U)", "TFTF"},
      {"A > SOME (SELECT K FROM U)", "FFTT"},
      {"A >= ALL (SELECT K FROM U)", "FFFT"},
      {"A < ALL (SELECT K FROM U)", "FFFF"},
      {"A <> ALL (SELECT K FROM U)", "FFFT"},
      {"A > ALL (SELECT K FROM E)", "FFFF"},
      {"A > ANY (SELECT K FROM E)", "FFFF"},
      // Correlated: the inner condition names the outer row's column.
      {"EXISTS (SELECT K FROM U WHERE K = T.A)", "TFTF"},
      {"EXISTS (SELECT K FROM U WHERE U.K = A + 2)", "TFTF"},
      // A scalar sub-select as a value.
      {"A = (SELECT K FROM U WHERE V = 'y') - 4", "TFFF"},
  };
  // Each case parses its expression afresh, so a sub-select's rows from one case are not reused in
  // the next.
  for (const auto& c : cases) EXPECT_EQ(t.Truths(c.sql), c.rows) << c.sql;
}

TEST(Subqueries, UncorrelatedRunOnceCorrelatedEveryTime) {
  Tables t;
  const int before = t.query.Runs();
  t.Truths("A IN (SELECT K FROM U)");
  // T has four rows, yet the uncorrelated sub-select runs once for all of them.
  EXPECT_EQ(t.query.Runs() - before, 1);
  const int middle = t.query.Runs();
  t.Truths("EXISTS (SELECT K FROM U WHERE K = T.A)");
  // The correlated sub-select runs again for each of T's four rows.
  EXPECT_EQ(t.query.Runs() - middle, 4);
  Parsed correlated("EXISTS (SELECT K FROM U WHERE K = T.A)", &t.outer, nullptr, &t.query);
  // Child(0) of the root is the sub-select node under EXISTS.
  auto& sub = static_cast<TKRVExprNodeSubquery&>(correlated->Root()->Child(0));
  EXPECT_TRUE(sub.IsCorrelated());
  Parsed plain("EXISTS (SELECT K FROM U WHERE K = 1)", &t.outer, nullptr, &t.query);
  EXPECT_FALSE(static_cast<TKRVExprNodeSubquery&>(plain->Root()->Child(0)).IsCorrelated());
}

TEST(Subqueries, ScalarValuesNeedOneColumnAndOneRow) {
  Tables t;
  auto value = [&](std::string_view sql) {
    Parsed p(sql, &t.outer, nullptr, &t.query, false);
    return Shown(p->GetValue(true));
  };
  EXPECT_EQ(value("(SELECT V FROM U WHERE K = 1)"), "3:abc");
  // K = 3 finds one row whose V is NULL, which gives a NULL value, not an error.
  EXPECT_EQ(value("(SELECT V FROM U WHERE K = 3)"), "null");
  // K = 9 matches no row of U.
  EXPECT_EQ(ErrorOf([&] { value("(SELECT V FROM U WHERE K = 9)"); }),
            "Subquery must have one row, but it contains 0 rows - Native error: 20249");
  // Without WHERE, all three rows of U come back.
  EXPECT_EQ(ErrorOf([&] { value("(SELECT V FROM U)"); }), "Subquery must have only one row - Native error: 20247");
  // Two result columns raise 20246 even though only one row matches.
  EXPECT_EQ(ErrorOf([&] { value("(SELECT K, V FROM U WHERE K = 1)"); }),
            "Subquery must have only one result field, but subquery's FieldCount=2 - Native error: 20246");
  Parsed typed("(SELECT V FROM U WHERE K = 1)", &t.outer, nullptr, &t.query, false);
  // The type and size come from U's column V, declared as a string of size 10.
  EXPECT_EQ(typed->GetDataType(), dtString);
  EXPECT_EQ(typed->GetDataSize(), 10);
}

TEST(Subqueries, RowForm) {
  Tables t;
  Parsed p("(SELECT K, V FROM U WHERE K = 1)", &t.outer, nullptr, &t.query, false);
  // FetchRow reads the single row, and GetRowValue then answers its columns by position.
  p->Root()->FetchRow();
  EXPECT_EQ(Shown(p->Root()->GetRowValue(0)), "7:1");
  EXPECT_EQ(Shown(p->Root()->GetRowValue(1)), "3:abc");
  // The row has two columns, so index 2 is out of range.
  EXPECT_EQ(ErrorOf([&] { p->Root()->GetRowValue(2); }), "List index out of bounds (2) - Native error: 40011");
  Parsed many("(SELECT K, V FROM U)", &t.outer, nullptr, &t.query, false);
  // Three rows make FetchRow raise the same one-row error as the scalar form.
  EXPECT_EQ(ErrorOf([&] { many->Root()->FetchRow(); }), "Subquery must have only one row - Native error: 20247");
}

TEST(Subqueries, ErrorsWhileParsing) {
  Tables t;
  // The missing close parenthesis at the end of the text is reported at column 8, where the
  // opening one stands.
  EXPECT_EQ(ErrorOf([&] { Parsed p("EXISTS (SELECT K FROM U", &t.outer, nullptr, &t.query); }),
            "Missing symbol ')' at line 1, column 8 - Native error: 30059");
  // Column 37 is the second 1, where the fixture's WHERE condition stops and a close parenthesis
  // is expected.
  EXPECT_EQ(ErrorOf([&] { Parsed p("EXISTS (SELECT K FROM U WHERE K = 1 1)", &t.outer, nullptr, &t.query); }),
            "Missing symbol ')' at line 1, column 37 - Native error: 30492");
  TKRVLexer lexer("(SELECT K FROM U)", nullptr);
  lexer.NextCommand();
  TKRVExpression e;
  // The lexer starts at the parenthesis; the expression's Text puts the parentheses back around
  // the sub-select's own text.
  e.ParseSubquery(&t.query, lexer);
  EXPECT_EQ(e.Text(), "(SELECT K FROM U)");
}

}  // namespace
}  // namespace korvel
