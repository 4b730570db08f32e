// The order in which the test screen shows a question's four answers: the column positions
// 5..8 of the question row (A, B, C, D), each once, in a uniformly random order.
//
// The order is drawn as the screen always drew it: a first value uniformly from 5..8, then
// each further value drawn again and again until it differs from every earlier one. The
// generator is seeded once, when the shuffle is made, and then keeps running: reseeding it
// from the clock before every question would give two questions shown within one clock tick
// the same order, and would make the order predictable from the time.
#pragma once

#include <array>
#include <cstdint>
#include <random>

namespace velimora {

class TChoiceShuffle {
 public:
  // Seeded from the system's entropy source.
  TChoiceShuffle();
  // A reproducible sequence, for tests.
  explicit TChoiceShuffle(uint64_t seed);

  // The next order: four distinct column positions from 5..8.
  std::array<int, 4> Next();

 private:
  std::mt19937_64 generator_;
};

}  // namespace velimora
