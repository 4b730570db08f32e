// Query expressions: set operations and their binding, parenthesised primaries, the ORDER BY
// of the whole expression, INTO, and sub-selects inside expressions.
#include <gtest/gtest.h>

#include <string>

#include "engine/sql/expr_node_subquery.h"
#include "engine/sql/sql_union.h"
#include "engine/sql/statement_test_support.h"

namespace korvel {
namespace {

using namespace korvel::testing;

// The expression's shape: a SELECT by its first table, an operation by its letter with ALL
// as "*" and CORRESPONDING [BY (...)] as "~" [columns].
std::string Shape(const TKRVQueryExprNode& node) {
  if (node.Operation == qoSelect) return node.Select->FromList()[0]->TableName;
  static const char kLetters[] = {'s', 'U', 'E', 'I'};
  std::string shape(1, kLetters[node.Operation]);
  if (node.All) shape += '*';
  if (node.Corresponding) shape += '~';
  if (node.CorrespondingColumns)
    for (const std::string& column : *node.CorrespondingColumns) shape += column;
  return shape + "(" + Shape(*node.Left) + "," + Shape(*node.Right) + ")";
}

TEST(SqlUnion, SetOperationsBindAndAssociate) {
  const struct {
    const char* sql;
    const char* shape;
  } cases[] = {
      {"SELECT a FROM p", "p"},
      {"SELECT a FROM p UNION SELECT a FROM q INTERSECT SELECT a FROM r", "U(p,I(q,r))"},
      {"SELECT a FROM p INTERSECT SELECT a FROM q UNION SELECT a FROM r", "U(I(p,q),r)"},
      {"SELECT a FROM p EXCEPT SELECT a FROM q MINUS SELECT a FROM r", "E(E(p,q),r)"},
      {"SELECT a FROM p INTERSECT SELECT a FROM q INTERSECT SELECT a FROM r", "I(I(p,q),r)"},
      {"(SELECT a FROM p UNION SELECT a FROM q) INTERSECT SELECT a FROM r", "I(U(p,q),r)"},
      {"SELECT a FROM p UNION (SELECT a FROM q UNION SELECT a FROM r)", "U(p,U(q,r))"},
      {"((SELECT a FROM p))", "p"},
      {"SELECT a FROM p UNION ALL SELECT a FROM q", "U*(p,q)"},
      {"SELECT a FROM p UNION CORRESPONDING SELECT a FROM q", "U~(p,q)"},
      {"SELECT a FROM p EXCEPT ALL CORRESPONDING BY (a, [b c]) SELECT a FROM q", "E*~ab c(p,q)"},
      {"SELECT a FROM p INTERSECT CORRESPONDING BY (a) SELECT a FROM q", "I~a(p,q)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    auto parsed = ParseStatement(c.sql);
    const TKRVSQLUnion& query = parsed->As<TKRVSQLUnion>();
    EXPECT_EQ(Shape(query.Root()), c.shape);
    // The text reads back as the same expression.
    const std::string text = query.Text();
    auto again = ParseStatement(text);
    EXPECT_EQ(Shape(again->As<TKRVSQLUnion>().Root()), c.shape);
    EXPECT_EQ(again->As<TKRVSQLUnion>().Text(), text);
  }
}

// The ORDER BY after the last SELECT of a set operation sorts the whole expression; a SELECT
// in parentheses, or one that is not last, keeps its own.
TEST(SqlUnion, OrderByOfTheWholeExpression) {
  const struct {
    const char* sql;
    const char* expression;
    const char* left;
    const char* right;
  } cases[] = {
      {"(SELECT a FROM T) UNION SELECT a FROM U ORDER BY a", "a", "", ""},
      {"SELECT a FROM T UNION SELECT a FROM U ORDER BY 1 DESC", "1-", "", ""},
      {"SELECT a FROM T UNION (SELECT a FROM U ORDER BY a)", "", "", "a"},
      {"SELECT a FROM T UNION (SELECT a FROM U ORDER BY a) ORDER BY b", "b", "", "a"},
      {"(SELECT a FROM T ORDER BY a) UNION SELECT b FROM U", "", "a", ""},
      {"SELECT a FROM T UNION SELECT a FROM U ORDER BY a ORDER BY b", "b", "", "a"},
  };
  auto sortKeys = [](const std::vector<TKRVSortKey>& list) {
    std::string text;
    for (const auto& s : list) text += s.ColumnName + (s.Descending ? "-" : "");
    return text;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    auto parsed = ParseStatement(c.sql);
    const TKRVSQLUnion& query = parsed->As<TKRVSQLUnion>();
    ASSERT_EQ(query.Root().Operation, qoUnion);
    EXPECT_EQ(sortKeys(query.SortKeys()), c.expression);
    EXPECT_EQ(sortKeys(query.Root().Left->Select->SortKeys()), c.left);
    EXPECT_EQ(sortKeys(query.Root().Right->Select->SortKeys()), c.right);
    const std::string text = query.Text();
    EXPECT_EQ(ParseStatement(text)->As<TKRVSQLUnion>().Text(), text);
  }
  // A single SELECT in parentheses keeps its own ORDER BY and the expression has another.
  auto single = ParseStatement("(SELECT a FROM T ORDER BY b) ORDER BY a");
  EXPECT_EQ(sortKeys(single->As<TKRVSQLUnion>().SortKeys()), "a");
  EXPECT_EQ(sortKeys(single->As<TKRVSQLUnion>().Root().Select->SortKeys()), "b");
  EXPECT_EQ(single->As<TKRVSQLUnion>().Text(), "(SELECT [a] FROM [T] ORDER BY [b]) ORDER BY [a]");
}

// The first sub-select node of an expression tree, depth first.
TKRVExprNodeSubquery* FirstSubquery(TKRVExprNode& node) {
  if (auto* subquery = dynamic_cast<TKRVExprNodeSubquery*>(&node)) return subquery;
  for (int i = 0; i < node.ChildCount(); ++i)
    if (auto* found = FirstSubquery(node.Child(i))) return found;
  return nullptr;
}

TEST(SqlUnion, SubSelectsInExpressionsAreQueryExpressions) {
  auto parsed = ParseStatement(
      "SELECT (SELECT MAX(b) FROM u) AS m FROM t "
      "WHERE a IN (SELECT b FROM u UNION SELECT c FROM v ORDER BY 1) AND EXISTS (SELECT * FROM w WHERE w.k = t.k) "
      "AND a > ALL (SELECT d FROM x)");
  const TKRVSQLSelect& select = *parsed->As<TKRVSQLUnion>().Root().Select;
  EXPECT_EQ(select.SelectList()[0].Expression->Text(), "(SELECT MAX([b]) FROM [u])");
  EXPECT_EQ(select.Where()->Text(),
            "(([a] IN (SELECT [b] FROM [u] UNION SELECT [c] FROM [v] ORDER BY 1)) AND (EXISTS (SELECT * FROM [w] WHERE "
            "([w].[k] = [t].[k]))) AND ([a] > ALL (SELECT [d] FROM [x])))");
  // A sub-select of a query that only parses has no session to run on.
  TKRVExprNodeSubquery* subquery = FirstSubquery(*select.Where()->Root());
  ASSERT_NE(subquery, nullptr);
  std::string message;
  try {
    subquery->GetValue();
  } catch (const EKRVException& e) {
    message = e.Message();
  }
  EXPECT_EQ(message, "Cannot execute sub-select: the query has no database session - Native error: 40620");
}

}  // namespace
}  // namespace korvel
