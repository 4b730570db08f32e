// The text of every parsed expression parses back to the same tree: checked on a corpus that
// names every node and rewrite, and on random expressions from the grammar.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/sql/subquery_test_support.h"

namespace korvel {
namespace {

using namespace korvel::testing;

// Fixture holding the parameters and the query that test expressions are parsed against. Table U
// gives sub-selects a real table to name.
struct RoundTrip {
  TKRVSQLParams params;
  FixtureQuery query;
  TestRows u{"U", {{"K", dtInteger}, {"V", dtString, 10}}};

  // One parameter of each kind the expressions use: integer, a string with an apostrophe, a
  // non-ASCII wide string, a typed NULL, a float and a LIKE pattern.
  RoundTrip() {
    Add("p", Int(7));
    Add("s", Str("it's"));
    Add("w", Wide(u"\u015Fey"));
    Add("n", Null(stString));
    Add("f", Dbl(0.25));
    Add("pre", Str("ab%"));
    query.AddTable(u);
  }
  void Add(const char* name, TKRVVariant value) {
    TKRVSQLParam& p = params.AddParam();
    p.SetName(name);
    p.Assign(value, true);
  }

  // Parses `sql` as a boolean (or a value) expression with the given options.
  TKRVExpression Parse(const std::string& sql, bool boolean, bool partial, bool caseInsensitive) {
    // The lexer resolves :name references through these parameters.
    TKRVLexer lexer(sql, &params);
    // Moves to the first command, whose tokens the parse reads and whose token count is checked
    // below.
    lexer.NextCommand();
    TKRVExpression e;
    // Both options are set on the expression before it parses, so the first and second parse see
    // the same options.
    e.SetPartialKey(partial);
    e.SetCaseInsensitive(caseInsensitive);
    if (boolean) {
      // The query is passed so that sub-selects can name table U.
      e.ParseBoolean(&query, lexer);
    } else {
      e.ParseValue(&query, lexer);
    }
    // The parse must consume every token. An expression the parser stops short of, with text left
    // over, fails here.
    EXPECT_EQ(lexer.GetCurrentTokenNo(), lexer.Command(0).TokenCount()) << sql;
    return e;
  }

