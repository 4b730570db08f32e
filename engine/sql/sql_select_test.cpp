// SELECT statements parsed into their commands: the programs' own requests, the select list,
// TOP, INTO, table references and joins, the clauses, and the text every parse writes back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/expr_node_field.h"
#include "engine/sql/sql_union.h"
#include "engine/sql/statement_test_support.h"

namespace korvel {
namespace {

using namespace korvel::testing;

// The single SELECT of a statement that is one SELECT.
const TKRVSQLSelect& SelectOf(const ParsedStatement& parsed) {
  // A set-operation root has no Select of its own, so the check throws logic_error rather than
  // dereferencing a null pointer.
  const TKRVQueryExprNode& root = parsed.As<TKRVSQLUnion>().Root();
  if (root.Operation != qoSelect) throw std::logic_error("not a single SELECT");
  return *root.Select;
}

// One parameter set is shared by every caller: the static is filled on the first call only, while
// Count() is still 0, and each of the five names holds the string "9".
TKRVSQLParams& ProgramParams() {
  static TKRVSQLParams params;
  if (params.Count() == 0)
    for (const char* name : {"snf", "drs", "kn", "list1", "list2"}) {
      TKRVSQLParam& p = AddParam(params, name);
      p.SetAsString("9");
    }
  return params;
}

// The quiz runner's and the editor's requests, as their query components join the lines.
TEST(SqlSelect, ProgramRequestsParseToTheirStructure) {
  // Each case gives the expected select list (empty means the lone "*"), DISTINCT, the
  // written-back WHERE text ("" when there is none) and the first sort key's column ("" when there
  // is none).
  const struct {
    const char* sql;
    std::vector<std::string> columns;
    bool distinct;
    const char* where;
    const char* orderBy;
  } cases[] = {
      {"Select distinct SINIF from Velimora\r\norder by SINIF", {"SINIF"}, true, "", "SINIF"},
      {"Select distinct SINIF,DERS from Velimora\r\norder by SINIF", {"SINIF", "DERS"}, true, "", "SINIF"},
      {"Select distinct DERS from Velimora\r\nWhere Sinif=:list1\r\norder by DERS", {"DERS"}, true,
       "([Sinif] = :list1)", "DERS"},
      {"Select distinct KONU from Velimora\r\nWhere (SINIF=:list1) AND (DERS=:list2)\r\norder by KONU", {"KONU"}, true,
       "(([SINIF] = :list1) AND ([DERS] = :list2))", "KONU"},
      {"Select * from Velimora\r\nWhere (SINIF=:snf) AND (DERS=:drs) AND (KONU=:kn)", {}, false,
       "(([SINIF] = :snf) AND ([DERS] = :drs) AND ([KONU] = :kn))", ""},
      {"select distinct DERS from T Where SINIF=\"9\" order by DERS", {"DERS"}, true, "([SINIF] = '9')", "DERS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    // The parameters let :list1, :snf and the others resolve while parsing, yet the expected WHERE
    // texts still show them by name.
    auto parsed = ParseStatement(c.sql, &ProgramParams());
    const TKRVSQLUnion& query = parsed->As<TKRVSQLUnion>();
    // SelectOf throws for a set operation, so each of these requests must parse to one bare
    // SELECT.
    const TKRVSQLSelect& select = SelectOf(*parsed);
    EXPECT_EQ(select.Distinct(), c.distinct);
    // -1 is what a SELECT without TOP reports, as TopCountAndStart also checks.
    EXPECT_EQ(select.TopCount(), -1);
    // SelectAll is true only for the "*" case, whose expected columns list is empty.
    EXPECT_EQ(select.SelectAll(), c.columns.empty());
    if (!c.columns.empty()) {
      ASSERT_EQ(select.SelectList().size(), c.columns.size());
      for (size_t i = 0; i < c.columns.size(); ++i) {
        const TKRVSelectListItem& item = select.SelectList()[i];
        // Plain column references are identified by name alone and carry no expression tree.
        EXPECT_EQ(item.FieldName, c.columns[i]);
        EXPECT_FALSE(item.IsExpression);
        EXPECT_EQ(item.Expression, nullptr);
      }
    }
    ASSERT_EQ(select.FromList().size(), 1u);
    const TKRVTableReference& table = *select.FromList()[0];
    EXPECT_EQ(table.Kind, trkTable);
    // The last case reads from T rather than Velimora, so both names are accepted.
    EXPECT_TRUE(table.TableName == "Velimora" || table.TableName == "T");
    // Where() is null without a WHERE clause and maps to "". In the last case the double-quoted
    // "9" writes back as '9', so it was read as a string literal.
    EXPECT_EQ(select.Where() ? select.Where()->Text() : "", c.where);
    // A single SELECT keeps its ORDER BY: it sorts inside the SELECT's own operators.
    const std::string order = select.SortKeys().empty() ? "" : select.SortKeys()[0].ColumnName;
    EXPECT_EQ(order, c.orderBy);
    // The expression-level keys stay empty, because TKRVSQLUnion::Parse moves a last SELECT's
    // ORDER BY up only for a set operation.
    EXPECT_TRUE(query.SortKeys().empty());
    EXPECT_EQ(select.GroupBy().size(), 0u);
    EXPECT_EQ(select.Having(), nullptr);
  }
}

TEST(SqlSelect, SelectListItems) {
  // The ten items cover plain, repeated, qualified, star, computed and aliased forms, and each row
  // of expected matches one item in order.
  auto parsed = ParseStatement("SELECT A, a, t.A, x.*, *, B + 1 Total, C AS [Two Words], D 'quoted', A AS A_1, A FROM t");
  const auto& list = SelectOf(*parsed).SelectList();
  const struct {
    const char* table;
    const char* field;
    bool all;
    bool expression;
    bool duplicate;
    const char* alias;
  } expected[] = {
      {"", "A", false, false, false, ""},
      // A plain column repeated (any letter case) stays computed and gets the first free alias.
      {"", "a", false, true, true, "a_1"},
      // Another table's column of the same name is not a repeat.
      {"t", "A", false, false, false, ""},
      {"x", "", true, false, false, ""},
      {"", "", true, false, false, ""},
      {"", "", false, true, false, "Total"},
      {"", "C", false, false, false, "Two Words"},
      {"", "D", false, false, false, "quoted"},
      {"", "A", false, true, true, "A_1"},
      // A_1 is taken by an alias now: the next repeat gets A_2.
      {"", "A", false, true, true, "A_2"},
  };
  // A count mismatch stops the test before the loop indexes past either array.
  ASSERT_EQ(list.size(), std::size(expected));
  for (size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list[i].TableName, expected[i].table);
    EXPECT_EQ(list[i].FieldName, expected[i].field);
    EXPECT_EQ(list[i].AllFields, expected[i].all);
    EXPECT_EQ(list[i].IsExpression, expected[i].expression);
    // Expression is set exactly when IsExpression is, so the repeated plain columns carry an
    // expression tree too.
    EXPECT_EQ(list[i].Expression != nullptr, expected[i].expression);
    EXPECT_EQ(list[i].Duplicate, expected[i].duplicate);
    EXPECT_EQ(list[i].Pseudonym, expected[i].alias);
  }
  // SelectAll stays false when "*" appears together with other items.
  EXPECT_FALSE(SelectOf(*parsed).SelectAll());
  // Item 5, B + 1 Total, writes back with brackets and parentheses.
  EXPECT_EQ(list[5].Expression->Text(), "([B] + 1)");
}

TEST(SqlSelect, TopCountAndStart) {
  // These are the integer parameters n = 5 and neg = -3, plus a string parameter s = "7" that TOP
  // still accepts as a number (the third case expects start 7).
  TKRVSQLParams params;
  for (const auto& [name, value] : {std::pair{"n", 5}, std::pair{"neg", -3}}) {
    TKRVSQLParam& p = AddParam(params, name);
    p.SetAsInteger(value);
  }
  TKRVSQLParam& text = AddParam(params, "s");
  text.SetAsString("7");
  // Each case gives the TOP count and start, where -1 in either field means it was not given.
  const struct {
    const char* sql;
    int64_t count;
    int64_t start;
  } cases[] = {
      {"SELECT TOP 2, 3 * FROM T", 2, 3},
      {"SELECT TOP 2 a, b FROM T", 2, -1},
      {"SELECT DISTINCT TOP :n, :s a FROM T", 5, 7},
      // A negative count returns no rows; a negative start starts at the first row.
      {"SELECT TOP :neg, :neg a FROM T", 0, -1},
      {"SELECT a FROM T", -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    auto parsed = ParseStatement(c.sql, &params);
    EXPECT_EQ(SelectOf(*parsed).TopCount(), c.count);
    EXPECT_EQ(SelectOf(*parsed).TopStart(), c.start);
  }
}

TEST(SqlSelect, IntoClauseBecomesTheCommands) {
  const struct {
    const char* sql;
    const char* database;
    const char* table;
    bool memory;
    bool immediate;
  } cases[] = {
      {"SELECT a INTO r FROM t", "", "r", false, false},
      {"SELECT a INTO MEMORY r FROM t", "", "r", true, false},
      {"SELECT a INTO MEMORY IMMEDIATE other.r FROM t", "other", "r", true, true},
      {"(SELECT a INTO 'quoted name' FROM t)", "", "quoted name", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    auto parsed = ParseStatement(c.sql);
    // The union command and its single SELECT must report the same INTO fields, because Parse
    // copies them up from a lone SELECT. This also holds for the parenthesised case, since
    // ParsePrimary returns the inner node itself.
    for (const TKRVSQLCursorCommand* command :
         {static_cast<const TKRVSQLCursorCommand*>(&parsed->As<TKRVSQLUnion>()),
          static_cast<const TKRVSQLCursorCommand*>(&SelectOf(*parsed))}) {
      EXPECT_EQ(command->IntoDatabaseName(), c.database);
      EXPECT_EQ(command->IntoTableName(), c.table);
      EXPECT_EQ(command->IntoMemory(), c.memory);
      EXPECT_EQ(command->IntoImmediate(), c.immediate);
    }
  }
}

TEST(SqlSelect, TableReferences) {
  TKRVSQLParams params;
  TKRVSQLParam& table = AddParam(params, "tab");
  TKRVSQLParam& secret = AddParam(params, "pw");
  // pw is the password that the last reference reads through PASSWORD :pw.
  secret.SetAsString("gizli");
  // A parameter in a name position names a table, never a database file: its value is one
  // name even when it looks like "file".table.
  table.SetAsString("\"other.eda\".Velimora");
  // The seven references, one per expected row, are: plain, MEMORY, database-qualified with AS,
  // quoted with a bare alias, bracketed with a literal password, a parameter, and a parameter
  // password.
  auto parsed = ParseStatement(
      "SELECT * FROM t, MEMORY m, db.t2 AS x, 'Quoted Table' q, [Br] PASSWORD 'secret', :tab, other.t3 y PASSWORD :pw",
      &params);
  const auto& from = SelectOf(*parsed).FromList();
  const struct {
    const char* database;
    const char* table;
    const char* alias;
    const char* password;
    bool memory;
  } expected[] = {
      {"", "t", "", "", false},          {"", "m", "", "", true},
      {"db", "t2", "x", "", false},      {"", "Quoted Table", "q", "", false},
      {"", "Br", "", "secret", false},   {"", "\"other.eda\".Velimora", "", "", false},
      {"other", "t3", "y", "gizli", false},
  };
  ASSERT_EQ(from.size(), std::size(expected));
  for (size_t i = 0; i < from.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(from[i]->Kind, trkTable);
    EXPECT_EQ(from[i]->DatabaseName, expected[i].database);
    // Row 5 shows the parameter's value kept whole as the table name, with the database name left
    // empty.
    EXPECT_EQ(from[i]->TableName, expected[i].table);
    EXPECT_EQ(from[i]->Alias, expected[i].alias);
    EXPECT_EQ(from[i]->Password, expected[i].password);
    EXPECT_EQ(from[i]->InMemory, expected[i].memory);
  }
}

// "type natural left right": the written structure of one join from left to right.
std::string Joins(const TKRVTableReference& reference) {
  // A table prints as name or name=alias. A derived table prints its subquery text in parentheses,
  // followed directly by the alias with no separator.
  if (reference.Kind == trkTable) return reference.TableName + (reference.Alias.empty() ? "" : "=" + reference.Alias);
  if (reference.Kind == trkDerived) return "(" + reference.SubQuery->Text() + ")" + reference.Alias;
  // The array is indexed by JoinType, and the cases below expect CROSS JOIN to map to index 0 and
  // the rest in this order.
  static const char* const kTypes[] = {"cross", "inner", "left", "right", "full"};
  // Nested joins recurse through Left and Right, so a chain of joins nests its brackets on the
  // left, as in [[a left b on ...] right c using k].
  std::string text = "[" + Joins(*reference.Left) + " " + kTypes[reference.JoinType] + (reference.Natural ? " natural" : "") +
                     " " + Joins(*reference.Right);
  if (reference.OnCondition) text += " on " + reference.OnCondition->Text();
  // Each USING column gets its own " using " prefix, so USING (k, l) prints as "using k using l".
  for (const std::string& column : reference.UsingColumns) text += " using " + column;
  return text + "]" + (reference.Alias.empty() ? "" : "=" + reference.Alias);
}

TEST(SqlSelect, JoinsAreLeftDeep) {
  const struct {
    const char* from;
    const char* structure;
  } cases[] = {
      {"a JOIN b ON a.k = b.k", "[a inner b on ([a].[k] = [b].[k])]"},
      {"a INNER JOIN b USING (k, l)", "[a inner b using k using l]"},
      {"a LEFT JOIN b ON a.k = b.k RIGHT OUTER JOIN c USING (k)",
       "[[a left b on ([a].[k] = [b].[k])] right c using k]"},
      {"a FULL OUTER JOIN b ON a.k = b.k", "[a full b on ([a].[k] = [b].[k])]"},
      {"a CROSS JOIN b", "[a cross b]"},
      {"a NATURAL JOIN b", "[a inner natural b]"},
      {"a NATURAL LEFT JOIN b", "[a left natural b]"},
      {"a x JOIN (b y JOIN c ON y.k = c.k) ON x.k = y.k", "[a=x inner [b=y inner c on ([y].[k] = [c].[k])] on ([x].[k] = [y].[k])]"},
      {"(a JOIN b ON a.k = b.k) j", "[a inner b on ([a].[k] = [b].[k])]=j"},
      {"((a)) z", "a=z"},
      {"(SELECT k FROM a) d JOIN b USING (k)", "[(SELECT [k] FROM [a])d inner b using k]"},
      {"SELECT k FROM a", "(SELECT [k] FROM [a])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    // Every case is prefixed with SELECT * FROM. The last case therefore becomes a derived table
    // with neither parentheses nor an alias, and "((a)) z" collapses to the single table a with
    // alias z.
    auto parsed = ParseStatement(std::string("SELECT * FROM ") + c.from);
    // A whole join tree is one FROM entry, however many tables it holds.
    ASSERT_EQ(SelectOf(*parsed).FromList().size(), 1u);
    EXPECT_EQ(Joins(*SelectOf(*parsed).FromList()[0]), c.structure);
  }
}

TEST(SqlSelect, ClausesAndSortKeys) {
  TKRVSQLParams params;
  TKRVSQLParam& column = AddParam(params, "col");
  // :col holds DERS, and ORDER BY :col sorts by that column name, as the first expected key shows.
  column.SetAsString("DERS");
  auto parsed = ParseStatement(
      "SELECT a, COUNT(*) AS n FROM t WHERE n > 1 AND b = 2 GROUP BY a, t.c HAVING COUNT(*) > 1 "
      "ORDER BY :col, 2 DESC, t.a ASC, [Odd Name], 'quoted' DESC",
      &params);
  const TKRVSQLSelect& select = SelectOf(*parsed);
  // GROUP BY t.c splits into TableName "t" and FieldName "c", while a has no table.
  ASSERT_EQ(select.GroupBy().size(), 2u);
  EXPECT_EQ(select.GroupBy()[0].FieldName, "a");
  EXPECT_EQ(select.GroupBy()[1].TableName, "t");
  EXPECT_EQ(select.GroupBy()[1].FieldName, "c");
  ASSERT_NE(select.Having(), nullptr);
  EXPECT_EQ(select.Having()->Text(), "(COUNT(*) > 1)");
  // The AND at the top of WHERE is one flat node with its conjuncts in written order.
  EXPECT_EQ(select.Where()->Root()->ChildCount(), 2);
  const struct {
    const char* table;
    const char* column;
    bool descending;
  } expected[] = {{"", "DERS", false}, {"", "2", true}, {"t", "a", false}, {"", "Odd Name", false}, {"", "quoted", true}};
  // The positional 2 and the quoted 'quoted' both become plain column names. Only the table
  // qualifier and the direction are split out, and ASC gives Descending false.
  ASSERT_EQ(select.SortKeys().size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(select.SortKeys()[i].TableName, expected[i].table);
    EXPECT_EQ(select.SortKeys()[i].ColumnName, expected[i].column);
    EXPECT_EQ(select.SortKeys()[i].Descending, expected[i].descending);
  }
}

// WHERE and HAVING read a computed item through its alias, unless the list is the lone "*".
TEST(SqlSelect, ConditionsReadSelectListAliases) {
  const struct {
    const char* sql;
    bool readsItem;
  } cases[] = {
      {"SELECT a + 1 AS n FROM t WHERE n = 3", true},
      {"SELECT a + 1 AS n FROM t GROUP BY a HAVING n > 3", true},
      // A plain column keeps no expression to read; a qualified name is a column.
      {"SELECT a AS n FROM t WHERE n = 3", false},
      {"SELECT a + 1 AS n FROM t WHERE t.n = 3", false},
      {"SELECT * FROM t WHERE n = 3", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    auto parsed = ParseStatement(c.sql);
    const TKRVSQLSelect& select = SelectOf(*parsed);
    // Only the HAVING case has no WHERE, so it falls back to Having().
    const TKRVExpression* condition = select.Where() ? select.Where() : select.Having();
    // Each condition is a comparison whose first child is the name on its left, n or t.n. The
    // assertion fails if that child parsed to something other than a field reference.
    const auto* reference = dynamic_cast<const TKRVExprNodeField*>(&condition->Root()->Child(0));
    ASSERT_NE(reference, nullptr);
    // Nothing is bound to rows while parsing, so only an alias makes a reference bound.
    EXPECT_EQ(reference->IsBound(), c.readsItem);
  }
}

// Every SELECT writes text that parses back to the same text.
TEST(SqlSelect, TextReadsBackTheSame) {
  const char* const cases[] = {
      "SELECT DISTINCT TOP 3, 2 a, a, b AS x, c + 1 y, t.*, * INTO MEMORY IMMEDIATE db.r FROM MEMORY t q PASSWORD 'p''w' "
      "WHERE a > 1 AND (b LIKE 'x%' OR c IS NULL) GROUP BY a, t.b HAVING COUNT(*) > 1 ORDER BY 1 DESC, t.a",
      "SELECT * FROM a NATURAL FULL JOIN b, c CROSS JOIN d LEFT JOIN (e JOIN f USING (k)) g ON g.k = c.k",
      "SELECT * FROM (SELECT a FROM t UNION ALL SELECT b FROM u ORDER BY 1) AS d WHERE d.a IN (SELECT k FROM w)",
      "SELECT [Odd]]Name], 'text' AS [Label] FROM [T Table] WHERE [Odd]]Name] <> 'x''y'",
      "SELECT a FROM t WHERE EXISTS (SELECT * FROM u WHERE u.k = t.k) ORDER BY [2], a",
  };
  for (const char* sql : cases) {
    SCOPED_TRACE(sql);
    // The original SQL need not match the written text. The second parse must write back exactly
    // what the first one wrote.
    const std::string first = ParseStatement(sql)->As<TKRVSQLUnion>().Text();
    EXPECT_EQ(ParseStatement(first)->As<TKRVSQLUnion>().Text(), first);
  }
  // This shows the written form: keywords in upper case, names bracketed, comparisons
  // parenthesised and spacing normalised.
  EXPECT_EQ(ParseStatement("select a , b as c from t where a=1 order by a")->As<TKRVSQLUnion>().Text(),
            "SELECT [a], [b] AS [c] FROM [t] WHERE ([a] = 1) ORDER BY [a]");
}

}  // namespace
}  // namespace korvel
