#include "engine/sql/default_value.h"

#include <gtest/gtest.h>

#include "engine/core/field_def.h"
#include "engine/sql/expression_test_support.h"

namespace korvel {
namespace {

using namespace korvel::testing;

// An evaluated default kept as StoredDefaultValue converts back to the same value under
// other number and date settings; its text by the settings would not.
TEST(DefaultValues, EvaluatedDefaultsReadTheSameUnderEverySettings) {
  TKRVEngineSettings turkish = TKRVEngineSettings::Turkish();
  TKRVEngineSettings english = turkish;
  english.Format = platform::FormatSettings::English();
  struct Case {
    const char* sql;
    TKRVStorageType fieldType;
    const char* stored;
  } cases[] = {
      {"3 / 2.0", stDouble, "1.5"},
      {"1E20 * 10", stDouble, "1E21"},
      {"-7 * 6", stInteger, "-42"},
      {"DATE '2006-03-01' + 1", stDate, "2006-03-02"},
      {"TIMESTAMP '2006-03-01 10:20:30' + 1", stDateTime, "2006-03-02 10:20:30"},
      {"(1 = 1)", stBoolean, "True"},
      {"UPPER('a') || 'b'", stString, "Ab"},
  };
  for (const auto& c : cases) {
    Parsed p(c.sql, nullptr, nullptr, nullptr, false);
    const TKRVVariant& evaluated = p->GetValue(true);
    const TKRVVariant stored = StoredDefaultValue(evaluated);
    EXPECT_EQ(stored.AsString(), c.stored) << c.sql;
    for (const TKRVEngineSettings* settings : {&turkish, &english}) {
      TKRVVariant applied = stored;
      applied.ConvertTo(c.fieldType, *settings);
      TKRVVariant expected = evaluated;
      expected.ConvertTo(c.fieldType, *settings);
      EXPECT_EQ(applied.Compare(expected, false, false, false), kCompareEqual) << c.sql;
    }
  }
  // The settings' own text of 1.5 is "1,5" in the Turkish profile, which no float parse
  // reads back.
  TKRVVariant localText(stString);
  localText.SetAsString(Dbl(1.5).AsString(turkish));
  EXPECT_EQ(ErrorOf([&] { localText.ConvertTo(stDouble, turkish); }),
            "Cannot cast from 'STRING' to 'FLOAT' - Native error: 30051");
  // A currency amount stays a typed value: its text is read with the settings' separator.
  TKRVVariant money;
  money.SetAsCurrency(2.5);
  EXPECT_EQ(StoredDefaultValue(money).DataType(), stCurrency);
  EXPECT_TRUE(StoredDefaultValue(Null(stDouble)).IsNull());
}

TEST(DefaultValues, CompilerFindsExpressions) {
  TKRVDefaultExpressionCompiler compiler;
  for (const char* literal : {"1.5", "abc", "'abc'", "-1", "1,5", "", "x + 1", "1 +", "TRUE"}) {
    EXPECT_EQ(compiler.Compile(Str(literal)), nullptr) << literal;
  }
  EXPECT_EQ(compiler.Compile(Int(5)), nullptr);
  for (const char* expression : {"NOW", "1 + 1", "UPPER('a')", "CURRENT_DATE"}) {
    EXPECT_NE(compiler.Compile(Str(expression)), nullptr) << expression;
  }
  auto sum = compiler.Compile(Str("20 + 22"));
  ASSERT_NE(sum, nullptr);
  TKRVVariant result;
  sum->Evaluate(result);
  EXPECT_EQ(Shown(result), "7:42");

  RegisterDefaultExpressionCompiler();
  TKRVFieldDef field;
  field.SetDataType(dtInteger, 0);
  field.SetDefaultValue(Str("6 * 7"));
  ASSERT_NE(field.DefaultExpression(), nullptr);
  field.SetDefaultValue(Str("42"));
  EXPECT_EQ(field.DefaultExpression(), nullptr);
  SetDefaultExpressionCompiler(nullptr);
}

}  // namespace
}  // namespace korvel
