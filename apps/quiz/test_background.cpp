/*
 * Paints the test screen's background picture with QPainter and derives the window's see-through
 * mask from it. DrawTestBackground starts from a yellow key fill and draws in window coordinates
 * scaled to the picture size, so only the area outside the rounded frame keeps the key colour.
 * IsKeyColour accepts pixels close to yellow. ColourKeyMask uses it to turn each pixel of a
 * window-sized picture into one mask bit.
 */
#include "apps/quiz/test_background.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace velimora {

namespace {

// The limits used by IsKeyColour: red and green must be at least this value, and blue at most
// kKeyBlueMaximum.
constexpr int kKeyMinimum = 230;
constexpr int kKeyBlueMaximum = 40;

const QColor kLightBox(236, 240, 255);
const QColor kBoxEdge(40, 40, 120);
const QColor kBadge(255, 214, 64);

// Bold is also set, so the words stay heavy even when font matching picks another family.
QFont Bold(int pixelSize) {
  QFont font("Arial Black");
  font.setBold(true);
  font.setPixelSize(pixelSize);
  return font;
}

void Box(QPainter& painter, const QRectF& box, const QColor& fill) {
  painter.setPen(QPen(kBoxEdge, 2));
  painter.setBrush(fill);
  // Every box gets the same 2-unit dark edge and corners of radius 6 in window units.
  painter.drawRoundedRect(box, 6, 6);
}

void Words(QPainter& painter, const QRectF& box, const QString& text, const QColor& colour, int pixelSize,
           Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
  painter.setPen(colour);
  painter.setFont(Bold(pixelSize));
  painter.drawText(box, alignment, text);
}

}  // namespace

QImage DrawTestBackground() {
  QImage picture(kTestPictureSize, QImage::Format_RGB32);
  // The key colour fills the picture; only the pixels left unpainted around the frame stay
  // see-through.
  picture.fill(kTransparentKey);
  QPainter painter(&picture);
  // Antialiasing blends the frame's outer edge into the yellow, which produces the near-yellow
  // pixels that IsKeyColour has to accept.
  painter.setRenderHint(QPainter::Antialiasing);
  // Everything below is laid out in window coordinates, where the labels and boxes stand.
  painter.scale(double(kTestPictureSize.width()) / kTestWindowSize.width(),
                double(kTestPictureSize.height()) / kTestWindowSize.height());

  QLinearGradient purple(0, 0, 0, kTestWindowSize.height());
  purple.setColorAt(0, QColor(120, 60, 170));
  purple.setColorAt(1, QColor(50, 10, 90));
  QPainterPath frame;
  // The frame is inset by 4 units, so half of the 6-unit pen (3 units) still falls inside the
  // picture.
  frame.addRoundedRect(QRectF(4, 4, kTestWindowSize.width() - 8, kTestWindowSize.height() - 8), 28, 28);
  painter.setPen(QPen(QColor(30, 60, 200), 6));
  painter.setBrush(purple);
  painter.drawPath(frame);

  // Grade, subject, topic and count: words at the left, the labels' values to their right.
  Box(painter, QRectF(12, 16, 470, 106), kLightBox);
  const char* const kRowWords[] = {"SINIF", "DERS", "KONU", "SAYI"};
  // The four words stand 24 units apart, starting at y 22: 22, 46, 70 and 94.
  for (int row = 0; row < 4; ++row)
    Words(painter, QRectF(20, 22 + row * 24, 56, 22), QString::fromUtf8(kRowWords[row]), kBoxEdge, 13);

  // Question number, digit countdown and hourglass.
  Box(painter, QRectF(416, 72, 150, 52), kLightBox);
  Words(painter, QRectF(424, 72, 92, 52), "SORU =", kBoxEdge, 18);
  Box(painter, QRectF(500, 6, 89, 59), QColor(218, 228, 246));
  Box(painter, QRectF(590, 4, 97, 133), QColor(218, 228, 246));

  // Right and wrong counters.
  Box(painter, QRectF(690, 12, 156, 120), kLightBox);
  const struct {
    const char* word;
    QColor colour;
    int top;
  } kCounters[] = {{"DOĞRU", QColor(0, 150, 0), 22}, {"YANLIŞ", QColor(210, 0, 0), 86}};
  for (const auto& counter : kCounters) {
    // The literals are UTF-8, so fromUtf8 decodes "Ğ" and "Ş" correctly.
    Words(painter, QRectF(694, counter.top, 80, 40), QString::fromUtf8(counter.word), counter.colour, 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(counter.colour);
    // Each colour square sits just right of its word, 10 units down in the word's 40-unit-high
    // box.
    painter.drawRect(QRectF(774, counter.top + 10, 20, 20));
  }

  // The question and the badges of the four answers.
  Box(painter, QRectF(18, 146, 816, 101), kLightBox);
  const char* const kBadges[] = {"A", "B", "C", "D"};
  for (int badge = 0; badge < 4; ++badge) {
    // The badges stand 56 units apart, starting at y 258.
    const QRectF circle(14, 258 + badge * 56, 38, 38);
    painter.setPen(QPen(kBoxEdge, 2));
    painter.setBrush(kBadge);
    painter.drawEllipse(circle);
    Words(painter, circle, kBadges[badge], kBoxEdge, 20, Qt::AlignCenter);
  }
  return picture;
}

bool IsKeyColour(QRgb pixel) {
  // Pure yellow passes; for example (240, 235, 30) passes, while (240, 235, 41) fails on blue.
  return qRed(pixel) >= kKeyMinimum && qGreen(pixel) >= kKeyMinimum && qBlue(pixel) <= kKeyBlueMaximum;
}

QBitmap ColourKeyMask(const QImage& picture) {
  const QImage source = picture.convertToFormat(QImage::Format_RGB32);
  // In the colour table, index 0 is white and index 1 is black, the colour QBitmap treats as set.
  QImage shape(source.size(), QImage::Format_MonoLSB);
  shape.setColorCount(2);
  shape.setColor(0, qRgb(255, 255, 255));
  shape.setColor(1, qRgb(0, 0, 0));
  for (int y = 0; y < source.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
    // Key-coloured pixels become 0 (see-through) and all other pixels become 1 (shown).
    for (int x = 0; x < source.width(); ++x) shape.setPixel(x, y, IsKeyColour(row[x]) ? 0 : 1);
  }
  return QBitmap::fromImage(shape);
}

}  // namespace velimora
