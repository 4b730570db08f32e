// Evaluation of expressions over NULL and non-NULL operands: three-valued logic, the
// comparison rules, LIKE, IN, BETWEEN, arithmetic and concatenation.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/sql/expr_node_comparison.h"
#include "engine/sql/expression_test_support.h"

namespace korvel {
namespace {

using namespace korvel::testing;

// Four rows: A and B integers, S text, L a boolean, each NULL somewhere.
TestRows Fixture() {
  TestRows rows("T", {{"A", dtInteger}, {"B", dtInteger}, {"S", dtString, 20}, {"L", dtLogical}});
  rows.Add({Int(1), Int(1), Str("abc"), Bool(true)});
  rows.Add({Null(), Null(), Null(), Null()});
  rows.Add({Int(2), Null(), Str("ABC"), Bool(false)});
  rows.Add({Null(), Int(5), Str("abd"), Null()});
  return rows;
}

struct TruthCase {
  const char* sql;
  const char* rows;  // T, F or N for each row
};

TEST(ExpressionEval, ThreeValuedLogicAndNullRules) {
  TestRows rows = Fixture();
  const TruthCase cases[] = {
      // A column against a constant: NULL is the smallest value and equals NULL.
      {"A = 1", "TFFF"},
      {"A = NULL", "FTFT"},
      {"A <> NULL", "TFTF"},
      {"NOT (A > 1)", "TTFT"},
      {"A < 2", "TTFT"},
      {"1 = A", "TFFF"},
      // Any other comparison is false when a side is NULL, "<>" included.
      {"A = B", "TFFF"},
      {"A <> B", "FFFF"},
      {"A + 0 = 1", "TFFF"},
      // AND, OR and NOT over NULL.
      {"L", "TNFN"},
      {"NOT L", "FNTN"},
      {"L AND FALSE", "FFFF"},
      {"L AND TRUE", "TNFN"},
      {"L OR TRUE", "TTTT"},
      {"L OR FALSE", "TNFN"},
      {"L AND A = 1", "TFFF"},
      {"L OR A = 2", "TNTN"},
      {"L IS TRUE", "TNFN"},
      {"L IS NOT TRUE", "FNTN"},
      {"L IS FALSE", "FNTN"},
      {"L IS NOT FALSE", "TNFN"},
      {"L IS UNKNOWN", "FTFT"},
      {"L IS NOT UNKNOWN", "TFTF"},
      {"A IS NULL", "FTFT"},
      {"NOT A IS NOT NULL", "FTFT"},
      // IN lists ignore case; NULL stays NULL.
      {"S IN ('abc')", "TNTF"},
      {"S NOT IN ('abc', 'x')", "FNFT"},
      {"A IN (2, 5, NULL)", "FNTN"},
      // Comparisons count case.
      {"S = 'abc'", "TFFF"},
      {"S = \"abc\"", "TFFF"},
      {"S > 'abc'", "FFTT"},
      // BETWEEN ignores case; NULL when any is NULL.
      {"S BETWEEN 'ABB' AND 'abc'", "TNTF"},
      {"A NOT BETWEEN 1 AND 1", "FNTN"},
      {"A BETWEEN NULL AND 3", "NNNN"},
      // LIKE: % and _, case counts; a NULL value or pattern gives NULL.
      {"S LIKE 'a_c'", "TNFF"},
      {"S LIKE '%b%'", "TNFT"},
      {"S LIKE '%'", "TNTT"},
      {"S LIKE 'A%'", "FNTF"},
      {"S NOT LIKE 'ab%'", "FNTF"},
      {"S LIKE 'a_%'", "TNFT"},
      {"S LIKE NULL", "NNNN"},
      {"S LIKE 'abc_'", "FNFF"},
  };
  for (const auto& c : cases) EXPECT_EQ(TruthsOver(c.sql, rows), c.rows) << c.sql;
}

TEST(ExpressionEval, WhereTreatsNullAsFalse) {
  TestRows rows = Fixture();
  Parsed p("L AND S LIKE 'a%'", &rows);
  std::string selected;
  for (size_t i = 0; i < rows.Count(); ++i) {
    rows.MoveTo(i);
    selected += p->IsTrue() ? 'T' : 'F';
    // GetValue without keepNull turns NULL into false; with it, NULL stays.
    EXPECT_FALSE(p->GetValue(false).IsNull());
  }
  EXPECT_EQ(selected, "TFFF");
  rows.MoveTo(1);
  EXPECT_TRUE(p->GetValue(true).IsNull());
  TKRVExpression empty;
  EXPECT_EQ(ErrorOf([&] { empty.IsTrue(); }), "Value is Null - Native error: 30110");
}

TEST(ExpressionEval, LikeEscapeAndTypes) {
  EXPECT_EQ(BooleanOf("'a%b' LIKE 'a\\%b' ESCAPE '\\'"), "21:True");
  EXPECT_EQ(BooleanOf("'axb' LIKE 'a\\%b' ESCAPE '\\'"), "21:False");
  EXPECT_EQ(BooleanOf("'a_b' LIKE 'a!_b' ESCAPE '!'"), "21:True");
  EXPECT_EQ(BooleanOf("'abc' LIKE 'a_c'"), "21:True");
  EXPECT_EQ(BooleanOf("'abc' LIKE 'A%'"), "21:False");
  // The Turkish letters are single characters.
  EXPECT_EQ(BooleanOf("'\xFE" "ey' LIKE '_ey'"), "21:True");
  EXPECT_EQ(ErrorOf([] { BooleanOf("1 LIKE '1%'"); }), "Not string argument in function 'LIKE' - Native error: 30120");
  EXPECT_EQ(ErrorOf([] { BooleanOf("1 LIKE '1_'"); }), "Not string argument in function 'LIKE' - Native error: 30120");
}

TEST(ExpressionEval, LikeOverWideTextAndCaseInsensitiveFilters) {
  TestRows rows("T", {{"W", dtWideString, 20}, {"S", dtString, 20}});
  rows.Add({Wide(u"\u015Fey \u0130zmir"), Str("\xFE" "ey \xDDzmir")});  // "şey İzmir"
  rows.Add({Wide(u"\u0130stanbul"), Str("\xDDstanbul")});                // "İstanbul"
  EXPECT_EQ(TruthsOver("W LIKE '%zmir'", rows), "TF");
  EXPECT_EQ(TruthsOver("W LIKE '_stanbul'", rows), "FT");
  TKRVExpression filter;
  filter.ParseFilter(rows, "S LIKE '%iZM%' OR S LIKE 'istan%'", false, true);
  std::string matched;
  for (size_t i = 0; i < rows.Count(); ++i) {
    rows.MoveTo(i);
    matched += filter.IsTrue() ? 'T' : 'F';
  }
  // Without regard to case, Turkish "i" is the capital "İ": both rows match.
  EXPECT_EQ(matched, "TT");
}

// A prefix comparison never reads past the end of a value shorter than the prefix, and
// such a value is not equal: with bytes that continue the prefix right after the value, a
// reading of the prefix's length would find "abcdefghij".
TEST(ExpressionEval, PrefixComparisonStopsAtTheValue) {
  struct ShortSlot : TKRVExprRowSource {
    ShortSlot() {
      TKRVFieldDef& f = defs.AddCreated();
      f.SetName("C");
      f.SetDataType(dtString, 3);
      defs.ComputeOffsets();
      std::memcpy(memory, "abcdefghij", 10);
    }
    const TKRVFieldDefs& ColumnDefs() const override { return defs; }
    bool ColumnHasQualifier(int, std::string_view) const override { return false; }
    TKRVValueRef ColumnValue(int) override { return TKRVValueRef{memory, 2, stString, false}; }
    TKRVFieldDefs defs;
    char memory[16] = {};
  } slot;
  EXPECT_EQ(TruthOnce("C LIKE 'abcdefghij%'", slot), "F");
  EXPECT_EQ(TruthOnce("C NOT LIKE 'abcdefghij%'", slot), "T");
  EXPECT_EQ(TruthOnce("C LIKE 'ab%'", slot), "T");
  TKRVExpression filter;
  filter.ParseFilter(slot, "C = 'abcdefghij*'", true, false);
  EXPECT_FALSE(filter.IsTrue());
}

struct ValueCase {
  const char* sql;
  const char* value;  // storage type ":" text (Turkish settings), or "null"
};

TEST(ExpressionEval, ArithmeticAndConcatenation) {
  const ValueCase cases[] = {
      {"1 + 2", "7:3"},
      {"1 + NULL", "null"},
      {"NULL - 1", "null"},
      {"2 * NULL", "null"},
      {"7 / 2", "7:3"},
      {"-7 / 2", "7:-3"},
      {"7.0 / 2", "13:3,5"},
      {"1 - 2 - 3", "7:-4"},
      {"2 + 3 * 4", "7:14"},
      {"(2 + 3) * 4", "7:20"},
      {"-(2 - 5)", "7:3"},
      {"2147483646", "7:2147483646"},
      {"2147483647", "8:2147483647"},
      {"-2147483648 / -1", "8:2147483648"},
      {"1.5E+3", "13:1500"},
      {".5", "13:0,5"},
      {"'a' || 'b'", "3:ab"},
      {"'a' + 'b'", "3:ab"},
      {"'a' || NULL", "3:a"},
      {"NULL || 'a'", "3:a"},
      {"NULL || 1 || 2", "3:12"},
      {"NULL || NULL", "null"},
      {"'n' + 1", "3:n1"},
      {"1 + 2 || 'x'", "3:12x"},
      {"'x' || 1.5", "3:x1,5"},
      {"DATE '2006-03-01' + 1", "15:02.03.2006"},
      {"DATE '2006-03-01' - 1", "15:28.02.2006"},
      {"TIMESTAMP '2006-03-01 23:59:59' + 1", "17:02.03.2006 23:59:59"},
      {"TIME '10:20:30'", "16:10:20:30"},
      {"TRUE", "21:True"},
      {"NULL", "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(ValueOf(c.sql), c.value) << c.sql;
}

TEST(ExpressionEval, IntegerArithmeticNeverTraps) {
  EXPECT_EQ(ErrorOf([] { ValueOf("1 / 0"); }), "Division error: Division by zero - Native error: 30128");
  EXPECT_EQ(ErrorOf([] { ValueOf("(-9223372036854775807 - 1) / -1"); }),
            "Division error: Integer overflow - Native error: 30128");
  TestRows rows("T", {{"A", dtInteger}});
  rows.Add({Int(INT32_MIN)});
  EXPECT_EQ(ErrorOf([&] { ValueOf("A / -1", &rows); }), "Division error: Integer overflow - Native error: 30128");
  EXPECT_EQ(ValueOf("A / 2", &rows), "7:-1073741824");
  EXPECT_EQ(ErrorOf([&] { ValueOf("ABS(A)", &rows); }), "Integer overflow - Native error: 40017");
}

TEST(ExpressionEval, WideConstantAgainstAnsiColumn) {
  TestRows rows("T", {{"S", dtString, 10}});
  rows.Add({Str("a?c")});
  rows.Add({Str("\xFE" "ey")});  // "şey"
  TKRVSQLParams params;
  TKRVSQLParam& exact = params.AddParam();
  exact.SetName("exact");
  exact.SetAsWideString(u"\u015Fey");
  TKRVSQLParam& lossy = params.AddParam();
  lossy.SetName("lossy");
  lossy.SetAsWideString(u"a\u4E2Dc");  // a CJK character has no byte in code page 1254
  {
    Parsed p("S = :exact", &rows, &params);
    // Exactly convertible: narrowed to 1254 text.
    const auto& constant = p->Root()->Child(1).GetValue();
    EXPECT_EQ(constant.DataType(), stString);
    rows.MoveTo(1);
    EXPECT_TRUE(p->IsTrue());
  }
  {
    // Not exactly convertible: a narrowing would turn it into "a?c" and match row 0.
    Parsed p("S = :lossy", &rows, &params);
    EXPECT_EQ(p->Root()->Child(1).GetValue().DataType(), stWideString);
    rows.MoveTo(0);
    EXPECT_FALSE(p->IsTrue());
  }
}

TEST(ExpressionEval, NullParametersAndRewrites) {
  TestRows rows = Fixture();
  TKRVSQLParams params;
  TKRVSQLParam& text = params.AddParam();
  text.SetName("p");
  text.SetAsString("");  // an empty string is NULL
  TKRVSQLParam& number = params.AddParam();
  number.SetName("n");
  number.Clear(stInteger);
  {
    Parsed p("S = :p", &rows, &params);
    EXPECT_EQ(p->Describe(), "Boolean[17](Field[0 S])");
  }
  Parsed p("S = :p OR A = :n", &rows, &params);
  std::string out;
  for (size_t i = 0; i < rows.Count(); ++i) {
    rows.MoveTo(i);
    out += TruthOf(*p);
  }
  EXPECT_EQ(out, "FTFT");
}

}  // namespace
}  // namespace korvel