  // Parses sql, writes the tree back as text, and parses that text again. The two trees must
  // describe alike, and writing the second tree must give the same text, so the written form is
  // stable after one round.
  void Check(const std::string& sql, bool boolean = true, bool partial = false, bool caseInsensitive = false) {
    const TKRVExpression first = Parse(sql, boolean, partial, caseInsensitive);
    const std::string text = first.Text();
    const TKRVExpression second = Parse(text, boolean, partial, caseInsensitive);
    EXPECT_EQ(second.Describe(), first.Describe()) << sql << "\n  wrote " << text;
    EXPECT_EQ(second.Text(), text) << sql;
  }
};

TEST(RoundTrip, Corpus) {
  RoundTrip r;
  // Cover precedence and grouping, every IS form, LIKE with escapes and doubled quotes, subquery
  // forms, quoted identifiers, typed date literals and integer limits.
  const char* const booleans[] = {
      "a = 1 AND (b = 2 AND c = 3)",
      "a = 1 OR b = 2 OR NOT c",
      "(a = 1 OR b = 2) AND (c OR d)",
      "a IS NOT TRUE AND b IS FALSE AND c IS UNKNOWN AND d IS NOT UNKNOWN",
      "x IS NULL OR y IS NOT NULL OR z = NULL OR w <> :n",
      "s LIKE 'a_c' AND s NOT LIKE '%x' AND s LIKE 'ab%' AND s NOT LIKE 'it''s%' AND s LIKE :pre",
      "s LIKE 'a!%' ESCAPE '!' OR s LIKE 'x''' ESCAPE ''''",
      "a BETWEEN 1 AND 2 AND b NOT BETWEEN 'x' AND 'y'",
      "a IN (1, 2, 3) AND b NOT IN ('x', :s, :w)",
      "a = ANY (SELECT K FROM U) AND a > ALL (SELECT K FROM U WHERE K > 1) AND a < SOME (SELECT K FROM U)",
      "EXISTS (SELECT K FROM U WHERE K = a) AND a IN (SELECT K FROM U) AND a = (SELECT K FROM U WHERE V = 'y')",
      "t.[order] = `select` AND [a]]b] = 'x' AND \"q\" = s",
      "a = TRUE AND FALSE",
      "a + 'x' = b AND a - b + c = -d AND (a || b) = c",
      "DATE '2006-03-01' < d AND TIME '10:20:30' = t AND TIMESTAMP '2006-03-01 10:20:30' <> ts",
      "a = 2147483647 AND b = 2147483646 AND c = 0.5 AND d = 1e300 AND e = 1.0 AND f = :f AND g = :p",
      "(a = 1) = TRUE",
  };
  // Each of these is parsed as a boolean expression.
  for (const char* sql : booleans) r.Check(sql);
  // Value expressions cover aggregates, both CAST spellings, both CASE forms, string, date and
  // math functions, and rounding modes.
  const char* const values[] = {
      "COUNT(*) + COUNT(DISTINCT a) + SUM(a) + AVG(DISTINCT b) + MIN(c) + MAX(d)",
      "CAST(a AS VARCHAR(10)) || CAST(b, INTEGER) || CAST(c AS FLOAT)",
      "CASE a WHEN 1 THEN 'x' WHEN 2 THEN 'y' ELSE 'z' END",
      "CASE WHEN a = 1 THEN 1 WHEN b THEN 2 END",
      "COALESCE(a, b, NULL, 1)",
      "UPPER(a) || LOWER(b) || TRIM(c) || LTRIM(d) || RTRIM(e) || LENGTH(f)",
      "POS('a', b) + POSITION('c' IN d) + LENGTH(SUBSTRING(e FROM 2 FOR 3)) + LENGTH(SUBSTRING(f, 1))",
      "SYSDATE + NOW + CURRENT_TIMESTAMP + CURRENT_DATE + CURRENT_TIME",
      "TODATE(a, 'YYYY-MM-DD') + TOSTRING(b, 'DD.MM.YYYY ''x''') + EXTRACT(MONTH FROM c)",
      "ABS(a) + ACOS(b) + ASIN(c) + ATAN(d) + CEIL(e) + COS(f) + EXP(g) + FLOOR(h) + LOG(i) + POWER(j, 2)",
      "RAND(10) + ROUND(a) + ROUND(b, 2) + ROUND(c, -1, RNDUP) + SIGN(d) + SIN(e) + SQR(f) + SQRT(g)",
      "MIMETOBIN('SGVsbG8=') || LASTAUTOINC(Velimora, Sira) || LASTAUTOINC([T] MEMORY, ID) || ROWNUM",
      "(SELECT V FROM U WHERE K = 1)",
      "-(a * b / c) - -2",
  };
  // false parses each of these as a value rather than a boolean.
  for (const char* sql : values) r.Check(sql, false);
  // Long chains of OR and of * write as chains, not as nested parentheses.
  std::string ors = "a = 0", product = "a";
  // Builds 500-term chains. The product alternates starting with a * b, then / c, because i is odd
  // on the first pass.
  for (int i = 1; i < 500; ++i) {
    ors += " OR a = " + std::to_string(i);
    product += i % 2 ? " * b" : " / c";
  }
  // A flat chain this long also exercises writing and reparsing at depth.
  r.Check(ors);
  r.Check(product, false);
  // Filter options: partial keys and case-insensitivity.
  r.Check("Konu = 'MAT*' AND Sinif = '*' AND x LIKE 'ab%'", true, true, true);
}

// Random expressions from the grammar.
class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  // At depth 0 or below only cases 0-3 can be chosen. These call only Value and Column, and Value
  // at that depth picks only leaves, so the recursion ends.
  std::string Boolean(int depth) {
    switch (Pick(depth <= 0 ? 4 : 10)) {
      case 0: return Value(depth - 1) + " " + Pick({"=", "<>", ">", "<", ">=", "<="}) + " " + Value(depth - 1);
      case 1: return Value(depth - 1) + Pick({" LIKE ", " NOT LIKE "}) + Pick({"'a%'", "'%b_'", "'%'", ":pre", "'x!%' ESCAPE '!'"});
      case 2: return Value(depth - 1) + Pick({" IS NULL", " IS NOT NULL"});
      case 3: return Column() + Pick({" = NULL", " <> :n", " = :s"});
      case 4: return Boolean(depth - 1) + Pick({" AND ", " OR "}) + Boolean(depth - 1);
      case 5: return "NOT (" + Boolean(depth - 1) + ")";
      case 6: return Value(depth - 1) + Pick({" BETWEEN ", " NOT BETWEEN "}) + Value(depth - 1) + " AND " + Value(depth - 1);
      case 7: return Value(depth - 1) + Pick({" IN (", " NOT IN ("}) + Value(depth - 1) + ", " + Value(depth - 1) + ")";
      // The empty option leaves a plain parenthesised condition with no IS test.
      case 8: return "(" + Boolean(depth - 1) + ")" + Pick({" IS TRUE", " IS NOT FALSE", " IS FALSE", " IS UNKNOWN", ""});
      // Reached for cases 9 and above, so each subquery form comes out of one choice.
      default: return Pick({"EXISTS (SELECT K FROM U WHERE K > ", "A = ANY (SELECT K FROM U WHERE K <> "}) + Value(depth - 1) + ")";
    }
  }

