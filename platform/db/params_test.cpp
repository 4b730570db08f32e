/*
 * Tests TParams and TParam against the behaviour described in params.h. A table of SQL texts
 * checks marker finding in two ways: the names ParseSQL returns, and the parameter list it
 * rebuilds. Separate tests cover the rest: values carried over when the text changes, name lookup
 * and its errors, the As... setters and conversions, refusal of characters outside code page 1254,
 * and whole-list copying.
 */
#include "platform/db/params.h"

#include <gtest/gtest.h>

#include "platform/db/component.h"
#include "platform/db/db_errors.h"

namespace platform {
namespace {

struct ParseCase {
  const char* name;
  const char* sql;
  // Holds the raw spelling of each occurrence, so ":x" and ":X" appear as two entries.
  std::vector<std::string> markers;  // every marker in order, repeats included
  // Holds one name per case-folded marker, spelled as it first appears.
  std::vector<std::string> params;   // the parameters made from them
};

// Each case's name becomes the test name through the lambda given to INSTANTIATE_TEST_SUITE_P, so
// it must be a valid identifier and unique.
const ParseCase kParseCases[] = {
    {"OneMarker", "Select * from Velimora Where Sinif=:list1", {"list1"}, {"list1"}},
    {"OrderOfFirstAppearance", "Where (SINIF=:snf) AND (DERS=:drs) AND (KONU=:kn)", {"snf", "drs", "kn"},
     {"snf", "drs", "kn"}},
    {"RepeatsMakeOneParameter", "where a=:x or b=:X or c=:y", {"x", "X", "y"}, {"x", "y"}},
    {"MarkerEndsAtOperators", "a=:p+1 and b=:q||'x' and c=:r;", {"p", "q", "r"}, {"p", "q", "r"}},
    {"MarkerEndsAtADot", "where t.a=:p.q", {"p"}, {"p"}},
    {"TurkishName", "where KONU=:konuAdı", {"konuAdı"}, {"konuAdı"}},
    {"DigitsAreAName", "where a=:1", {"1"}, {"1"}},
    {"QuotedNames", "where a=:\"my param\" and b=:'it''s' and c=:[x]]y]", {"my param", "it's", "x]y"},
     {"my param", "it's", "x]y"}},
    {"NotInsideSingleQuotes", "where t='12:30' and a=:p", {"p"}, {"p"}},
    {"NotInsideDoubleQuotes", "where s=\":\" and t=\"a:b\"", {}, {}},
    {"NotInsideDoubledQuotes", "where s='it'':s' and a=:p", {"p"}, {"p"}},
    {"NotInsideBracketsOrBackQuotes", "select [a:b], `c\\`:d` from t where x=:p", {"p"}, {"p"}},
    {"NotInComments", "select a -- :no\nfrom t /* :nor\n */ where b=:yes", {"yes"}, {"yes"}},
    {"DoubleColonIsNotAMarker", "select a::b, c from t", {}, {}},
    {"LoneColon", "select a : b from t where c=:", {}, {}},
    {"UnterminatedQuoteEndsTheText", "where a='abc :p", {}, {}},
    {"UnterminatedCommentEndsTheText", "where a=:p /* :q", {"p"}, {"p"}},
};

// Prints only the case name, so a failing case is reported by name instead of as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ParamsParseSQL : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParamsParseSQL, FindsTheMarkers) {
  // The "stale" parameter shows two things: ParseSQL without doCreate leaves the list alone, and
  // with doCreate it replaces the list, since no expected parameter list contains "stale".
  TParams params;
  params.CreateParam(ftString, "stale", ptInput);
  EXPECT_EQ(params.ParseSQL(GetParam().sql, false), GetParam().markers);
  EXPECT_EQ(params.Count(), 1);  // without doCreate the list stays
  params.ParseSQL(GetParam().sql, true);
  std::vector<std::string> names;
  for (int i = 0; i < params.Count(); ++i) names.push_back(params[i].Name());
  EXPECT_EQ(names, GetParam().params);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParamsParseSQL, ::testing::ValuesIn(kParseCases),
                         [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// A value set on a parameter survives a change of the text while its marker remains.
TEST(Params, ValuesSurviveAChangeOfTheText) {
  TParams params;
  // Uses CR LF line ends so the marker ends at a line break, not at the end of the text.
  params.ParseSQL("Select distinct DERS from Velimora\r\nWhere Sinif=:list1\r\n", true);
  params[0].SetAsString("9. Sınıf");
  TParams rebuilt;
  rebuilt.ParseSQL("Select distinct DERS from Velimora\r\nWhere Sinif=:LIST1\r\norder by DERS\r\n", true);
  // AssignValues matches "list1" to "LIST1" without regard to case. It copies the value, DataType
  // and Bound, but the rebuilt parameter keeps its own spelling of the name.
  rebuilt.AssignValues(params);
  EXPECT_EQ(rebuilt[0].Name(), "LIST1");
  EXPECT_EQ(rebuilt[0].AsString(), "9. Sınıf");
  EXPECT_EQ(rebuilt[0].DataType(), ftString);
  EXPECT_TRUE(rebuilt[0].Bound());
  TParams cleared;
  // An empty text gives no parameters. AssignValues then skips every source parameter that has no
  // namesake, rather than adding it.
  cleared.ParseSQL("", true);
  cleared.AssignValues(params);
  EXPECT_EQ(cleared.Count(), 0);
}

TEST(Params, ParamByNameIgnoresCaseAndNamesTheOwner) {
  TComponent query;
  query.SetName("Sorgu");
  TParams params(&query);
  // The second marker uses a dotless ı, and the lookup of "SIRA" must still reach it through the
  // fold of names.h.
  params.ParseSQL("where SINIF=:snf and a=:sıra", true);
  params.ParamByName("SNF").SetAsString("x");
  EXPECT_EQ(params.ParamByName("snf").AsString(), "x");
  EXPECT_EQ(&params.ParamByName("SIRA"), &params[1]);
  try {
    params.ParamByName("kn");
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& e) {
    // The owner's name "Sorgu" prefixes the message, which is why the test gives the TParams an
    // owner.
    EXPECT_EQ(e.Message(), "Sorgu: Parameter 'kn' not found");
  }
  EXPECT_EQ(params.FindParam("kn"), nullptr);
  // Index 2 is one past the last parameter, so Items raises rather than returning a reference.
  EXPECT_THROW(params[2], EDatabaseError);
}

TEST(Params, SettersSetTypeValueAndBound) {
  TParams params;
  // Starting with ftUnknown shows that each setter sets DataType and Bound by itself.
  TParam& p = params.CreateParam(ftUnknown, "p", ptInput);
  EXPECT_FALSE(p.Bound());
  EXPECT_TRUE(p.IsNull());
  const struct {
    std::function<void(TParam&)> set;
    TFieldType type;
    uint16_t varType;
    const char* text;
  } cases[] = {
      {[](TParam& q) { q.SetAsString("Çalışma"); }, ftString, varString, "Çalışma"},
      {[](TParam& q) { q.SetAsInteger(-3); }, ftInteger, varInteger, "-3"},
      {[](TParam& q) { q.SetAsLargeInt(1LL << 40); }, ftLargeint, varInt64, "1099511627776"},
      {[](TParam& q) { q.SetAsFloat(2.5); }, ftFloat, varDouble, "2,5"},
      {[](TParam& q) { q.SetAsCurrency(1.5); }, ftCurrency, varCurrency, "1,5"},
      {[](TParam& q) { q.SetAsBoolean(true); }, ftBoolean, varBoolean, "True"},
      {[](TParam& q) { q.SetAsDateTime(45356.5); }, ftDateTime, varDate, "05.03.2024 12:00:00"},
      {[](TParam& q) { q.SetAsMemo("{\\rtf1}"); }, ftMemo, varString, "{\\rtf1}"},
  };
  // The same parameter goes through every case. Each setter overwrites the type of the one before,
  // and Bound stays true once set.
  for (const auto& c : cases) {
    c.set(p);
    EXPECT_EQ(p.DataType(), c.type) << c.text;
    EXPECT_EQ(p.Value().VarType(), c.varType) << c.text;
    EXPECT_EQ(p.AsString(), c.text);
    EXPECT_TRUE(p.Bound());
  }
  // Clear nulls the value but keeps ftMemo, the type from the last case.
  p.Clear();
  EXPECT_TRUE(p.IsNull());
  EXPECT_EQ(p.AsString(), "");
  EXPECT_EQ(p.DataType(), ftMemo);
  TParam& q = params.CreateParam(ftUnknown, "q", ptInput);
  // SetValue on a parameter whose type is still unknown takes the type from the variant, so a word
  // variant gives ftWord.
  q.SetValue(Variant::FromWord(7));
  EXPECT_EQ(q.DataType(), ftWord);
  EXPECT_EQ(q.AsInteger(), 7);
}

TEST(Params, ConversionsOfTheValue) {
  TParams params;
  TParam& p = params.CreateParam(ftUnknown, "p", ptInput);
  p.SetAsString("12");
  EXPECT_EQ(p.AsInteger(), 12);
  EXPECT_EQ(p.AsFloat(), 12.0);
  // A comma decimal separator is expected here, matching the "2,5" text in the setter cases. Text
  // that is not an integer then makes AsInteger raise.
  p.SetAsString("1,25");
  EXPECT_EQ(p.AsFloat(), 1.25);
  EXPECT_THROW(p.AsInteger(), EConvertError);
  p.SetAsFloat(3.5);
  // The expected 4 shows the float is rounded to an integer, not truncated to 3.
  EXPECT_EQ(p.AsInteger(), 4);
  p.SetAsLargeInt(1LL << 40);
  // 2^40 is outside the int32_t range, so AsInteger raises instead of wrapping.
  EXPECT_THROW(p.AsInteger(), EConvertError);
  p.SetAsString("05.03.2024");
  EXPECT_EQ(p.AsDateTime(), 45356.0);
  p.SetAsString("true");
  EXPECT_TRUE(p.AsBoolean());
}

TEST(Params, AStringParameterRefusesWhatTheCodePageCannotHold) {
  TComponent query;
  query.SetName("Sorgu");
  TParams params(&query);
  TParam& p = params.CreateParam(ftUnknown, "kn", ptInput);
  p.SetAsString("eski");
  try {
    // The setter is expected to throw before storing anything, so the old value "eski" must
    // survive the refused one.
    p.SetAsString("ə");
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Sorgu: Parameter 'kn' cannot hold the character 'ə' (U+0259)");
  }
  EXPECT_EQ(p.AsString(), "eski");
}

TEST(Params, AssignCopiesTheWholeList) {
  TParams a;
  a.ParseSQL(":x :y", true);
  a[1].SetAsInteger(5);
  TParams b;
  // After Assign, changing b must not change a, which shows b holds separate parameters and not
  // shared ones.
  b.Assign(a);
  EXPECT_TRUE(b.IsEqual(a));
  b[1].SetAsInteger(6);
  EXPECT_FALSE(b.IsEqual(a));
  // RemoveParam takes the parameter itself, not its index, and the later parameters move down.
  b.RemoveParam(b[0]);
  EXPECT_EQ(b.Count(), 1);
  EXPECT_EQ(b[0].Name(), "y");
}

}  // namespace
}  // namespace platform
