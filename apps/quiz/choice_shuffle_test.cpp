#include "apps/quiz/choice_shuffle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace velimora {
namespace {

TEST(ChoiceShuffle, EveryOrderOfTheFourAnswersIsEquallyLikely) {
  TChoiceShuffle shuffle(20261214);
  std::map<std::array<int, 4>, int> seen;
  constexpr int kDraws = 24'000;
  for (int draw = 0; draw < kDraws; ++draw) {
    const std::array<int, 4> order = shuffle.Next();
    std::array<int, 4> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted, (std::array<int, 4>{5, 6, 7, 8}));
    ++seen[order];
  }
  ASSERT_EQ(seen.size(), 24u);
  // 1,000 expected each; five standard deviations either side.
  for (const auto& [order, count] : seen) {
    EXPECT_GT(count, 850);
    EXPECT_LT(count, 1150);
  }
}

TEST(ChoiceShuffle, OrdersDrawnOneAfterAnotherVary) {
  // The generator runs on from one question to the next, so questions shown in quick
  // succession do not share an order; two shuffles seeded from the system differ.
  TChoiceShuffle first, second;
  std::set<std::array<int, 4>> orders;
  bool differ = false;
  for (int draw = 0; draw < 50; ++draw) {
    const auto order = first.Next();
    orders.insert(order);
    differ = differ || order != second.Next();
  }
  EXPECT_GT(orders.size(), 10u);
  EXPECT_TRUE(differ);
}

}  // namespace
}  // namespace velimora
