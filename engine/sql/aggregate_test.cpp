// The aggregates through the protocol the grouping drives: ResetAggregate, Accumulate per
// row, GetValue; SetCount for COUNT(*).
#include <gtest/gtest.h>

#include "engine/sql/expression_test_support.h"

namespace korvel {
namespace {

using namespace korvel::testing;

// X holds 1, NULL, 2, 2, 1; S holds a, A, b, NULL, a; F holds 1.5, NULL, 2.5, 2.5, NULL; C holds
// 1, NULL, 2, 2, NULL. So COUNT(X) is 4, SUM(X) is 6, AVG(X) is 6 / 4 = 1.5, SUM(DISTINCT X) is 1
// + 2 = 3, and AVG(DISTINCT F) is (1.5 + 2.5) / 2 = 2.
TestRows Group() {
  TestRows rows("T", {{"X", dtInteger}, {"S", dtString, 10}, {"F", dtFloat}, {"C", dtCurrency}});
  rows.Add({Int(1), Str("a"), Dbl(1.5), Dbl(1)});
  rows.Add({Null(), Str("A"), Null(), Null()});
  rows.Add({Int(2), Str("b"), Dbl(2.5), Dbl(2)});
  rows.Add({Int(2), Null(), Dbl(2.5), Dbl(2)});
  rows.Add({Int(1), Str("a"), Null(), Null()});
  return rows;
}

// The aggregate's result over rows [first, last).
std::string Aggregate(std::string_view sql, TestRows& rows, size_t first = 0, size_t last = SIZE_MAX) {
  Parsed p(sql, &rows, nullptr, nullptr, false);
  // Each group starts with ResetAggregate, then Accumulate runs once per row after MoveTo
  // positions the rows.
  p->Root()->ResetAggregate();
  // The bound is clamped to the row count, so the default SIZE_MAX covers every row and a last of
  // 0 gives an empty group.
  for (size_t i = first; i < std::min(last, rows.Count()); ++i) {
    rows.MoveTo(i);
    p->Root()->Accumulate();
  }
  return Shown(p->GetValue(true));
}

TEST(Aggregates, Results) {
  TestRows rows = Group();
  const struct {
    const char* sql;
    const char* value;
  } cases[] = {
      {"COUNT(*)", "7:5"},
      {"COUNT(X)", "7:4"},
      {"COUNT(DISTINCT X)", "7:2"},
      {"COUNT(DISTINCT S)", "7:3"},
      {"SUM(X)", "8:6"},
      {"SUM(DISTINCT X)", "8:3"},
      {"SUM(F)", "13:6,5"},
      {"SUM(C)", "22:5"},
      {"AVG(X)", "13:1,5"},
      {"AVG(DISTINCT F)", "13:2"},
      {"MIN(X)", "7:1"},
      {"MAX(S)", "3:b"},
      {"MIN(S)", "3:a"},
      {"SUM(X) * 10 + COUNT(*)", "8:65"},
  };
  // The last case is 6 * 10 + 5 = 65: aggregate results combine in ordinary arithmetic.
  for (const auto& c : cases) EXPECT_EQ(Aggregate(c.sql, rows), c.value) << c.sql;
  // Without regard to case "a" and "A" are equal, and the one kept first stays.
  EXPECT_EQ(Aggregate("MAX(S)", rows, 0, 2), "3:a");
  // Row 1 alone holds A, so MIN gives it unchanged.
  EXPECT_EQ(Aggregate("MIN(S)", rows, 1, 2), "3:A");
}

TEST(Aggregates, EmptyGroupsAndErrors) {
  TestRows rows = Group();
  // Row 1 has X NULL: COUNT gives 0, while SUM and AVG give NULL. An empty range gives NULL for
  // MAX as well.
  EXPECT_EQ(Aggregate("COUNT(X)", rows, 1, 2), "7:0");
  EXPECT_EQ(Aggregate("SUM(X)", rows, 1, 2), "null");
  EXPECT_EQ(Aggregate("AVG(X)", rows, 1, 2), "null");
  EXPECT_EQ(Aggregate("MAX(X)", rows, 0, 0), "null");
  // SUM and AVG of a string each fail with an error of their own.
  EXPECT_EQ(ErrorOf([&] { Aggregate("SUM(S)", rows); }),
            "Not numeric argument in numeric operator 'SUM' - Native error: 30132");
  EXPECT_EQ(ErrorOf([&] { Aggregate("AVG(S)", rows); }),
            "Not numeric argument in numeric operator 'AVG' - Native error: 30133");
}

TEST(Aggregates, GroupsAndCounts) {
  TestRows rows = Group();
  Parsed p("COUNT(DISTINCT X) * 100 + COUNT(*)", &rows, nullptr, nullptr, false);
  EXPECT_TRUE(p->IsAggregated());
  EXPECT_FALSE(p->Root()->IsCountStar());
  // Two groups: rows 0-2 and 3-4; each starts afresh.
  std::string results;
  // Rows 0-2 have X 1, NULL, 2, giving 2 * 100 + 3 = 203. Rows 3-4 have 2, 1, giving 2 * 100 + 2 =
  // 202. So ResetAggregate also clears the distinct values already seen.
  for (const auto& [first, last] : {std::pair<size_t, size_t>{0, 3}, {3, 5}}) {
    p->Root()->ResetAggregate();
    for (size_t i = first; i < last; ++i) {
      rows.MoveTo(i);
      p->Root()->Accumulate();
    }
    results += Shown(p->GetValue()) + " ";
  }
  EXPECT_EQ(results, "7:203 7:202 ");
  Parsed star("COUNT(*)", &rows, nullptr, nullptr, false);
  EXPECT_TRUE(star->Root()->IsCountStar());
  // SetCount gives COUNT(*) its result with no row accumulated.
  star->Root()->SetCount(1234);
  EXPECT_EQ(Shown(star->GetValue()), "7:1234");
  Parsed plain("X + 1", &rows, nullptr, nullptr, false);
  EXPECT_FALSE(plain->IsAggregated());
  // The list is split at semicolons, and the qualified T.X matches the column X.
  EXPECT_TRUE(plain->Root()->UsesOnlyColumns("T.X;Y"));
  EXPECT_FALSE(plain->Root()->UsesOnlyColumns("Y"));
  Parsed mixed("SUM(F) + X", &rows, nullptr, nullptr, false);
  // A column inside an aggregate is not required: only X, outside SUM, must be listed.
  EXPECT_TRUE(mixed->Root()->UsesOnlyColumns("X"));
  EXPECT_EQ(mixed->GetDataType(), dtFloat);
}

}  // namespace
}  // namespace korvel
