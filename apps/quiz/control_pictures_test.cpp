// Pictures every style of the two controls into PNG files, for a person to look at: the
// timer as text, seven-segment digits, a drum and an hourglass at its start and end, the
// start button up and down. Each picture must show what its name says: the count in the
// font colour, the drum shaded from light to dark, the sand above in the hourglass at its
// start and piled below at its end, the button lit at the upper left when up and the lower
// right when down.
#include <QDir>
#include <QFont>
#include <QImage>

#include <gtest/gtest.h>

#include "apps/quiz/dxfColorButton.h"
#include "apps/quiz/dxfTimer.h"
#include "platform/os/clock.h"

namespace velimora {

namespace {

constexpr QRgb kNavy = qRgb(0, 0, 128);
constexpr QRgb kYellow = qRgb(255, 255, 0);
// The test screen's hourglass (85 x 121) in its middle column: sand, empty glass, the stream.
constexpr int kGlassMiddle = 42;
constexpr QRgb kSand = qRgb(178, 178, 102);
constexpr QRgb kGlass = qRgb(213, 213, 213);
constexpr QRgb kStream = qRgb(128, 128, 0);

int CountColor(const QImage& image, QRgb color) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) == color ? 1 : 0;
  }
  return count;
}

// The mean grey of a row, between the frames.
int RowGrey(const QImage& image, int y, int inset) {
  int sum = 0;
  for (int x = inset; x < image.width() - inset; ++x) sum += qGray(image.pixel(x, y));
  return sum / (image.width() - 2 * inset);
}

class ControlPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetTickCountSourceForTests([this] { return tick_; });
    ASSERT_TRUE(QDir().mkpath(dir_));
  }
  void TearDown() override { platform::SetTickCountSourceForTests({}); }
  // Writes the picture for a person to look at.
  void Save(const QImage& image, const char* name) {
    const QString path = dir_ + QStringLiteral("/") + QString::fromLatin1(name);
    ASSERT_FALSE(image.isNull()) << name;
    ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
  }

  int64_t tick_ = 1'000'000;
  const QString dir_ = QStringLiteral(KORVEL_SCREENSHOT_DIR);
};

TEST_F(ControlPictures, EveryStyle) {
  TdxfTimer clock;
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(18);
  font.setBold(true);
  clock.setFont(font);
  clock.resize(140, 40);
  clock.SetEndMin(1);
  clock.SetEndSec(30);
  clock.SetIncrementStyle(isBack);
  clock.SetFontColor(kNavy);
  clock.Start();
  tick_ += 7000;
  clock.TimerTick();
  clock.Stop();
  const int inset = 2;  // the raised outer and lowered inner bevel
  const QImage text = clock.RenderToImage();
  Save(text, "timer_text.png");
  EXPECT_GT(CountColor(text, kNavy), 0) << "the count in the font colour";
  EXPECT_EQ(RowGrey(text, inset, inset), RowGrey(text, clock.height() - 1 - inset, inset)) << "a flat face";
  clock.SetDisplayStyle(tsIndicator);
  const QImage segments = clock.RenderToImage();
  Save(segments, "timer_seven_segment.png");
  EXPECT_GT(CountColor(segments, kNavy), 0) << "the digits in the font colour";
  EXPECT_TRUE(segments != text) << "segments, not the font's digits";
  clock.SetDisplayStyle(tsRevolvingDrum);
  const QImage drum = clock.RenderToImage();
  Save(drum, "timer_drum.png");
  EXPECT_GT(CountColor(drum, kNavy), 0) << "the digits in the font colour";
  EXPECT_GT(RowGrey(drum, inset, inset), RowGrey(drum, clock.height() - 1 - inset, inset) + 40)
      << "a drum lit from above";

  TdxfTimer glass;
  glass.resize(85, 121);
  glass.SetColor(qRgb(218, 228, 246));
  glass.SetBorderColor(qRgb(218, 228, 246));
  glass.SetEndSec(10);
  glass.SetIncrementStyle(isBack);
  glass.SetDisplayStyle(tsHourGlass);
  glass.Start();
  const QImage start = glass.RenderToImage();
  Save(start, "hourglass_start.png");
  EXPECT_EQ(start.pixel(kGlassMiddle, 16), kSand) << "the upper bulb full";
  EXPECT_EQ(start.pixel(kGlassMiddle, 72), kStream) << "the stream falling";
  EXPECT_EQ(start.pixel(kGlassMiddle, 79), kGlass) << "the lower bulb empty";
  tick_ += 10'000;
  glass.TimerTick();
  const QImage end = glass.RenderToImage();
  Save(end, "hourglass_end.png");
  EXPECT_EQ(end.pixel(kGlassMiddle, 16), kGlass) << "the upper bulb empty";
  EXPECT_EQ(end.pixel(kGlassMiddle, 71), kSand) << "the pile's apex";
  EXPECT_EQ(end.pixel(kGlassMiddle, 112), kSand) << "the pile's foot";

  TdxfColorButton button;
  QFont buttonFont(QStringLiteral("DejaVu Sans"));
  buttonFont.setPixelSize(19);
  buttonFont.setBold(true);
  button.setFont(buttonFont);
  button.SetColor(qRgb(255, 0, 0));
  button.SetFontColor(kYellow);
  button.SetCaption({QString::fromUtf8("TESTE BAŞLA")});
  button.resize(241, 65);
  // Clear of the caption: the up face is lit at the upper left, the down face also at the
  // lower right.
  const QPoint upperLeft(48, 13), lowerRight(179, 49);
  const QImage up = button.RenderToImage();
  Save(up, "button_up.png");
  EXPECT_GT(CountColor(up, kYellow), 0) << "the caption in the font colour";
  EXPECT_GT(qRed(up.pixel(upperLeft)), qRed(up.pixel(lowerRight)) + 50) << "lit at the upper left";
  button.SetGroupIndex(1);
  button.SetDown(true);
  const QImage down = button.RenderToImage();
  Save(down, "button_down.png");
  EXPECT_GT(CountColor(down, kYellow), 0) << "the caption in the font colour";
  EXPECT_GT(qRed(down.pixel(lowerRight)), qRed(up.pixel(lowerRight)) + 50) << "lit at the lower right";
}

}  // namespace

}  // namespace velimora