  // Twelve cases at positive depth; the default branch is case 11. At depth 0 or below only the
  // three leaf kinds are chosen.
  std::string Value(int depth) {
    switch (Pick(depth <= 0 ? 3 : 12)) {
      case 0: return Column();
      case 1: return Literal();
      case 2: return Pick({":p", ":s", ":w", ":n", ":f"});
      case 3: {
        // A concatenation ends before a "-" ("a - b || c" leaves "- b || c"), so those two
        // are kept apart by parentheses.
        const std::string op = Pick({"+", "-", "*", "/", "||"});
        const std::string chain = Value(depth - 1) + " " + op + " " + Value(depth - 1);
        return op == "-" || op == "||" ? "(" + chain + ")" : chain;
      }
      // The empty option gives plain parentheses with no sign.
      case 4: return Pick({"-", "+", ""}) + "(" + Value(depth - 1) + ")";
      case 5: return Pick({"UPPER(", "LOWER(", "TRIM(", "LENGTH(", "ABS(", "ROUND(", "SQRT(", "CEIL("}) + Value(depth - 1) + ")";
      case 6: return "SUBSTRING(" + Value(depth - 1) + Pick({" FROM 2)", " FROM 1 FOR 3)", ", 2, 1)"});
      case 7: return "CASE " + Value(depth - 1) + " WHEN " + Value(depth - 1) + " THEN " + Value(depth - 1) + " ELSE " +
                     Value(depth - 1) + " END";
      case 8: return "CASE WHEN " + Boolean(depth - 1) + " THEN " + Value(depth - 1) + " END";
      case 9: return "COALESCE(" + Value(depth - 1) + ", " + Value(depth - 1) + ")";
      // Covers both the AS form and the comma form of CAST.
      case 10: return "CAST(" + Value(depth - 1) + Pick({" AS INTEGER)", " AS VARCHAR(5))", ", DATE)"});
      default: {
        const std::string v = Value(depth - 1);
        switch (Pick(3)) {
          case 0: return "TOSTRING(" + v + ", 'YYYY')";
          case 1: return "EXTRACT(YEAR FROM " + v + ")";
          default: return "ROUND(" + v + ", 2, HALFUP)";
        }
      }
    }
  }

 private:
  // Names that need quoting, mixed case and a qualified column, so that identifier writing is
  // checked.
  std::string Column() { return Pick({"A", "b", "t.C", "[order]", "`from`", "S"}); }
  std::string Literal() {
    // Includes a value beyond 32 bits, an exponent, a doubled quote, an empty string and a
    // double-quoted text.
    return Pick({"0", "7", "2147483647", "9999999999", "0.5", "1e10", "'x'", "'it''s'", "\"q\"", "NULL", "TRUE",
                 "DATE '2006-03-01'", "''"});
  }
  // Uses the modulo of the generator's output; n must be positive. A fixed seed makes every
  // expression reproducible.
  int Pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  std::string Pick(std::initializer_list<const char*> options) {
    return *(options.begin() + Pick(static_cast<int>(options.size())));
  }

  // Seeded once per Generator, so each seed yields the same sequence of choices.
  std::mt19937 rng_;
};

TEST(RoundTrip, RandomExpressions) {
  RoundTrip r;
  // A thousand fixed seeds, each giving one boolean and one value expression.
  for (uint32_t seed = 1; seed <= 1000; ++seed) {
    Generator g(seed);
    const std::string sql = g.Boolean(4);
    r.Check(sql);
    // The same boolean is checked again with partial keys and case-insensitivity switched on.
    r.Check(sql, true, true, true);
    // The value is drawn after the boolean, so it continues the same seed's stream.
    r.Check(g.Value(4), false);
  }
}

}  // namespace
}  // namespace korvel
