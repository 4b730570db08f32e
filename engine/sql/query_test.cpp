// The query component over memory tables: the programs' list requests with their
// parameters, parameter values kept across text changes, preparing and closing, the master
// link, the errors of empty and misplaced requests, and the operations and results the two
// programs rely on, case by case.
#include <gtest/gtest.h>

#include <string>

#include <functional>
#include <utility>
#include <vector>

#include "engine/access/database.h"
#include "engine/sql/query.h"
#include "engine/sql/select_execution_test_support.h"
#include "platform/db/data_source.h"
#include "platform/db/field.h"
#include "platform/db/fields.h"
#include "platform/db/variant_text.h"
#include "platform/text/code_page_1254.h"

namespace korvel {
namespace {

using testing::MakeFields;

// Each test starts with a MEMORY table Velimora of five rows; the text "NULL" given for row 2's
// SORU makes that memo a NULL value.
class Query : public testing::StatementTest {
 protected:
  Query() {
    MakeTable("Velimora", MakeFields({{"Sira", dtInteger}, {"SINIF", dtString, 40}, {"DERS", dtString, 40},
                                      {"KONU", dtString, 50}, {"SORU", dtMemo}}),
              {{"1", "9", "Fizik", "Kuvvet", "s1"},
               {"2", "9", "Biyoloji", "Hücre", "NULL"},
               {"3", "10", "Fizik", "Enerji", "s3"},
               {"4", "9", "Fizik", "Hareket", "s4"},
               {"5", "10", "Kimya", "Atom", "s5"}});
  }

  // The query is created with the fixture's Owner as its owner and is not deleted here.
  TKRVQuery& NewQuery() {
    auto* query = new TKRVQuery(&Owner());
    query->SetDatabaseName("MEMORY");
    return *query;
  }

