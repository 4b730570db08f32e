/*
 * Blends each RGB channel of the two colours separately and builds an opaque result, so the
 * inputs' alpha takes no part.
 */
#include "apps/quiz/blend_color.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velimora {

namespace {

int BlendChannel(int c1, int c2, int i, int n) {
  if (n == 0) return c1;
  // The product is 64-bit, so a large i cannot overflow it.
  const int64_t product = static_cast<int64_t>(i) * (c2 - c1);
  const double value = std::trunc(static_cast<double>(product) / n + c1);
  return static_cast<int>(std::clamp(value, 0.0, 255.0));
}

}  // namespace

QRgb BlendColor(QRgb c1, QRgb c2, int i, int n) {
  return qRgb(BlendChannel(qRed(c1), qRed(c2), i, n), BlendChannel(qGreen(c1), qGreen(c2), i, n),
              BlendChannel(qBlue(c1), qBlue(c2), i, n));
}

}  // namespace velimora
