// The built-in functions: numeric, string, date, CAST, CASE, COALESCE, MIMETOBIN, LASTAUTOINC
// and ROWNUM.
#include <gtest/gtest.h>

#include <map>

#include "engine/sql/expression_test_support.h"
#include "platform/os/clock.h"
#include "platform/os/random.h"

namespace korvel {
namespace {

using namespace korvel::testing;

struct ValueCase {
  const char* sql;
  const char* value;  // storage type ":" text (Turkish settings), or "null"
};

// Each case is parsed as a value expression with no rows, parameters or query, and a failure
// message names the SQL.
void ExpectValues(std::initializer_list<ValueCase> cases) {
  for (const auto& c : cases) EXPECT_EQ(ValueOf(c.sql), c.value) << c.sql;
}

TEST(Functions, Strings) {
  // LENGTH and POS give 0, not null, for null input. For SUBSTRING, a start below 1 acts as 1 with
  // the count kept (FROM -3 FOR 2 gives 'ab'), a negative count or a start past the end gives
  // null, and a count past the end is cut at the end. TRIM also strips tab and CR, and an
  // all-blank result is null rather than empty.
  ExpectValues({
      {"LENGTH(NULL)", "7:0"},
      {"LENGTH('abc ')", "7:4"},
      {"LENGTH(12345)", "7:5"},
      {"POS('b', 'abc')", "7:2"},
      {"POS('x', 'abc')", "7:0"},
      {"POS('', 'abc')", "7:0"},
      {"POS(NULL, 'abc')", "7:0"},
      {"POSITION('c' IN 'abc')", "7:3"},
      {"SUBSTRING('abcdef' FROM 2 FOR 3)", "3:bcd"},
      {"SUBSTRING('abcdef', 2, 3)", "3:bcd"},
      {"SUBSTRING('abcdef' FROM 5)", "3:ef"},
      {"SUBSTRING('abcdef' FROM 0 FOR 2)", "3:ab"},
      {"SUBSTRING('abcdef' FROM -3 FOR 2)", "3:ab"},
      {"SUBSTRING('abcdef' FROM 2 FOR -1)", "null"},
      {"SUBSTRING('abcdef' FROM 7)", "null"},
      {"SUBSTRING('abcdef' FROM 2 FOR 99)", "3:bcdef"},
      {"SUBSTRING(NULL FROM 1)", "null"},
      {"UPPER('istanbul \xFD\x73\xFDk')", "3:\xDDSTANBUL I\x53IK"},
      {"LOWER('I\xDE" "IK')", "3:\xFD\xFE\xFDk"},
      {"UPPER(NULL)", "null"},
      {"UPPER(12)", "3:12"},
      {"TRIM(' \t a b \r')", "3:a b"},
      {"LTRIM('  a  ')", "3:a  "},
      {"RTRIM('  a  ')", "3:  a"},
      {"TRIM('   ')", "null"},
  });
  TKRVSQLParams params;
  TKRVSQLParam& wide = params.AddParam();
  wide.SetName("w");
  wide.SetAsWideString(u"  \u015Fey ");  // "  şey "
  // A wide-string parameter stays wide through TRIM and UPPER, both in the value and in the
  // declared type.
  Parsed p("UPPER(TRIM(:w))", nullptr, &params, nullptr, false);
  EXPECT_EQ(p->GetValue().AsWideString(), u"\u015EEY");
  EXPECT_EQ(p->GetDataType(), dtWideString);
}

TEST(Functions, Numbers) {
  // Out-of-domain arguments (SQRT(-1), LOG(0), ACOS(2), POWER(-8, 0.5)) give null instead of
  // raising. ABS and SQR keep the integer type of an integer argument, while CEIL and FLOOR report
  // another type even for FLOOR(7). RAND(n) gives 0 for any n up to 1. Decimals show a comma
  // because Shown uses Turkish settings.
  ExpectValues({
      {"ABS(-5)", "7:5"},
      {"ABS(-2.5)", "13:2,5"},
      {"ABS(NULL)", "null"},
      {"SQR(3)", "7:9"},
      {"SQR(1.5)", "13:2,25"},
      {"CEIL(2.1)", "8:3"},
      {"CEIL(-2.1)", "8:-2"},
      {"FLOOR(-2.1)", "8:-3"},
      {"FLOOR(7)", "8:7"},
      {"SIGN(-3)", "7:-1"},
      {"SIGN(0)", "7:0"},
      {"SIGN(0.5)", "7:1"},
      {"RAND(0)", "8:0"},
      {"RAND(-5)", "8:0"},
      {"RAND(1)", "8:0"},
      {"SQRT(16)", "13:4"},
      {"SQRT(-1)", "null"},
      {"LOG(0)", "null"},
      {"LOG(-1)", "null"},
      {"ACOS(2)", "null"},
      {"ASIN(-1.5)", "null"},
      {"ACOS(1)", "13:0"},
      {"EXP(0)", "13:1"},
      {"POWER(2, 10)", "13:1024"},
      {"POWER(-8, 0.5)", "null"},
      {"ATAN(0) + COS(0) + SIN(0)", "13:1"},
  });
  // CEIL of a value too large for its result type raises a cast error rather than giving null.
  EXPECT_EQ(ErrorOf([] { ValueOf("CEIL(1E300)"); }), "Cannot cast from 'FLOAT' to 'LARGEINT' - Native error: 30051");
  EXPECT_EQ(ErrorOf([] { ValueOf("ABS('a')"); }), "Not numeric argument in numeric operator 'ABS' - Native error: 30132");
  // With a fixed seed, 600 evaluations of one parsed RAND(6) take exactly six values, from 0 to 5.
  // Each GetValue therefore draws anew, within [0, n).
  platform::SeedRandomForTests(7);
  Parsed p("RAND(6)", nullptr, nullptr, nullptr, false);
  std::map<int64_t, int> seen;
  for (int i = 0; i < 600; ++i) ++seen[p->GetValue().AsLargeInt()];
  EXPECT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen.begin()->first, 0);
  EXPECT_EQ(seen.rbegin()->first, 5);
}

TEST(Functions, DatesAndFormats) {
  // A time-only pattern yields a value of time type (16), a date-and-time pattern yields type 17,
  // and a quarter-only pattern shows 30.12.1899. EXTRACT also accepts a string that holds a date.
  ExpectValues({
      {"TOSTRING(DATE '2006-03-01', 'DD.MM.YYYY')", "3:01.03.2006"},
      {"TOSTRING(NULL, 'DD')", "null"},
      {"TODATE('2006-03-01', 'YYYY-MM-DD')", "15:01.03.2006"},
      {"TODATE('2', 'Q')", "15:30.12.1899"},
      {"TODATE('14:05', 'HH24:NN')", "16:14:05:00"},
      {"TODATE('01.03.2006 14:05', 'DD.MM.YYYY HH24:NN')", "17:01.03.2006 14:05:00"},
      {"TODATE(NULL, 'YYYY')", "null"},
      {"EXTRACT(YEAR FROM DATE '2006-03-01')", "10:2006"},
      {"EXTRACT(MONTH FROM '2006-03-01')", "10:3"},
      {"EXTRACT(HOUR FROM TIME '10:20:30')", "10:10"},
      {"EXTRACT(SECOND FROM TIMESTAMP '2006-03-01 10:20:30')", "10:30"},
      {"EXTRACT(DAY FROM NULL)", "null"},
  });
  // With the clock fixed, SYSDATE and NOW() show the first six fields of the fixed time, while
  // CURRENT_DATE and CURRENT_TIME show only the date part or only the time part.
  platform::SetNowSourceForTests([] { return platform::LocalDateTime{2007, 5, 6, 7, 8, 9, 10}; });
  ExpectValues({
      {"SYSDATE", "17:06.05.2007 07:08:09"},
      {"NOW()", "17:06.05.2007 07:08:09"},
      {"CURRENT_DATE", "15:06.05.2007"},
      {"CURRENT_TIME", "16:07:08:09"},
  });
  platform::SetNowSourceForTests({});
  // Month 13 and a two-digit year for 'YYYY' both raise a cast error rather than giving null.
  EXPECT_EQ(ErrorOf([] { ValueOf("TODATE('2006-13-01', 'YYYY-MM-DD')"); }),
            "Cannot cast from 'STRING' to 'DATE' - Native error: 30051");
  EXPECT_EQ(ErrorOf([] { ValueOf("TODATE('20', 'YYYY')"); }), "Cannot cast from 'STRING' to 'DATE' - Native error: 30051");
}

TEST(Functions, CastCaseCoalesce) {
  // CAST truncates 1.5 to 1 and cuts text to a given size ("12" becomes "1"). A simple CASE
  // matched 'a' against 'A'. CASE NULL WHEN NULL matches, but a WHEN NULL search condition falls
  // to ELSE. MIMETOBIN skips the CR LF in its input, and gives null for empty input.
  ExpectValues({
      {"CAST('12' AS INTEGER)", "7:12"},
      {"CAST(1.5 AS INTEGER)", "7:1"},
      {"CAST(12 AS VARCHAR(1))", "3:1"},
      {"CAST(12, STRING)", "3:12"},
      {"CAST('2006-03-01' AS DATE)", "15:01.03.2006"},
      {"CAST(NULL AS DATE)", "null"},
      {"CAST(1 AS BOOLEAN)", "21:True"},
      {"CAST(2.5 AS MONEY)", "22:2,5"},
      {"LENGTH(CAST(UPPER(SUBSTRING(CAST(0 AS CHAR(1)) FROM 1)) AS STRING))", "7:1"},
      {"CASE 'a' WHEN 'A' THEN 1 ELSE 2 END", "7:1"},
      {"CASE NULL WHEN NULL THEN 'both' END", "3:both"},
      {"CASE 3 WHEN 1 THEN 'x' END", "null"},
      {"CASE WHEN 1 = 2 THEN 'x' WHEN 2 = 2 THEN 'y' END", "3:y"},
      {"CASE WHEN NULL THEN 'x' ELSE 'z' END", "3:z"},
      {"COALESCE(NULL, NULL, 3, 4)", "7:3"},
      {"COALESCE(NULL)", "null"},
      {"MIMETOBIN('SGVs\r\nbG8=')", "3:Hello"},
      {"MIMETOBIN('')", "null"},
  });
  EXPECT_EQ(ErrorOf([] { ValueOf("CAST('abc' AS INTEGER)"); }),
            "Cannot cast from 'STRING' to 'INTEGER' - Native error: 30051");
  // Text is cut to 4096 characters when no size is given.
  const std::string longText = "'" + std::string(5000, 'x') + "'";
  // 5000 characters cast to STRING with no size come back with length 4096.
  EXPECT_EQ(ValueOf(("LENGTH(CAST(" + longText + " AS STRING))").c_str()), "7:4096");
  // GetDataType works without evaluation and without rows. Mixing integer and decimal branches
  // makes the CASE a float.
  Parsed typed("CASE WHEN a = 1 THEN 1 ELSE 2.5 END", nullptr, nullptr, nullptr, false);
  EXPECT_EQ(typed->GetDataType(), dtFloat);
}

TEST(Functions, RowNumberCountsEvaluations) {
  // Each GetValue on the same parsed expression advances ROWNUM by one, starting at 1, with no row
  // source at all.
  Parsed p("ROWNUM", nullptr, nullptr, nullptr, false);
  EXPECT_EQ(p->GetValue().AsLargeInt(), 1);
  EXPECT_EQ(p->GetValue().AsLargeInt(), 2);
  EXPECT_EQ(p->GetValue().AsLargeInt(), 3);
}

// The table layer's last auto-increment values, kept in a map for the test.
class LastValues : public TKRVLastAutoincSource {
 public:
  // Keys are table + ".field", or table + "@mem.field" for the in-memory database; the database
  // name is not part of the key and is only recorded in lastDatabase.
  std::map<std::string, int64_t> values;
  std::string lastDatabase;
  void GetLastAutoincValue(std::string_view database, std::string_view table, bool inMemory, std::string_view field,
                           TKRVVariant& value) override {
    lastDatabase = database;
    value.Clear(stInteger);
    // at() throws for a key the test did not set, and the value is narrowed to 32 bits.
    value.SetAsInteger(static_cast<int32_t>(values.at(std::string(table) + (inMemory ? "@mem." : ".") + std::string(field))));
  }
  TKRVDeclaredType GetFieldDataType(std::string_view, std::string_view, bool, std::string_view) override {
    // Every field is reported as dtAutoInc, which is what the GetDataType check at the end of the
    // test sees.
    return dtAutoInc;
  }
};

class QueryWithAutoinc : public TKRVExpressionQuery {
 public:
  explicit QueryWithAutoinc(LastValues& values) : values_(values) {}
  // Only the database name and the auto-increment source are overridden, so the settings are the
  // defaults.
  std::string DatabaseName() const override { return "Velimora"; }
  TKRVLastAutoincSource* LastAutoincSource() override { return &values_; }

 private:
  LastValues& values_;
};

TEST(Functions, LastAutoincReadsTheTableLayer) {
  LastValues values;
  values.values["Velimora.Sira"] = 41;
  values.values["T@mem.ID"] = 7;
  QueryWithAutoinc query(values);
  // Looks up key "Velimora.Sira" (41) and adds 1, giving 42. The database name comes from the
  // query, not from the first argument.
  Parsed disk("LASTAUTOINC(Velimora, Sira) + 1", nullptr, nullptr, &query, false);
  EXPECT_EQ(Shown(disk->GetValue()), "7:42");
  EXPECT_EQ(values.lastDatabase, "Velimora");
  Parsed memory("LASTAUTOINC([T] MEMORY, \"ID\")", nullptr, nullptr, &query, false);
  EXPECT_EQ(Shown(memory->GetValue()), "7:7");
  EXPECT_EQ(memory->GetDataType(), dtAutoInc);
  // ValueOf passes no query, so LASTAUTOINC raises instead of yielding null.
  EXPECT_EQ(ErrorOf([] { ValueOf("LASTAUTOINC(T, ID)"); }),
            "Function 'LASTAUTOINC' needs a query over a database - Native error: 40603");
}

}  // namespace
}  // namespace korvel
