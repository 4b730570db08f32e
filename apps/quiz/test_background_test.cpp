// The test screen's picture and the window shape its colour key gives.
#include "apps/quiz/test_background.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QRegion>

namespace velimora {
namespace {

QImage AtWindowSize(const QImage& picture) {
  return picture.scaled(kTestWindowSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The corners of the window lie outside the rounded frame: the picture is yellow there.
std::vector<QPoint> CornerPoints() {
  std::vector<QPoint> points;
  const int w = kTestWindowSize.width(), h = kTestWindowSize.height();
  for (int d = 0; d < 6; ++d)
    for (int e = 0; d + e < 6; ++e)
      for (const QPoint corner :
           {QPoint(d, e), QPoint(w - 1 - d, e), QPoint(d, h - 1 - e), QPoint(w - 1 - d, h - 1 - e)})
        points.push_back(corner);
  return points;
}

TEST(TestBackground, IsYellowOutsideTheFrameAndShowsTheBoxesInside) {
  const QImage picture = DrawTestBackground();
  EXPECT_EQ(picture.size(), kTestPictureSize);
  EXPECT_EQ(picture.pixel(0, 0), kTransparentKey);
  EXPECT_EQ(picture.pixel(1223, 589), kTransparentKey);
  // Inside: the purple gradient, the light question box, the badges.
  const QRgb purple = picture.pixel(1224 / 2, 500 * 590 / 546);
  EXPECT_GT(qBlue(purple), qGreen(purple));
  EXPECT_GT(qRed(purple), qGreen(purple));
  const QRgb questionBox = picture.pixel(int(400 * 1224.0 / 855), int(200 * 590.0 / 546));
  EXPECT_GT(qGreen(questionBox), 200);
  for (const QPoint& point : CornerPoints()) EXPECT_TRUE(IsKeyColour(AtWindowSize(picture).pixel(point)));
}

TEST(TestBackground, TheShapeLeavesOutEverythingCloseToYellow) {
  const QImage window = AtWindowSize(DrawTestBackground());
  const QRegion shape(ColourKeyMask(window));
  for (const QPoint& point : CornerPoints()) EXPECT_FALSE(shape.contains(point)) << point.x() << "," << point.y();
  for (const QPoint point : {QPoint(427, 273), QPoint(30, 500), QPoint(820, 30), QPoint(60, 270)})
    EXPECT_TRUE(shape.contains(point)) << point.x() << "," << point.y();

  // Compressed as a JPEG, the yellow is no longer exact; the shape still leaves it all out,
  // where matching the key exactly would leave a fringe of yellowish pixels showing.
  QBuffer jpeg;
  jpeg.open(QIODevice::WriteOnly);
  ASSERT_TRUE(window.save(&jpeg, "JPG", 75));
  const QImage decoded = QImage::fromData(jpeg.data(), "JPG").convertToFormat(QImage::Format_RGB32);
  const QRegion decodedShape(ColourKeyMask(decoded));
  int inexact = 0;
  for (const QPoint& point : CornerPoints()) {
    EXPECT_FALSE(decodedShape.contains(point)) << point.x() << "," << point.y();
    if (decoded.pixel(point) != kTransparentKey) ++inexact;
  }
  EXPECT_GT(inexact, 0);
}

}  // namespace
}  // namespace velimora
