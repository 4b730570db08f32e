// The parser: every error with its code, text and place, the trees it builds and its rewrites.
#include <gtest/gtest.h>

#include <string>

#include "engine/sql/expression_test_support.h"

namespace korvel {
namespace {

using namespace korvel::testing;

// One expected failure: the SQL text given to the parser and the whole message it must raise, with
// the code and the place included, compared as a single string.
struct ErrorCase {
  const char* sql;
  const char* message;
};

TEST(ExpressionParser, ErrorsCarryCodeTextAndPlace) {
  // The codes follow the rule that raised them, not the message text. The same "Boolean expression
  // expected" is 30066 at the start, 30069 after AND and 30070 after OR, and "Token '(' expected"
  // has a different code for IN, EXISTS, ANY and COUNT. The place is that of the offending token.
  // At the end of the text, as in "a AND", the empty token found sits one column past the last
  // character. Both CAST type errors carry no place at all.
  const ErrorCase cases[] = {
      {"a AND", "Boolean expression expected, but '' found at line 1, column 6 - Native error: 30069"},
      {"a OR ,", "Boolean expression expected, but ',' found at line 1, column 6 - Native error: 30070"},
      {", a", "Boolean expression expected, but ',' found at line 1, column 1 - Native error: 30066"},
      {"NOT", "Boolean expression expected, but 'NOT' found at line 1, column 1 - Native error: 30066"},
      {"a IS 5", "Token 'TRUE, FALSE or UNKNOWN' expected, but '5' found at line 1, column 6 - Native error: 30067"},
      {"a LIKE 'x' ESCAPE 'ab'",
       "Invalid escape character length (should be a single character) at line 1, column 19 - Native error: 20294"},
      {"a LIKE 'x' ESCAPE 5", "Token 'string' expected, but '5' found at line 1, column 19 - Native error: 20261"},
      {"a LIKE", "Argument expected for function 'LIKE' at line 1, column 7 - Native error: 20262"},
      {"a BETWEEN 1 2", "Token 'AND' expected, but '2' found at line 1, column 13 - Native error: 20275"},
      {"a IN 1", "Token '(' expected, but '1' found at line 1, column 6 - Native error: 20264"},
      {"a IN (1 2)", "Token ', or )' expected, but '2' found at line 1, column 9 - Native error: 20266"},
      {"a IN ()", "Argument expected for function 'IN' at line 1, column 7 - Native error: 20268"},
      {"EXISTS 1", "Token '(' expected, but '1' found at line 1, column 8 - Native error: 20263"},
      {"EXISTS (SELECT 1)", "Sub-query is not allowed here at line 1, column 9 - Native error: 40602"},
      {"a = ANY 1", "Token '(' expected, but '1' found at line 1, column 9 - Native error: 20277"},
      {"a = ANY (1)", "Token 'SELECT' expected, but '1' found at line 1, column 10 - Native error: 30501"},
      {"DATE 5 = a", "Date string expected \"YYYY-MM-DD\", but found \"5\" at line 1, column 6 - Native error: 20283"},
      {"DATE '2006-3-1' = a",
       "Token 'YYYY-MM-DD' expected, but '2006-3-1' found at line 1, column 6 - Native error: 20284"},
      {"TIME 'x' = a", "Token 'HH:MM:SS' expected, but 'x' found at line 1, column 6 - Native error: 20286"},
      {"TIMESTAMP 1 = a",
       "Time string expected \"HH:MM:SS\", but found \"1\" at line 1, column 11 - Native error: 20287"},
      {"TIMESTAMP '2006-01-01' = a",
       "Token 'YYYY-MM-DD HH:MM:SS' expected, but '2006-01-01' found at line 1, column 11 - Native error: 20288"},
      {"1.2.3 = a", "Invalid numeric symbol '1.2.3' at line 1, column 1 - Native error: 30062"},
      {"a = 99999999999999999999", "Invalid numeric symbol '99999999999999999999' at line 1, column 5 - Native error: 30062"},
      {"a = 2E", "Invalid numeric symbol '2E' at line 1, column 5 - Native error: 30062"},
      {"COUNT x", "Token '(' expected, but 'x' found at line 1, column 7 - Native error: 30073"},
      {"SUM() = 1", "Argument expected for function 'SUM' at line 1, column 5 - Native error: 30079"},
      {"COUNT(a b)", "Token ')' expected, but 'b' found at line 1, column 9 - Native error: 30074"},
      {"CAST(a AS FOO) = 1", "Unsupported data type 'FOO' - Native error: 30466"},
      {"CAST(a AS MEMO) = 1", "Cannot convert an expression to specified type: 'MEMO' - Native error: 30077"},
      {"CAST(a INTEGER) = 1", "Token 'AS' expected, but 'INTEGER' found at line 1, column 8 - Native error: 30076"},
      {"CAST(a AS VARCHAR(x)) = 1", "Token 'size' expected, but 'x' found at line 1, column 19 - Native error: 30082"},
      {"UPPER() = 'A'",
       "String argument expected for function 'UPPER', but ')' found at line 1, column 7 - Native error: 30092"},
      {"POS('a' 'b') = 1", "Token ',' expected, but 'b' found at line 1, column 9 - Native error: 30090"},
      {"POSITION('a', 'b') = 1", "Token 'IN' expected, but ',' found at line 1, column 13 - Native error: 30090"},
      {"SUBSTRING('a' 1) = 'a'", "Token 'FROM' expected, but '1' found at line 1, column 15 - Native error: 30095"},
      {"TODATE('1', x) = a",
       "Const DateFormat string expected, but 'x' found at line 1, column 13 - Native error: 30109"},
      {"TOSTRING(a, 1) = 'x'",
       "Const DateFormat string expected, but '1' found at line 1, column 13 - Native error: 30096"},
      {"EXTRACT(WEEK FROM a) = 1",
       "Token 'YEAR or MONTH or DAY or HOUR or MINUTE or SECOND' expected, but 'WEEK' found at line 1, column 9 - "
       "Native error: 20278"},
      {"EXTRACT(DATE FROM a) = 1",
       "Token 'YEAR or MONTH or DAY or HOUR or MINUTE or SECOND' expected, but 'DATE' found at line 1, column 9 - "
       "Native error: 20279"},
      {"EXTRACT(YEAR a) = 1", "Token 'FROM' expected, but 'a' found at line 1, column 14 - Native error: 20282"},
      {"POWER(2) = 1", "comma (\",\") expected but not found at line 1, column 8 - Native error: 20267"},
      {"ROUND(1, 2, UP) = 1",
       "Token 'HALFEVEN, HALFPOS, HALFNEG, HALFDOWN, HALFUP, RNDNEG, RNDPOS, RNDDOWN or RNDUP' expected, but 'UP' "
       "found at line 1, column 13 - Native error: 30481"},
      {"COALESCE() = 1", "COALESCE arguments are missed at line 1, column 10 - Native error: 20276"},
      {"MIMETOBIN(a) = 'x'",
       "String argument expected for function 'MimeToBin()', but 'a' found at line 1, column 11 - Native error: 30480"},
      {"CASE WHEN a THEN 1", "Token 'END' expected, but '' found at line 1, column 19 - Native error: 30473"},
      {"CASE a THEN 1 END", "Token 'WHEN' expected, but 'THEN' found at line 1, column 8 - Native error: 30468"},
      {"CASE WHEN THEN 1 END",
       "Search Condition for CASE function expected, but 'THEN' found at line 1, column 11 - Native error: 30474"},
      {"CASE a WHEN 1 THEN 2 ELSE END",
       "'Else Result Expression' for CASE function expected, but 'END' found at line 1, column 27 - Native error: "
       "30471"},
      {"CASE END", "Input expression for CASE function expected, but 'END' found at line 1, column 6 - Native error: 30467"},
      {"LASTAUTOINC(t f) = 1", "Token ',' expected, but 'f' found at line 1, column 15 - Native error: 30334"},
  };
  // ErrorOf runs the construction and returns the message it caught, or "no error" when nothing is
  // raised, which the nesting test relies on. Streaming the SQL names the failing case in the
  // report.
  for (const auto& c : cases) EXPECT_EQ(ErrorOf([&] { Parsed p(c.sql); }), c.message) << c.sql;
}

// Each entry point raises its own code when the lexer already stands at the end of the statement:
// 30118 for a boolean, 30136 for a value and 30497 for a sub-query.
TEST(ExpressionParser, EndOfStatementAndNothingToParse) {
  // The place at the end of a statement is where its last token ends.
  TKRVLexer lexer("a = 1", nullptr);
  lexer.NextCommand();
  // At index 3 the lexer stands at the end of "a = 1", as the messages confirm. Column 6 is the
  // column just after the "1" at column 5.
  lexer.SetCurrentTokenIndex(3);
  TKRVExpression boolean;
  EXPECT_EQ(ErrorOf([&] { boolean.ParseBoolean(nullptr, lexer); }),
            "Unexpected end of SQL command found at line 1, column 6 - Native error: 30118");
  // The lexer is reused unchanged. The same column 6 in each message shows that a failed call
  // leaves it at the end of the statement.
  TKRVExpression value;
  EXPECT_EQ(ErrorOf([&] { value.ParseValue(nullptr, lexer); }),
            "Unexpected end of SQL command found at line 1, column 6 - Native error: 30136");
  EXPECT_EQ(ErrorOf([&] { value.ParseSubquery(nullptr, lexer); }),
            "Unexpected end of SQL command found at line 1, column 6 - Native error: 30497");
  // In the five-argument form, a stray symbol and a reserved word that cannot start an expression
  // get different codes, 30060 and 30160, both placed at column 1.
  EXPECT_EQ(ErrorOf([] { Parsed p(") ", nullptr, nullptr, nullptr, false); }),
            "Unexpected symbol ')' found at line 1, column 1 - Native error: 30060");
  EXPECT_EQ(ErrorOf([] { Parsed p("AND", nullptr, nullptr, nullptr, false); }),
            "Expression expected, but 'AND' found at line 1, column 1 - Native error: 30160");
}

TEST(ExpressionParser, NestingIsBounded) {
  // 300 opening parentheses go well past kMaxParseNesting (200), so 40600 is raised. Only the
  // start of the message is checked, because the expected column is left open.
  const std::string deep = std::string(300, '(') + "a" + std::string(300, ')') + " = 1";
  const std::string message = ErrorOf([&] { Parsed p(deep); });
  // rfind with position 0 tests for a prefix: it returns 0 only when the message begins with the
  // given text.
  EXPECT_EQ(message.rfind("Expression is nested too deeply (more than 200 levels) at line 1, column ", 0), 0u)
      << message;
  // Long flat chains are no nesting; a chain of OR nests one level per OR.
  std::string wide = "a = 0";
  // The 999 further ANDs make one AND node with 1000 factors, so the chain adds no nesting and
  // parses without error.
  for (int i = 1; i < 1000; ++i) wide += " AND a = " + std::to_string(i);
  EXPECT_EQ(ErrorOf([&] { Parsed p(wide); }), "no error");
  std::string ors = "a = 0";
  // The 2999 ORs make a left-nested chain, one level per OR. It fails with 40601 at 2048 levels, a
  // bound and a code distinct from the 200-level 40600, and that message carries no place.
  for (int i = 1; i < 3000; ++i) ors += " OR a = " + std::to_string(i);
  EXPECT_EQ(ErrorOf([&] { Parsed p(ors); }),
            "Expression is nested too deeply (more than 2048 levels) - Native error: 40601");
}

// One expected tree: the SQL text and the string Describe gives for the parsed node. Each node is
// written as its kind, its bracketed details and its children in parentheses.
struct TreeCase {
  const char* sql;
  const char* tree;
};

TEST(ExpressionParser, TreesAndRewrites) {
  // A parenthesised AND inside an AND joins the outer node, and IS NOT FALSE cancels out to the
  // bare column. a = NULL stays a comparison because its NULL is neither a text nor a date-time
  // constant, so the IS NULL rewrite does not apply. a + b stays arithmetic because a column is
  // not a text operand; only text constants, parameters and text functions turn "+" into a
  // concatenation.
  const TreeCase cases[] = {
      // Nested ANDs at the top become one AND; OR is binary and left-nested.
      {"a = 1 AND (b = 2 AND c = 3)",
       "Boolean[8](Comparison[1](Field[0 A],Const[0 type=7 bytes=01000000]),Comparison[1](Field[0 B],Const[0 type=7 "
       "bytes=02000000]),Comparison[1](Field[0 C],Const[0 type=7 bytes=03000000]))"},
      {"a OR b OR c", "Boolean[9](Boolean[9](Field[0 A],Field[0 B]),Field[0 C])"},
      // Subtractions are negated operands of one addition.
      {"a - b + c = 0",
       "Comparison[1](Arithmetic[21](Field[0 A],Arithmetic[22](Field[0 B]),Field[0 C]),Const[0 type=7 bytes=00000000])"},
      // IS TRUE keeps, IS FALSE negates, IS UNKNOWN tests for NULL.
      {"a IS NOT FALSE", "Field[0 A]"},
      {"a IS FALSE", "Boolean[7](Field[0 A])"},
      {"a IS UNKNOWN", "Boolean[17](Field[0 A])"},
      // A prefix LIKE is a comparison of the prefix.
      {"s LIKE 'ab%'", "Comparison[1 partial like](Field[0 S],Const[0 type=3 bytes=616200])"},
      {"s NOT LIKE 'ab%'", "Comparison[2 partial like](Field[0 S],Const[0 type=3 bytes=616200])"},
      // ...but not with another wildcard, an ESCAPE or a single character.
      {"s LIKE 'a_%'", "Boolean[15](Field[0 S],Const[0 type=3 bytes=615f2500])"},
      {"s LIKE 'a%' ESCAPE '!'", "Boolean[15 escape=!](Field[0 S],Const[0 type=3 bytes=612500])"},
      {"s LIKE '%'", "Boolean[15](Field[0 S],Const[0 type=3 bytes=2500])"},
      // Qualified, bracketed and back-quoted names are columns; quoted strings never are.
      {"t.[order] = `select`", "Comparison[1](Field[0 T.ORDER],Field[0 SELECT])"},
      {"\"x\" = 'x'", "Comparison[1](Const[0 type=3 bytes=7800],Const[0 type=3 bytes=7800])"},
      // A text operand makes "+" a concatenation.
      {"a + 'x' = b", "Comparison[1](StringFunction[25](Field[0 A],Const[0 type=3 bytes=7800]),Field[0 B])"},
      {"a + b = c", "Comparison[1](Arithmetic[21](Field[0 A],Field[0 B]),Field[0 C])"},
      // An integer literal is 32-bit below 2147483647 in magnitude.
      {"a = 2147483646", "Comparison[1](Field[0 A],Const[0 type=7 bytes=feffff7f])"},
      {"a = 2147483647", "Comparison[1](Field[0 A],Const[0 type=8 bytes=ffffff7f00000000])"},
      {"a = NULL", "Comparison[1](Field[0 A],Const[0 type=0 null])"},
      {"ROUND(a, 2, HALFUP) = 1",
       "Comparison[1](Arithmetic[61 HALFUP](Field[0 A],Const[0 type=7 bytes=02000000]),Const[0 type=7 bytes=01000000])"},
  };
  // Boundary cases: 2147483647 itself falls on the 64-bit side, since only magnitudes strictly
  // below it are 32-bit. 'a_%' stays a LIKE because '_' is a second wildcard, and '%' alone is too
  // short for the prefix rewrite.
  for (const auto& c : cases) {
    Parsed p(c.sql);
    // The whole tree is compared as one string, so any change to node order, operators or constant
    // encoding shows up here.
    EXPECT_EQ(p->Describe(), c.tree) << c.sql;
  }
}

// Partial keys apply only when ParseFilter is given true as its third argument. The same filter
// text then becomes a prefix comparison on "MAT" instead of an exact comparison against the
// literal "MAT*".
TEST(ExpressionParser, PartialKeysInFilters) {
  TestRows rows("VELIMORA", {{"KONU", dtString, 50}});
  // The two rows let the modes be told apart: both begin with "MAT", but only the second equals
  // "MAT*".
  rows.Add({Str("MATEMAT\xDDK")});
  rows.Add({Str("MAT*")});
  TKRVExpression prefix;
  // The name Konu, in a different case, still finds column KONU. The constant loses its trailing
  // "*", and the node is marked partial.
  prefix.ParseFilter(rows, "Konu='MAT*'", true, false);
  EXPECT_EQ(prefix.Describe(), "Comparison[1 partial](Field[0 KONU],Const[0 type=3 bytes=4d415400])");
  TKRVExpression exact;
  // With false the "*" is kept as an ordinary character of the constant.
  exact.ParseFilter(rows, "Konu='MAT*'", false, false);
  std::string a, b;
  for (size_t i = 0; i < rows.Count(); ++i) {
    // Each row is selected with MoveTo before both filters are asked, because IsTrue is asked with
    // no row argument.
    rows.MoveTo(i);
    a += prefix.IsTrue() ? 'T' : 'F';
    b += exact.IsTrue() ? 'T' : 'F';
  }
  // The prefix filter accepts both rows, and the exact one accepts only the row that holds "MAT*"
  // itself.
  EXPECT_EQ(a, "TT");
  EXPECT_EQ(b, "FT");
}

}  // namespace
}  // namespace korvel
