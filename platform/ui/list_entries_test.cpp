// The case-ignoring search of a list's entries, as a table of named cases: Turkish letter
// pairs are equal, other letters and lengths are not, and the first equal entry is found.
#include "platform/ui/list_entries.h"

#include <gtest/gtest.h>

#include <QComboBox>

namespace platform {
namespace {

TEST(ListEntries, FindsTheFirstEntryEqualIgnoringCaseByTurkishRules) {
  QComboBox list;
  list.addItems({QStringLiteral("9. SINIF"), QStringLiteral("İLK"), QStringLiteral("KÜMELER"),
                 QStringLiteral("kümeler")});
  struct Case {
    const char* Name;
    const char* Text;
    int Index;
  };
  const Case cases[] = {
      {"same text", "9. SINIF", 0},
      {"dotless ı is the small I", "9. sınıf", 0},
      {"dotted i is the small İ", "ilk", 1},
      {"a dotted i is not the small I", "9. sinif", -1},
      {"a dotless ı is not the small İ", "ılk", -1},
      {"the first of two spellings", "Kümeler", 2},
      {"another letter", "KUMELER", -1},
      {"a longer text", "İLKOKUL", -1},
      {"empty", "", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(FindEntryIgnoringCase(list, QString::fromUtf8(c.Text)), c.Index) << c.Name;
}

}  // namespace
}  // namespace platform
