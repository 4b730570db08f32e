// Filter texts of a table component compiled by the SQL layer: what RegisterSqlServices
// plugs into the local cursor, run through the real table over the question table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/access/access_test_support.h"
#include "engine/access/filter_compiler.h"
#include "engine/sql/sql_services.h"

namespace korvel {
namespace {

using testing::ErrorCode;

class SqlFilter : public testing::QuestionTable {
 protected:
  SqlFilter() {
    RegisterSqlServices();
    AddQuestion("9", "Tarih", "Atatürk'ün hayatı", "İlk soru");
    AddQuestion("9", "Tarih", "atatürk'ün hayatı", "İkinci soru");
    AddQuestion("10", "Fizik", "Kuvvet", "Üçüncü soru: ağırlık");
    AddQuestion("11", "Fizik", "Atatürk", "Dördüncü soru");
    AddQuestion("11", "Kimya", "Karışımlar", "Besinci soru");
  }
  ~SqlFilter() override { SetFilterCompiler(nullptr); }

  // The questions (SORU) that pass `filter` under `options`, in table order.
  std::vector<std::string> Passing(const std::string& filter, platform::TFilterOptions options) {
    table->SetFiltered(false);
    table->SetFilterOptions(options);
    table->SetFilter(filter);
    table->SetFiltered(true);
    std::vector<std::string> seen;
    for (table->First(); !table->Eof(); table->Next()) seen.push_back(fields->Memos[0]->AsString());
    return seen;
  }
};

TEST_F(SqlFilter, TextsSelectTheRowsTheySay) {
  using V = std::vector<std::string>;
  const platform::TFilterOptions none = 0, exact = platform::foNoPartialCompare;
  const struct {
    const char* filter;
    platform::TFilterOptions options;
    V rows;
  } cases[] = {
      // The editor's topic filter, quotes doubled, matches the topic exactly.
      {"KONU = 'Atatürk''ün hayatı'", exact, {"İlk soru"}},
      {"KONU = 'Atatürk''ün hayatı'", platform::foCaseInsensitive, {"İlk soru", "İkinci soru"}},
      // A trailing "*" is a prefix only with partial comparison.
      {"KONU = 'Atatürk*'", none, {"İlk soru", "Dördüncü soru"}},
      {"KONU = 'Atatürk*'", exact, {}},
      {"SINIF = '9' AND DERS <> 'Fizik'", none, {"İlk soru", "İkinci soru"}},
      {"Sira >= 3 AND Sira < 5 OR SINIF = '9'", none, {"İlk soru", "İkinci soru", "Üçüncü soru: ağırlık", "Dördüncü soru"}},
      // A memo column is read from the row's stored value (ASCII text: the dataset stores a
      // memo's text as it is given).
      {"SORU = 'Besinci soru' OR SORU IS NULL", none, {"Besinci soru"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Passing(c.filter, c.options), c.rows) << c.filter;
}

TEST_F(SqlFilter, ABadTextIsRefusedAndTheFilterInForceStays) {
  EXPECT_EQ(Passing("DERS = 'Fizik'", 0).size(), 2u);
  const struct {
    const char* filter;
    int code;
  } cases[] = {
      {"DERS = 'Fizik' DERS", 20260},   // tokens after the expression
      {"   ", 30119},                    // blank
      {"KONU = '日本'", 40614},          // no byte in the engine's code page
      {"YOK = 1", 30115},                // unknown column
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorCode([&] { table->SetFilter(c.filter); }), c.code) << c.filter;
  EXPECT_EQ(table->Filter(), "DERS = 'Fizik'");
  EXPECT_EQ(table->RecordCount(), 2);
}

}  // namespace
}  // namespace korvel
