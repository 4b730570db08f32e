// The query component over memory tables: the programs' list requests with their
// parameters, parameter values kept across text changes, preparing and closing, the master
// link, and the errors of empty and misplaced requests.
#include <gtest/gtest.h>

#include <string>

#include "engine/sql/query.h"
#include "engine/sql/select_execution_test_support.h"
#include "platform/db/data_source.h"

namespace korvel {
namespace {

using testing::MakeFields;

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

  TKRVQuery& NewQuery() {
    auto* query = new TKRVQuery(&Owner());
    query->SetDatabaseName("MEMORY");
    return *query;
  }

  // The values of field `name` of every row, joined by ",".
  static std::string Column(TKRVQuery& query, const char* name) {
    std::string out;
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
  ASSERT_EQ(query.Params().Count(), 1);
  query.Params()[0].SetAsString("9");
  query.SQL().Add("order by DERS");
  EXPECT_EQ(query.ParamByName("list1").AsString(), "9");
  query.Open();
  EXPECT_EQ(Column(query, "DERS"), "Biyoloji,Fizik");

  // A new value takes effect at the next open; closing unprepares.
  query.Close();
  EXPECT_FALSE(query.Prepared());
  query.ParamByName("list1").SetAsString("10");
  query.Open();
  EXPECT_TRUE(query.Prepared());
  EXPECT_EQ(Column(query, "DERS"), "Fizik,Kimya");
  query.Close();

  // The runner's topic list: two parameters, the question count per topic.
  query.SQL().Clear();
  EXPECT_EQ(query.Params().Count(), 0);
  query.SQL().Add("SELECT KONU, COUNT(*) AS n FROM Velimora WHERE SINIF = :snf AND DERS = :drs GROUP BY KONU");
  query.ParamByName("snf").SetAsString("9");
  query.ParamByName("drs").SetAsString("Fizik");
  query.Open();
  EXPECT_EQ(Column(query, "KONU"), "Hareket,Kuvvet");
  EXPECT_EQ(Column(query, "n"), "1,1");
  EXPECT_TRUE(query.ReadOnly());
  query.Close();

  // The runner walks the question rows, memos included.
  query.SQL().Clear();
  query.SQL().Add("SELECT * FROM Velimora WHERE SINIF = :snf ORDER BY Sira DESC");
  query.ParamByName("snf").SetAsString("9");
  query.Open();
  EXPECT_EQ(Column(query, "Sira"), "4,2,1");
  EXPECT_EQ(Column(query, "SORU"), "s4,,s1");
}

TEST_F(Query, ParameterMarkers) {
  TKRVQuery& query = NewQuery();
  query.SQL().Add("SELECT \":\" AS c, Sira FROM Velimora WHERE Sira = :k OR Sira = :K");
  ASSERT_EQ(query.Params().Count(), 1);
  query.ParamByName("k").SetAsInteger(3);
  query.Open();
  EXPECT_EQ(Column(query, "Sira"), "3");
  EXPECT_EQ(Column(query, "c"), ":");
  query.Close();
  // Without ParamCheck the list stays as it is.
  query.SetParamCheck(false);
  query.SQL().Add("AND DERS = :other");
  EXPECT_EQ(query.Params().Count(), 1);
}

TEST_F(Query, MasterFieldsFillUnboundParameters) {
  TKRVQuery& master = NewQuery();
  master.SQL().Add("SELECT DISTINCT SINIF FROM Velimora ORDER BY SINIF DESC");
  auto* source = new platform::TDataSource(&Owner());
  source->SetDataSet(&master);
  TKRVQuery& detail = NewQuery();
  detail.SQL().Add("SELECT Sira FROM Velimora WHERE SINIF = :SINIF ORDER BY Sira");
  detail.SetDataSource(source);
  master.Open();
  detail.Open();
  EXPECT_EQ(Column(detail, "Sira"), "1,2,4");
  master.Next();
  EXPECT_EQ(Column(detail, "Sira"), "3,5");
}

TEST_F(Query, Errors) {
  TKRVQuery& query = NewQuery();
  EXPECT_EQ(testing::ErrorCode([&] { query.Open(); }), 20034);
  EXPECT_EQ(testing::ErrorCode([&] { query.Prepare(); }), 30142);
  query.SQL().Add("SELECT Sira FROM Velimora");
  query.Open();
  EXPECT_EQ(testing::ErrorCode([&] { query.Prepare(); }), 30141);
  query.Close();
  // An engine error passes unchanged and leaves the query closed and unprepared.
  query.SQL().Clear();
  query.SQL().Add("SELECT nothere FROM Velimora");
  EXPECT_EQ(testing::ErrorCode([&] { query.Open(); }), 30197);
  EXPECT_FALSE(query.Active());
}

}  // namespace
}  // namespace korvel
