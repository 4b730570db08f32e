// Filling the selection lists from the rows of a dataset: alphabetical order by the Turkish
// alphabet, one entry per value ignoring case (first spelling wins), the first entry chosen.
#include "apps/quiz/selection_list.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>

#include "apps/quiz/quiz_test_support.h"

namespace velimora {
namespace {

// Builds one-column tables of values in the in-memory engine and reads the combo box back, so that
// FillList can be checked against hand-made rows.
class SelectionList : public testing::QuestionBankTest {
 protected:
  // An open one-column table holding `values` in this order.
  korvel::TKRVTable& Values(const std::vector<std::string>& values) {
    // The fixture's own counter gives each call a fresh table name: "V1", "V2" and so on.
    const std::string name = "V" + std::to_string(++tables_);
    CreateMemoryTable(name, korvel::testing::MakeFields({{"DEGER", korvel::dtString, 50}}));
    korvel::TKRVTable& table = MemoryTable(name);
    table.Open();
    for (const std::string& value : values)
      table.AppendRecord({platform::Variant::FromString(platform::Utf8ToCp1254(value))});
    return table;
  }

  // The list's texts in display order, for comparison with the expected entries.
  static QStringList Entries(const QComboBox& list) {
    QStringList entries;
    for (int index = 0; index < list.count(); ++index) entries << list.itemText(index);
    return entries;
  }

  int tables_ = 0;
};

TEST_F(SelectionList, FillsInTurkishOrderOnceEachFirstSpellingWins) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    QStringList entries;
  };
  // Each case gives the rows in stored order and the entries expected after filling. Accented
  // letters sort right after their base letters, and "isi" and "ISI" both stay because upper-case
  // dotted i is "İ", not "I".
  const Case cases[] = {
      {"grades repeat with their subjects",
       {"7. SINIF", "5. SINIF", "5. SINIF", "6. SINIF", "5. SINIF"},
       {"5. SINIF", "6. SINIF", "7. SINIF"}},
      {"the Turkish alphabet",
       {"Ünlüler", "Çarpanlar", "Işık", "İklim", "Ses", "Şiir", "Zaman", "Ölçme", "Cebir", "Hücre", "Oran", "Göç",
        "Ğ harfi"},
       {"Cebir", "Çarpanlar", "Göç", "Ğ harfi", "Hücre", "Işık", "İklim", "Oran", "Ölçme", "Ses", "Şiir", "Ünlüler",
        "Zaman"}},
      {"letter case: the first spelling stays",
       {"fizik", "FİZİK", "Fizik", "ısı", "ISI", "İNSAN", "insan"},
       {"fizik", "ısı", "İNSAN"}},
      {"dotted and dotless i are different letters",
       {"isi", "ISI", "ıslak", "İslam"},
       {"ISI", "ıslak", "isi", "İslam"}},
      {"a quote in a value", {"\"Kip\" ekleri", "Ad"}, {"\"Kip\" ekleri", "Ad"}},
      {"no rows", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    korvel::TKRVTable& rows = Values(c.rows);
    QComboBox list;
    // A stale entry checks that FillList clears the list before filling it.
    list.addItem("from before");
    // The label's starting text must be replaced, with an empty text when no rows come.
    QLabel choice("lblsinif");
    FillList(list, rows, choice);
    EXPECT_EQ(Entries(list), c.entries);
    // An empty list has no current entry, so its index is -1.
    EXPECT_EQ(list.currentIndex(), c.entries.isEmpty() ? -1 : 0);
    EXPECT_EQ(choice.text(), c.entries.isEmpty() ? QString() : c.entries[0]);
    // Active() being false shows that FillList closed the query.
    EXPECT_FALSE(rows.Active()) << "the fill closes the query";
  }
}

}  // namespace
}  // namespace velimora