  // The values of field `name` of every row, joined by ",".
  static std::string Column(TKRVQuery& query, const char* name) {
    std::string out;
    // Starting from First rewinds the query, so the helper can be called again on the same open
    // query for another column.
    for (query.First(); !query.Eof(); query.Next()) {
      if (!out.empty()) out += ',';
      out += query.FieldByName(name)->AsString();
    }
    return out;
  }
};

TEST_F(Query, ListRequestsKeepTheirParameterValuesAcrossTextChanges) {
  TKRVQuery& query = NewQuery();
  query.SQL().Add("Select distinct DERS from Velimora");
  query.SQL().Add("Where Sinif=:list1");
  // Adding the line holding :list1 creates its parameter at once.
  ASSERT_EQ(query.Params().Count(), 1);
  query.Params()[0].SetAsString("9");
  // Adding a line rebuilds the parameter list, but list1's value is kept because its marker is
  // still in the text.
  query.SQL().Add("order by DERS");
  EXPECT_EQ(query.ParamByName("list1").AsString(), "9");
  query.Open();
  // The WHERE writes Sinif for the SINIF column, so names match without case; class 9 has Fizik
  // three times and Biyoloji once, and DISTINCT with ORDER BY leaves two values.
  EXPECT_EQ(Column(query, "DERS"), "Biyoloji,Fizik");

  // A new value takes effect at the next open; closing unprepares.
  query.Close();
  EXPECT_FALSE(query.Prepared());
  query.ParamByName("list1").SetAsString("10");
  query.Open();
  EXPECT_TRUE(query.Prepared());
  // Class 10 holds Fizik (row 3) and Kimya (row 5).
  EXPECT_EQ(Column(query, "DERS"), "Fizik,Kimya");
  query.Close();

  // The runner's topic list: two parameters, the question count per topic.
  query.SQL().Clear();
  // Clearing the text leaves no parameters.
  EXPECT_EQ(query.Params().Count(), 0);
  query.SQL().Add("SELECT KONU, COUNT(*) AS n FROM Velimora WHERE SINIF = :snf AND DERS = :drs GROUP BY KONU");
  query.ParamByName("snf").SetAsString("9");
  query.ParamByName("drs").SetAsString("Fizik");
  query.Open();
  // Class 9 Fizik rows are 1 (Kuvvet) and 4 (Hareket); grouping orders by KONU ascending, so
  // Hareket comes first, each group counting one row.
  EXPECT_EQ(Column(query, "KONU"), "Hareket,Kuvvet");
  EXPECT_EQ(Column(query, "n"), "1,1");
  // The result is read-only even though this query never set ReadOnly.
  EXPECT_TRUE(query.ReadOnly());
  query.Close();

  // The runner walks the question rows, memos included.
  query.SQL().Clear();
  query.SQL().Add("SELECT * FROM Velimora WHERE SINIF = :snf ORDER BY Sira DESC");
  query.ParamByName("snf").SetAsString("9");
  query.Open();
  EXPECT_EQ(Column(query, "Sira"), "4,2,1");
  // Rows 4, 2 and 1 in descending Sira; row 2's NULL memo reads as an empty string, hence the
  // empty middle entry.
  EXPECT_EQ(Column(query, "SORU"), "s4,,s1");
}

TEST_F(Query, ParameterMarkers) {
  TKRVQuery& query = NewQuery();
  query.SQL().Add("SELECT \":\" AS c, Sira FROM Velimora WHERE Sira = :k OR Sira = :K");
  // The colon inside the double-quoted text is not a marker, and :k and :K are one parameter, so
  // one is listed.
  ASSERT_EQ(query.Params().Count(), 1);
  query.ParamByName("k").SetAsInteger(3);
  query.Open();
  // Both conditions test Sira = 3, so one row comes back.
  EXPECT_EQ(Column(query, "Sira"), "3");
  EXPECT_EQ(Column(query, "c"), ":");
  query.Close();
  // Without ParamCheck the list stays as it is.
  query.SetParamCheck(false);
  query.SQL().Add("AND DERS = :other");
  // With ParamCheck off, adding a line with :other leaves the list at one parameter.
  EXPECT_EQ(query.Params().Count(), 1);
}

TEST_F(Query, MasterFieldsFillUnboundParameters) {
  TKRVQuery& master = NewQuery();
  master.SQL().Add("SELECT DISTINCT SINIF FROM Velimora ORDER BY SINIF DESC");
  auto* source = new platform::TDataSource(&Owner());
  source->SetDataSet(&master);
  TKRVQuery& detail = NewQuery();
  // The detail never sets :SINIF, so it takes the master's current SINIF value through the data
  // source.
  detail.SQL().Add("SELECT Sira FROM Velimora WHERE SINIF = :SINIF ORDER BY Sira");
  detail.SetDataSource(source);
  master.Open();
  detail.Open();
  // The master sorts SINIF as text descending, so "9" comes before "10"; its first row gives the
  // class 9 rows 1, 2 and 4.
  EXPECT_EQ(Column(detail, "Sira"), "1,2,4");
  master.Next();
  // Moving the master to "10" runs the detail again, giving rows 3 and 5.
  EXPECT_EQ(Column(detail, "Sira"), "3,5");
}

// The database component's SilentMode is on only while the cursor is made, whatever the
// request gives.
TEST_F(Query, SilentModeIsRestoredAfterEveryOpen) {
  auto* database = new TKRVDatabase(&Owner());
  database->SetDatabaseName("MEMORY");
  database->SetKeepConnection(true);
  database->Open();
  TKRVQuery& query = NewQuery();
  query.SQL().Add("SELECT nothere FROM Velimora");
  // The unknown column raises 30197, and SilentMode must still be off after the failed open.
  EXPECT_EQ(testing::ErrorCode([&] { query.Open(); }), 30197);
  EXPECT_FALSE(database->SilentMode());
  query.SQL().Clear();
  query.SQL().Add("SELECT Sira FROM Velimora");
  query.Open();
  // The query takes the database component already open under MEMORY.
  EXPECT_EQ(query.Database(), database);
  EXPECT_FALSE(database->SilentMode());
}

TEST_F(Query, Errors) {
  TKRVQuery& query = NewQuery();
  // With no text, Open raises 20034 and Prepare 30142.
  EXPECT_EQ(testing::ErrorCode([&] { query.Open(); }), 20034);
  EXPECT_EQ(testing::ErrorCode([&] { query.Prepare(); }), 30142);
  query.SQL().Add("SELECT Sira FROM Velimora");
  query.Open();
  // Preparing a query that is already open raises 30141.
  EXPECT_EQ(testing::ErrorCode([&] { query.Prepare(); }), 30141);
  query.Close();
  // An engine error passes unchanged and leaves the query closed and unprepared.
  query.SQL().Clear();
  query.SQL().Add("SELECT nothere FROM Velimora");
  EXPECT_EQ(testing::ErrorCode([&] { query.Open(); }), 30197);
  EXPECT_FALSE(query.Active());
}

// ---- what the programs rely on ----------------------------------------------------------

// The question table with the spellings that tell the rules apart: a subject in two letter
// cases and with a trailing blank, Turkish letters, a repeated row and a NULL question.
class QueryContract : public testing::StatementTest {
 protected:
  QueryContract() {
    // Rows 1 and 8 are the same 9. SINIF / Fizik / Kuvvet entry apart from Sira and memo; row 2
    // differs only by lower-case fizik and row 4 by a trailing blank.
    std::vector<std::vector<std::string>> rows = {
        {"1", "9. SINIF", "Fizik", "Kuvvet", kRtf},          {"2", "9. SINIF", "fizik", "Kuvvet", "NULL"},
        {"3", "9. SINIF", "Fizik", "Işık", "s3"},           {"4", "9. SINIF", "Fizik ", "Kuvvet", "s4"},
        {"5", "10. SINIF", "Çevre", "Su", "s5"},            {"6", "9. SINIF", "Fizik", "İş", "s6"},
        {"7", "9. SINIF", "Coğrafya", "Kuvvet", "s7"},      {"8", "9. SINIF", "Fizik", "Kuvvet", "s8"}};
    // The engine holds text in code page 1254, as the components store it.
    for (auto& row : rows)
      for (size_t column = 1; column < 4; ++column) row[column] = platform::Utf8ToCp1254(row[column]);
    const TKRVFieldDefs fields = testing::MakeFields({{"Sira", dtInteger}, {"SINIF", dtString, 40},
                                                      {"DERS", dtString, 40}, {"KONU", dtString, 50}, {"SORU", dtMemo}});
    MakeTable("Velimora", fields, rows);
    // Bos has the same fields and no rows.
    MakeTable("Bos", fields, {});
  }

