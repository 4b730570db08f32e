// Arithmetic and comparisons of numbers take a path without value objects; it must answer
// exactly what the value arithmetic and the value comparison answer, errors included.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/value_compare.h"
#include "engine/sql/expression_test_support.h"
#include "engine/sql/operator_codes.h"

namespace korvel {
namespace {

using namespace korvel::testing;

// The value arithmetic's answer for `a op b`: the shown value or the error message.
std::string ByValueArithmetic(const TKRVVariant& a, const TKRVVariant& b, char op) {
  try {
    if (a.IsNull() || b.IsNull()) return "null";
    TKRVVariant r = a;
    TKRVVariant negated = b;
    switch (op) {
      case '+': r.Add(b); break;
      case '-':
        negated.Negate();
        r.Add(negated);
        break;
      case '*': r.Multiply(b); break;
      default: r.Divide(b); break;
    }
    return Shown(r);
  } catch (const EKRVException& e) {
    return e.Message();
  }
}

TEST(NumberPath, AnswersWhatTheValueArithmeticAnswers) {
  const TKRVVariant values[] = {
      Int(0), Int(1), Int(-1), Int(7), Int(INT32_MAX), Int(INT32_MIN), Int(46341),
      Big(0), Big(-1), Big(3), Big(INT64_MAX), Big(INT64_MIN), Big(int64_t{1} << 53),
      Dbl(0), Dbl(-0.5), Dbl(2.5), Dbl(1e308), Dbl(-1e308), Dbl(5e-324), Dbl(INFINITY), Dbl(NAN),
      Null(stInteger), Null(stDouble)};
  for (const auto& a : values) {
    for (const auto& b : values) {
      // Columns of the operands' own types.
      TestRows pair("T", {{"X", StorageTypeToDeclaredType(a.DataType())}, {"Y", StorageTypeToDeclaredType(b.DataType())}});
      pair.Add({a, b});
      for (const char op : {'+', '-', '*', '/'}) {
        const std::string sql = std::string("X ") + op + " Y";
        std::string byExpression;
        try {
          byExpression = ValueOf(sql, &pair);
        } catch (const EKRVException& e) {
          byExpression = e.Message();
        }
        const std::string expected = ByValueArithmetic(a, b, op);
        // A NULL result's type is the result's; only its NULL state is compared.
        if (expected == "null") {
          EXPECT_EQ(byExpression, "null") << Shown(a) << op << Shown(b);
        } else {
          EXPECT_EQ(byExpression, expected) << Shown(a) << " " << op << " " << Shown(b);
        }
      }
      // Comparisons: the value comparison's order, NULL rules included (two columns: raw).
      const int code = CompareValues(a.Ref(), b.Ref(), false);
      const bool anyNull = a.IsNull() || b.IsNull();
      const struct {
        const char* op;
        bool holds;
      } comparisons[] = {{"=", code == kCompareEqual}, {"<>", code != kCompareEqual}, {"<", code == kCompareLess},
                         {">=", code == kCompareGreater || code == kCompareEqual}};
      for (const auto& c : comparisons) {
        const std::string sql = std::string("X ") + c.op + " Y";
        pair.MoveTo(0);
        EXPECT_EQ(TruthOnce(sql, pair), !anyNull && c.holds ? "T" : "F") << Shown(a) << " " << c.op << " " << Shown(b);
      }
    }
  }
}

TEST(NumberPath, NegationAndChains) {
  TestRows rows("T", {{"A", dtInteger}, {"B", dtLargeInt}, {"F", dtFloat}});
  rows.Add({Int(INT32_MIN), Big(INT64_MIN), Dbl(-0.0)});
  rows.Add({Int(5), Null(), Dbl(1.5)});
  TKRVVariant expectedA = Int(INT32_MIN);
  expectedA.Negate();  // wraps, as the value arithmetic decides
  EXPECT_EQ(ValueOf("-A", &rows), Shown(expectedA));
  rows.MoveTo(1);
  EXPECT_EQ(ValueOf("A + B + F", &rows), "null");
  EXPECT_EQ(ValueOf("A * 2 + F", &rows), "13:11,5");
  EXPECT_EQ(ValueOf("A - 10 - -3", &rows), "7:-2");
}

}  // namespace
}  // namespace korvel
