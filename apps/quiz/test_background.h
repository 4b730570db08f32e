// The background picture of the test screen and the window shape it gives.
//
// The picture (1224 x 590, stretched over the 855 x 546 window) carries the screen's fixed
// words and frames, so that the labels only add values: a light box at the top left with
// "SINIF", "DERS", "KONU" and "SAYI" one under another; a box with "SORU =" before the
// question number; two boxes at the top for the digit countdown and the hourglass; "DOĞRU" in
// green and "YANLIŞ" in red at the top right, each beside a square of its colour; a wide light
// box for the question; and the badges "A" to "D" left of the four answer boxes. All of it
// lies on a purple gradient in a rounded blue frame, with pure yellow outside the frame.
//
// Yellow is the window's colour key: yellow areas are see-through. A stretched (or
// compressed) picture keeps exact yellow only far from the frame, so the shape takes every
// pixel close to yellow (red and green at least 230, blue at most 40) as see-through.
#pragma once

#include <QBitmap>
#include <QImage>
#include <QRgb>
#include <QSize>

namespace velimora {

inline constexpr QSize kTestPictureSize{1224, 590};
inline constexpr QSize kTestWindowSize{855, 546};
inline constexpr QRgb kTransparentKey = qRgb(255, 255, 0);

// The picture at its own size.
QImage DrawTestBackground();

// Whether a pixel counts as the colour key.
bool IsKeyColour(QRgb pixel);

// The window shape of a picture already at window size: set where the window shows.
QBitmap ColourKeyMask(const QImage& picture);

}  // namespace velimora