  TKRVQuery& NewQuery(const std::vector<std::string>& lines) {
    auto* query = new TKRVQuery(&Owner());
    query->SetDatabaseName("MEMORY");
    // Every query made by this helper is read-only.
    query->SetReadOnly(true);
    for (const std::string& line : lines) query->SQL().Add(line);
    return *query;
  }

  // Every row from First on: columns joined by ",", rows by "|".
  static std::string Result(TKRVQuery& query) {
    std::string out;
    for (query.First(); !query.Eof(); query.Next()) {
      if (!out.empty()) out += '|';
      // Columns are read by position, so the output follows the result's column order.
      for (int column = 0; column < query.Fields().Count(); ++column) {
        if (column > 0) out += ',';
        out += query.Fields()[column]->AsString();
      }
    }
    return out;
  }

  // A memo value with braces and backslashes, compared byte for byte against what the query
  // returns.
  static constexpr const char* kRtf = "{\\rtf1\\ansi\\ansicpg1254 Kuvvet nedir\\'fe\\par}";
};

// Requests as the programs send them, their string parameters set by name, and the rows that
// come back in order.
TEST_F(QueryContract, RequestsAndTheirRows) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::pair<std::string, std::string>> params;
    std::string rows;
  };
  // Each case lists its text lines, its named string parameters and the expected rows in Result's
  // format; for example, 9. SINIF with exactly Fizik matches rows 1, 3, 6 and 8, whose topics
  // Kuvvet, Işık, İş and Kuvvet reduce under DISTINCT to Işık, İş and Kuvvet. The quoted parameter
  // value is compared as one string, so no KONU equals it.
  const Case cases[] = {
      {"the lines are joined by line ends", {"Select Sira from Velimora", "order by Sira DESC"}, {},
       "8|7|6|5|4|3|2|1"},
      {"DISTINCT keeps values that differ in case or by a trailing blank; ORDER BY sorts them, lower case first",
       {"Select distinct DERS from Velimora", "Where SINIF=:snf", "order by DERS"},
       {{"snf", "9. SINIF"}},
       "Coğrafya|fizik|Fizik|Fizik "},
      {"DISTINCT removes rows whose selected values are all equal",
       {"Select distinct SINIF,DERS from Velimora", "order by SINIF,DERS"},
       {},
       "10. SINIF,Çevre|9. SINIF,Coğrafya|9. SINIF,fizik|9. SINIF,Fizik|9. SINIF,Fizik "},
      {"ORDER BY follows the Turkish alphabet: I before İ, C before Ç",
       {"Select distinct KONU from Velimora", "Where (SINIF=:snf) AND (DERS=:drs)", "order by KONU"},
       {{"snf", "9. SINIF"}, {"drs", "Fizik"}},
       "Işık|İş|Kuvvet"},
      {"= with a string parameter matches exactly; without ORDER BY the table's order",
       {"Select Sira from Velimora", "Where DERS=:drs"}, {{"drs", "Fizik"}}, "1|3|6|8"},
      {"= with a quoted text is case-sensitive", {"Select Sira from Velimora Where DERS='fizik'"}, {}, "2"},
      {"a trailing blank counts; a text in double quotes is a string too",
       {"Select Sira from Velimora Where DERS=\"Fizik \""}, {}, "4"},
      {"AND of parenthesised comparisons holds when all do",
       {"Select Sira from Velimora", "Where (SINIF=:snf) AND (DERS=:drs) AND (KONU=:kn)"},
       {{"snf", "9. SINIF"}, {"drs", "Fizik"}, {"kn", "Kuvvet"}},
       "1|8"},
      {"AND of parenthesised comparisons fails when one does",
       {"Select Sira from Velimora", "Where (SINIF=:snf) AND (DERS=:drs) AND (KONU=:kn)"},
       {{"snf", "10. SINIF"}, {"drs", "Fizik"}, {"kn", "Kuvvet"}},
       ""},
      {"a value is bound to every marker of its name",
       {"Select Sira from Velimora", "Where (DERS=:v) AND (KONU<>:v)"}, {{"v", "Fizik"}}, "1|3|6|8"},
      {"a value with quotes is a value", {"Select Sira from Velimora Where KONU=:kn"}, {{"kn", "Su' OR 'a'='a"}}, ""},
      {"Select * gives the table's columns in order", {"Select * from Velimora Where Sira=5"}, {},
       "5,10. SINIF,Çevre,Su,s5"},
      {"the columns come in select-list order", {"Select KONU, Sira from Velimora Where Sira=5"}, {}, "Su,5"},
      {"a memo gives its stored bytes", {"Select SORU from Velimora Where Sira=1"}, {}, kRtf},
      {"an empty table gives no rows", {"Select distinct SINIF,DERS from Bos", "order by SINIF"}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh query per case, so no text, parameter value or open state carries over from an
    // earlier case.
    TKRVQuery& query = NewQuery(c.lines);
    // Values are set by name after the text is in place, since the markers create the parameters.
    for (const auto& [name, value] : c.params) query.ParamByName(name).SetAsString(value);
    query.Open();
    EXPECT_EQ(Result(query), c.rows);
    query.Close();
  }
}

// The dataset operations the programs call on a query, and what each relies on.
TEST_F(QueryContract, OperationsOnAQuery) {
  // Each case builds its own queries inside its lambda, capturing the fixture by reference for
  // NewQuery and Owner.
  const struct {
    const char* name;
    std::function<void()> check;
  } cases[] = {
      {"an empty result opens at Eof with RecordCount 0",
       [&] {
         // No row of this table has DERS Kimya.
         TKRVQuery& query = NewQuery({"Select * from Velimora Where DERS='Kimya'"});
         query.Open();
         EXPECT_TRUE(query.Eof());
         EXPECT_EQ(query.RecordCount(), 0);
       }},
      {"RecNo counts from 1; the last row's is RecordCount; Next on it gives Eof",
       [&] {
         TKRVQuery& query = NewQuery({"Select * from Velimora", "Where (SINIF=:snf) AND (DERS=:drs)"});
         query.ParamByName("snf").SetAsString("9. SINIF");
         query.ParamByName("drs").SetAsString("Fizik");
         query.Open();
         // Only rows 1, 3, 6 and 8 have DERS exactly Fizik; rows 2 (fizik) and 4 (Fizik with a
         // blank) do not match.
         EXPECT_EQ(query.RecordCount(), 4);
         query.First();
         // RecordCount is read on every pass, so it must stay 4 while the cursor moves.
         for (int expected = 1; expected <= query.RecordCount(); ++expected) {
           EXPECT_EQ(query.RecNo(), expected);
           EXPECT_FALSE(query.Eof());
           query.Next();
         }
         EXPECT_TRUE(query.Eof());
       }},
      {"a change of the text closes an open query; a value survives while its marker does",
       [&] {
         TKRVQuery& query = NewQuery({"Select distinct DERS from Velimora", "Where SINIF=:snf"});
         query.ParamByName("snf").SetAsString("10. SINIF");
         query.Open();
         // Changing the text of the open query closes it, yet snf keeps its value because its
         // marker remains.
         query.SQL().Add("order by DERS");
         EXPECT_FALSE(query.Active());
         query.Open();
         // Only row 5 is in 10. SINIF.
         EXPECT_EQ(Result(query), "Çevre");
         query.SQL().Clear();
         EXPECT_FALSE(query.Active());
         // Clearing the text closes the query and drops the parameter.
         EXPECT_EQ(query.Params().Count(), 0);
       }},
      {"Params by position, in order of first appearance",
       [&] {
         TKRVQuery& query =
             NewQuery({"Select Sira from Velimora", "Where (KONU=:kn) AND (DERS=:drs) AND (SINIF=:snf) AND (KONU=:kn)"});
         ASSERT_EQ(query.Params().Count(), 3);
         EXPECT_EQ(query.Params()[0].Name(), "kn");
         EXPECT_EQ(query.Params()[1].Name(), "drs");
         EXPECT_EQ(query.Params()[2].Name(), "snf");
         query.Params()[0].SetAsString("İş");
         query.Params()[1].SetAsString("Fizik");
         query.Params()[2].SetAsString("9. SINIF");
         query.Open();
         // KONU İş, DERS Fizik and 9. SINIF match row 6 only.
         EXPECT_EQ(Result(query), "6");
       }},
      {"opening connects the database component first",
       [&] {
         auto* database = new TKRVDatabase(&Owner());
         database->SetDatabaseName("MEMORY");
         // The component starts unconnected, so the connection seen afterwards comes from Open.
         ASSERT_FALSE(database->Connected());
         TKRVQuery& query = NewQuery({"Select Sira from Velimora Where Sira=1"});
         query.Open();
         EXPECT_TRUE(database->Connected());
         EXPECT_EQ(query.Database(), database);
         EXPECT_EQ(Result(query), "1");
         query.Close();
       }},
      {"a NULL memo as a variant converts to an empty text",
       [&] {
         // Row 2's memo was stored as NULL.
         TKRVQuery& query = NewQuery({"Select SORU from Velimora Where Sira=2"});
         query.Open();
         const platform::Variant value = query.Fields()[0]->AsVariant();
         EXPECT_TRUE(value.IsNull());
         // VarToStr turns the NULL variant into an empty text, the same as AsString.
         EXPECT_EQ(platform::VarToStr(value, query.Format()), "");
         EXPECT_EQ(query.Fields()[0]->AsString(), "");
       }},
      {"a closed query has no rows to move over",
       [&] {
         TKRVQuery& query = NewQuery({"Select Sira from Velimora"});
         query.Open();
         query.Close();
         EXPECT_FALSE(query.Active());
         // Moving on a closed query throws rather than giving an empty walk.
         EXPECT_ANY_THROW(query.First());
       }},
  };
  for (const auto& c : cases) {
    // The trace names the failing case in any assertion message.
    SCOPED_TRACE(c.name);
    c.check();
  }
}

}  // namespace
}  // namespace korvel
