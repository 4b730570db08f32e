/*
 * Tests TStringList: joining and splitting lines at each kind of line end, the change
 * notifications for single edits and batched ones, case-insensitive IndexOf, and the index checks
 * with their error message.
 */
#include "platform/db/string_list.h"

#include <gtest/gtest.h>

#include "platform/db/db_errors.h"

namespace platform {
namespace {

TEST(StringList, TextJoinsAndSplitsLines) {
  TStringList list;
  list.Add("Select distinct SINIF,DERS from Velimora");
  list.Add("order by SINIF");
  EXPECT_EQ(list.Text(), "Select distinct SINIF,DERS from Velimora\r\norder by SINIF\r\n");
  const struct {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nb\r\n", {"a", "b"}}, {"a\nb", {"a", "b"}},     {"a\rb\r", {"a", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}}, {"", {}}, {"\r\n", {""}},
  };
  for (const auto& c : cases) {
    list.SetText(c.text);
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
    EXPECT_EQ(lines, c.lines) << c.text;
  }
}

TEST(StringList, EveryChangeIsReportedAndABatchOnce) {
  TStringList list;
  int changing = 0;
  int changed = 0;
  list.OnChanging = [&](TObject*) { ++changing; };
  list.OnChange = [&](TObject*) { ++changed; };
  list.Add("a");
  list.Add("b");
  list.Put(0, "c");
  list.Delete(1);
  // There are four edits (two adds, a Put and a Delete), and each sends one OnChanging and one
  // OnChange.
  EXPECT_EQ(changed, 4);
  EXPECT_EQ(changing, 4);
  list.Clear();
  list.Clear();  // already empty: no change
  EXPECT_EQ(changed, 5);
  list.BeginUpdate();
  list.Add("x");
  list.Add("y");
  // The nested pair must not end the outer batch, so the count stays at 5 until the outer
  // EndUpdate.
  list.BeginUpdate();
  list.EndUpdate();
  EXPECT_EQ(changed, 5);
  list.EndUpdate();
  EXPECT_EQ(changed, 6);
  EXPECT_EQ(changing, 6);
  TStringList other{"1", "2"};
  // Assign and SetText each batch their Clear and Adds, so each adds exactly one change.
  list.Assign(other);
  EXPECT_EQ(changed, 7);
  EXPECT_TRUE(list.Equals(other));
  list.SetText("p\r\nq");
  EXPECT_EQ(changed, 8);
}

TEST(StringList, IndexesAreChecked) {
  TStringList list{"Sınıf", "ders"};
  // The case fold matches "SINIF" to "Sınıf" with its dotless ı.
  EXPECT_EQ(list.IndexOf("SINIF"), 0);
  EXPECT_EQ(list.IndexOf("DERS"), 1);
  EXPECT_EQ(list.IndexOf("konu"), -1);
  try {
    list.Get(2);
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (2)");
  }
  // Index 3 is past Count, which is 2, so even Insert refuses it. Index 2, in the next line,
  // appends.
  EXPECT_THROW(list.Insert(3, "x"), EDatabaseError);
  list.Insert(2, "konu");
  EXPECT_EQ(list[2], "konu");
  EXPECT_THROW(list.Delete(-1), EDatabaseError);
}

}  // namespace
}  // namespace platform
