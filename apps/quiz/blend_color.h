// The colour blend that the countdown timer and the colour button shade with.
#pragma once

#include <QRgb>

namespace velimora {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;

// Moves i/n of the way from c1 to c2: each of red, green and blue is
// trunc(i * (c2 - c1) / n + c1), the product in integers, the division and sum in floating
// point. With n = 0 the result is c1; channels are kept within 0..255.
QRgb BlendColor(QRgb c1, QRgb c2, int i, int n);

}  // namespace velimora
