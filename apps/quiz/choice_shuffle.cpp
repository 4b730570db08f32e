/*
 * Draws answer orders for the test screen from a 64-bit Mersenne Twister that each TChoiceShuffle
 * owns, seeded once from platform random bytes or from a given seed.
 */
#include "apps/quiz/choice_shuffle.h"

#include "platform/os/random.h"

namespace velimora {

namespace {

constexpr int kFirstChoiceColumn = 5;
constexpr int kChoiceCount = 4;

uint64_t EntropySeed() {
  uint64_t seed = 0;
  platform::RandomBytes(&seed, sizeof seed);
  return seed;
}

}  // namespace

TChoiceShuffle::TChoiceShuffle() : generator_(EntropySeed()) {}

TChoiceShuffle::TChoiceShuffle(uint64_t seed) : generator_(seed) {}

std::array<int, 4> TChoiceShuffle::Next() {
  std::uniform_int_distribution<int> draw(kFirstChoiceColumn, kFirstChoiceColumn + kChoiceCount - 1);
  std::array<int, 4> order{};
  order[0] = draw(generator_);
  for (int entry = 1; entry < kChoiceCount; ++entry) {
    bool repeated = true;
    // A repeat redraws only the current entry, so the last entry's loop ends when it draws the one
    // column still unused.
    while (repeated) {
      order[entry] = draw(generator_);
      repeated = false;
      for (int earlier = 0; earlier < entry && !repeated; ++earlier) repeated = order[earlier] == order[entry];
    }
  }
  return order;
}

}  // namespace velimora
