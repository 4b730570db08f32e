// Dataset filters and key searches over a cursor's row: ParseFilter, CreateKeyComparison,
// IsValidValue.
#include <gtest/gtest.h>

#include "engine/sql/expression_test_support.h"
#include "engine/sql/operator_codes.h"

namespace korvel {
namespace {

using namespace korvel::testing;

// Four rows of Sira, SINIF and KONU. Rows 1 and 3 have topics that differ only in the case of
// their first letter, row 2 holds just the first word, and row 4 has null class and topic, so
// every expected string below has one letter per row in this order.
TestRows Questions() {
  TestRows rows("Velimora", {{"Sira", dtAutoInc}, {"SINIF", dtString, 40}, {"KONU", dtString, 50}});
  rows.Add({Int(1), Str("9"), Str("Atat\xFCrk'\xFC" "n hayat\xFD")});  // "Atatürk'ün hayatı"
  rows.Add({Int(2), Str("9"), Str("Atat\xFCrk")});
  rows.Add({Int(3), Str("10"), Str("atat\xFCrk'\xFC" "n hayat\xFD")});
  rows.Add({Int(4), Null(), Null()});
  return rows;
}

// IsTrue gives only true or false, so a row whose condition is unknown shows as 'F'. For example,
// Konu = 'x' on row 4 gives 'F', while KONU IS NULL gives FFFT.
std::string Matches(TKRVExpression& filter, TestRows& rows) {
  std::string out;
  for (size_t i = 0; i < rows.Count(); ++i) {
    rows.MoveTo(i);
    out += filter.IsTrue() ? 'T' : 'F';
  }
  return out;
}

// partial and caseInsensitive go to ParseFilter as its third and fourth arguments; rows holds the
// expected letters in the form that Matches builds.
struct FilterCase {
  const char* text;
  bool partial;
  bool caseInsensitive;
  const char* rows;
};

TEST(Filters, EditorTopicFilter) {
  TestRows rows = Questions();
  // Case-insensitive matching adds row 3 (TFTF) because it differs from row 1 only in letter case.
  // The prefix 'Atatürk*' catches rows 1 and 2 but not row 3, whose lowercase first letter fails
  // the case-sensitive match. In the Sira/sinif case, Sira is only 1 and 2 on rows 1 and 2, so the
  // double-quoted "9" must match their class for TTTT.
  const FilterCase cases[] = {
      // The editor's filter doubles the quotes of the topic it names.
      {"Konu='Atat\xFCrk''\xFC" "n hayat\xFD'", true, false, "TFFF"},
      {"Konu='Atat\xFCrk''\xFC" "n hayat\xFD'", true, true, "TFTF"},
      // A trailing "*" makes a prefix when partial keys are on, and is a character otherwise.
      {"Konu='Atat\xFCrk*'", true, false, "TTFF"},
      {"Konu='Atat\xFCrk*'", false, false, "FFFF"},
      {"Konu='*'", true, false, "TTTF"},
      {"SINIF = '9' AND Konu <> 'Atat\xFCrk'", true, false, "TFFF"},
      {"sira > 2 or sinif = \"9\"", false, false, "TTTT"},
      {"KONU IS NULL", false, false, "FFFT"},
  };
  for (const auto& c : cases) {
    // A fresh expression for each case, so no parse state carries from one case to the next.
    TKRVExpression filter;
    filter.ParseFilter(rows, c.text, c.partial, c.caseInsensitive);
    EXPECT_EQ(Matches(filter, rows), c.rows) << c.text << " partial " << c.partial << " ci " << c.caseInsensitive;
  }
}

TEST(Filters, Errors) {
  TestRows rows = Questions();
  auto error = [&](std::string_view text) {
    return ErrorOf([&] {
      TKRVExpression filter;
      filter.ParseFilter(rows, text, true, false);
    });
  };
  // The columns in the messages point at the offending token. In "Konu = 'a' Sinif" that token
  // 'Sinif' starts at column 12, and the ';' variant moves it to 13. In "Konu = 'a" the opening
  // quote is at column 8.
  EXPECT_EQ(error(""), "Blank SQL command - Native error: 30119");
  EXPECT_EQ(error(" -- only a comment"), "Blank SQL command - Native error: 30119");
  EXPECT_EQ(error("Konu = 'a' Sinif = '9'"),
            "End of SQL command expected, but 'Sinif' found at line 1, column 12 - Native error: 20260");
  EXPECT_EQ(error("Konu = 'a'; Sinif = '9'"),
            "End of SQL command expected, but 'Sinif' found at line 1, column 13 - Native error: 20260");
  EXPECT_EQ(error("Ders = 'a'"), "Field 'Ders' not found - Native error: 30115");
  EXPECT_EQ(error("Konu = :p"), "Value for parameter 'p' not found - Native error: 30358");
  EXPECT_EQ(error("Konu = 'a"), "Unterminated string at line 1, column 8 - Native error: 30061");
}

TEST(Filters, KeyComparisons) {
  TestRows rows = Questions();
  TKRVExpression key;
  // A key comparison built directly is not indexable. Sira >= 2 fails only row 1.
  key.CreateKeyComparison(rows, "Sira", Int(2), opGreaterOrEqual);
  EXPECT_FALSE(key.Indexable());
  EXPECT_EQ(Matches(key, rows), "FTTT");
  TKRVExpression text;
  // Set before CreateKeyComparison. The equality still needs the whole topic, so row 3, which is
  // longer, fails, and only row 2 matches.
  text.SetCaseInsensitive(true);
  text.CreateKeyComparison(rows, "konu", Str("ATAT\xDCRK"), opEqual);
  EXPECT_EQ(Matches(text, rows), "FTFF");
  EXPECT_EQ(ErrorOf([&] {
              TKRVExpression missing;
              missing.CreateKeyComparison(rows, "Ders", Int(1), opEqual);
            }),
            "Field 'Ders' not found - Native error: 30115");
}

TEST(Filters, ValidValues) {
  // Field names are not checked, since "UPPER(x)" passes with no row source. Parameters,
  // unterminated strings, trailing tokens, ';' and "1,5" are all rejected.
  EXPECT_TRUE(TKRVExpression::IsValidValue("1 + 2"));
  EXPECT_TRUE(TKRVExpression::IsValidValue("UPPER(x) || 'a'"));
  EXPECT_TRUE(TKRVExpression::IsValidValue("NOW"));
  EXPECT_FALSE(TKRVExpression::IsValidValue("1 +"));
  EXPECT_FALSE(TKRVExpression::IsValidValue("1 2"));
  EXPECT_FALSE(TKRVExpression::IsValidValue("1; 2"));
  EXPECT_FALSE(TKRVExpression::IsValidValue(""));
  EXPECT_FALSE(TKRVExpression::IsValidValue("'abc"));
  EXPECT_FALSE(TKRVExpression::IsValidValue(":p"));
  EXPECT_FALSE(TKRVExpression::IsValidValue("1,5"));
}

TEST(Filters, FieldRoots) {
  // IsField holds only when the whole expression is a single field; GetFieldName then splits off
  // the qualifier.
  Parsed field("t.Konu");
  EXPECT_TRUE(field->IsField());
  std::string table, name;
  field->GetFieldName(table, name);
  EXPECT_EQ(table, "t");
  EXPECT_EQ(name, "Konu");
  Parsed other("Konu = 'a'");
  EXPECT_FALSE(other->IsField());
  EXPECT_EQ(ErrorOf([&] { other->GetFieldName(table, name); }), "Node is not field - Native error: 30198");
  Parsed unbound("Konu = 'a'");
  EXPECT_EQ(ErrorOf([&] { unbound->IsTrue(); }), "Dataset and AO not assigned - Native error: 30196");
  TestRows rows = Questions();
  // A field missing at parse time with a row source reports 30197, while ParseFilter and
  // CreateKeyComparison report 30115 for the same name.
  EXPECT_EQ(ErrorOf([&] { Parsed p("Ders = 'a'", &rows); }), "Field 'Ders' not found - Native error: 30197");
}

}  // namespace
}  // namespace korvel
