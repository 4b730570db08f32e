/*
 * Tests the oval colour button against fixed numbers: its defaults, the exact rings and ring
 * counts of its up and down faces for several colours and sizes, sampled pixels of the cached
 * faces, the elliptic window mask, the down state of grouped buttons, mouse handling from press to
 * click, accelerators on every caption line, where LayoutCaption puts the glyph and caption lines,
 * and how the smallest sizes render. Mouse tests show a parent form first so the button is visible
 * and has its ellipse mask before any event is sent. Faces are rebuilt by sending the resize event
 * directly, before they are read.
 */
#include "apps/quiz/dxfColorButton.h"

#include <QApplication>
#include <QMouseEvent>
#include <QResizeEvent>

#include <gtest/gtest.h>

#include <memory>

namespace velimora {

namespace {

// Its face base is three fifths of each channel, 153, 0, 0, which the ring and pixel checks below
// rely on.
constexpr QRgb kRed = qRgb(255, 0, 0);

// These are the constructor's defaults: a 100 x 40 white button with no caption or glyph, group 0,
// glyph left, up.
TEST(ColorButton, Defaults) {
  TdxfColorButton button;
  EXPECT_EQ(button.width(), 100);
  EXPECT_EQ(button.height(), 40);
  EXPECT_EQ(button.Color(), qRgb(255, 255, 255));
  EXPECT_TRUE(button.Caption().isEmpty());
  EXPECT_TRUE(button.Glyph().isNull());
  EXPECT_EQ(button.GroupIndex(), 0);
  EXPECT_FALSE(button.AllowAllUp());
  EXPECT_EQ(button.Layout(), dxfGlyphLeft);
  EXPECT_FALSE(button.Down());
}

// A red 241 x 65 button: the up face runs from a full-box ring in the base colour to an empty box
// at the highlight (48, 13). Its colour there is near white but keeps more red than green.
TEST(ColorButton, RingsOfTheStartButton) {
  EXPECT_EQ(TdxfColorButton::FaceBase(kRed), qRgb(153, 0, 0));
  const auto up = TdxfColorButton::FaceRings(kRed, 241, 65, false);
  // One ring per gradient step; the count depends on the size as well as on the colour.
  ASSERT_EQ(up.size(), 125u);  // c = 124
  EXPECT_EQ(up[0], (TdxfFaceRing{0, 0, 241, 65, qRgb(153, 0, 0)}));
  EXPECT_EQ(up[1], (TdxfFaceRing{0, 0, 239, 64, qRgb(153, 1, 1)}));
  EXPECT_EQ(up[2], (TdxfFaceRing{0, 0, 237, 64, qRgb(154, 3, 3)}));
  EXPECT_EQ(up[62], (TdxfFaceRing{24, 6, 144, 39, qRgb(195, 106, 106)}));
  EXPECT_EQ(up[123], (TdxfFaceRing{47, 12, 49, 13, qRgb(237, 211, 211)}));
  EXPECT_EQ(up[124], (TdxfFaceRing{48, 13, 48, 13, qRgb(238, 213, 213)}));  // n = 148

  const auto down = TdxfColorButton::FaceRings(kRed, 241, 65, true);
  // The pressed face starts with the up face's rings unchanged and then draws its inner rings,
  // which close on (179, 49) in the lower right.
  ASSERT_EQ(down.size(), 125u + 100u);  // the same outer rings, then g = 99
  EXPECT_TRUE(std::equal(up.begin(), up.end(), down.begin()));
  EXPECT_EQ(down[125], (TdxfFaceRing{24, 6, 217, 59, qRgb(153, 0, 0)}));
  EXPECT_EQ(down[126], (TdxfFaceRing{25, 6, 217, 59, qRgb(153, 2, 2)}));  // m = 118
  EXPECT_EQ(down[223], (TdxfFaceRing{177, 48, 180, 50, qRgb(237, 211, 211)}));
  EXPECT_EQ(down[224], (TdxfFaceRing{179, 49, 179, 49, qRgb(238, 213, 213)}));
}

// Black, white and a pink colour at the sizes used elsewhere; an inner count of 0 means the
// pressed count is not checked for that case.
TEST(ColorButton, RingsOfTheOtherButtons) {
  struct Case {
    QRgb color;
    int w, h;
    size_t outer, inner;
    TdxfFaceRing last;
  };
  const Case cases[] = {
      {qRgb(0, 0, 0), 49, 49, 34, 29, {9, 9, 9, 9, qRgb(215, 215, 215)}},                // "ÇIK"
      {qRgb(255, 255, 255), 100, 40, 54, 44, {20, 8, 20, 8, qRgb(238, 238, 238)}},       // a new button
      {qRgb(235, 63, 97), 105, 49, 58, 0, {21, 9, 21, 9, qRgb(236, 219, 223)}},          // "BİTİR"
      {qRgb(235, 63, 97), 193, 49, 99, 0, {38, 9, 38, 9, qRgb(236, 219, 223)}},          // "TEKRARLA"
  };
  // Each case ends on an empty box, the highlight point, whose colour is checked as well as the
  // ring count.
  for (const Case& c : cases) {
    const auto up = TdxfColorButton::FaceRings(c.color, c.w, c.h, false);
    ASSERT_EQ(up.size(), c.outer) << c.w;
    EXPECT_EQ(up.back(), c.last) << c.w;
    if (c.inner > 0) {
      EXPECT_EQ(TdxfColorButton::FaceRings(c.color, c.w, c.h, true).size(), c.outer + c.inner) << c.w;
    }
  }
  // FaceBase truncates: 235 * 3 / 5 = 141, 63 * 3 / 5 = 37.8 gives 37, and 97 * 3 / 5 = 58.2 gives
  // 58.
  EXPECT_EQ(TdxfColorButton::FaceBase(qRgb(235, 63, 97)), qRgb(141, 37, 58));
  const auto black = TdxfColorButton::FaceRings(qRgb(0, 0, 0), 49, 49, true);
  EXPECT_EQ(black[1], (TdxfFaceRing{0, 0, 47, 47, qRgb(6, 6, 6)}));
  EXPECT_EQ(black.back(), (TdxfFaceRing{37, 37, 37, 37, qRgb(216, 216, 216)}));
}

// Checks that a pixel is a tint of red: red and green each fall in a range, and blue equals green.
void ExpectRange(QRgb pixel, int rLow, int rHigh, int gbLow, int gbHigh, const char* where) {
  EXPECT_GE(qRed(pixel), rLow) << where;
  EXPECT_LE(qRed(pixel), rHigh) << where;
  EXPECT_GE(qGreen(pixel), gbLow) << where;
  EXPECT_LE(qGreen(pixel), gbHigh) << where;
  EXPECT_EQ(qGreen(pixel), qBlue(pixel)) << where;
}

// Reads the cached faces of a red 241 x 65 button; the resize event is sent directly so the faces
// are built before they are read.
TEST(ColorButton, FacePixels) {
  TdxfColorButton button;
  button.SetColor(kRed);
  button.resize(241, 65);
  QResizeEvent resize(QSize(241, 65), QSize(100, 40));
  QApplication::sendEvent(&button, &resize);
  const QImage& up = button.UpFace();
  ASSERT_EQ(up.size(), QSize(241, 65));
  // The four corners and (3, 3) lie outside the ellipse, where only the base fill shows.
  for (QPoint corner : {QPoint(0, 0), QPoint(240, 0), QPoint(0, 64), QPoint(240, 64), QPoint(3, 3)}) {
    EXPECT_EQ(up.pixel(corner), qRgb(153, 0, 0)) << corner.x() << "," << corner.y();
  }
  ExpectRange(up.pixel(120, 32), 197, 198, 110, 113, "up centre");
  ExpectRange(up.pixel(230, 32), 156, 157, 8, 12, "up right");
  ExpectRange(up.pixel(60, 20), 223, 226, 175, 184, "up highlight side");
  ExpectRange(up.pixel(48, 13), 235, 238, 205, 213, "up highlight");
  QPoint brightest;
  int best = -1;
  // Every pixel of the up face keeps red at or above green and green equal to blue, and the
  // brightest one lies within 2 pixels of the highlight.
  for (int y = 0; y < 65; ++y) {
    for (int x = 0; x < 241; ++x) {
      const QRgb p = up.pixel(x, y);
      EXPECT_GE(qRed(p), qGreen(p));
      EXPECT_EQ(qGreen(p), qBlue(p));
      if (qGreen(p) > best) {
        best = qGreen(p);
        brightest = QPoint(x, y);
      }
    }
  }
  EXPECT_LE(std::abs(brightest.x() - 48), 2);
  EXPECT_LE(std::abs(brightest.y() - 13), 2);

  // On the down face the highlight is at (179, 49). (48, 13) matches the up face, so the inner
  // gradient leaves that point untouched.
  const QImage& down = button.DownFace();
  EXPECT_EQ(down.pixel(0, 0), qRgb(153, 0, 0));
  EXPECT_EQ(down.pixel(240, 64), qRgb(153, 0, 0));
  ExpectRange(down.pixel(179, 49), 221, 238, 170, 213, "down highlight");
  ExpectRange(up.pixel(179, 49), 164, 166, 27, 32, "up at the down highlight");
  ExpectRange(down.pixel(60, 20), 162, 164, 23, 28, "down upper left");
  EXPECT_EQ(down.pixel(48, 13), up.pixel(48, 13));
}

// The mask is checked after the form is shown and events are processed, so the resize has set the
// elliptic region.
TEST(ColorButton, RegionIsTheEllipseWhileVisible) {
  QWidget form;
  form.resize(400, 200);
  auto* button = new TdxfColorButton(&form);
  button->setGeometry(10, 10, 241, 65);
  form.show();
  QApplication::processEvents();
  EXPECT_FALSE(button->mask().contains(QPoint(0, 0)));
  EXPECT_TRUE(button->mask().contains(QPoint(120, 32)));
  // The clip box reaches one pixel beyond each edge, so the top middle of the widget lies inside
  // the ellipse.
  EXPECT_TRUE(button->mask().contains(QPoint(120, 0)));
  // Sized while hidden: nothing of it remains.
  auto* hidden = new TdxfColorButton(&form);
  hidden->hide();
  QResizeEvent resize(QSize(100, 40), QSize(100, 40));
  QApplication::sendEvent(hidden, &resize);
  // A hidden button gets an empty region on resize, so none of its rectangle is in the mask.
  EXPECT_TRUE(hidden->mask().intersected(hidden->rect()).isEmpty());
}

// SetDown does nothing on an ungrouped button. In a group, putting one button down lifts the one
// that was down; other groups stay as they are.
TEST(ColorButton, DownAndGroups) {
  QWidget form;
  auto* loner = new TdxfColorButton(&form);
  loner->SetDown(true);
  EXPECT_FALSE(loner->Down());
  EXPECT_FALSE(loner->Pressed());

  auto* a = new TdxfColorButton(&form);
  auto* b = new TdxfColorButton(&form);
  auto* other = new TdxfColorButton(&form);
  a->SetGroupIndex(1);
  b->SetGroupIndex(1);
  other->SetGroupIndex(2);
  a->SetDown(true);
  other->SetDown(true);
  EXPECT_TRUE(a->Down());
  b->SetDown(true);
  EXPECT_TRUE(b->Down());
  EXPECT_FALSE(a->Down());
  EXPECT_FALSE(a->Pressed());
  EXPECT_TRUE(other->Down());  // another group is untouched
}

// Sends a mouse event straight to the button, as the window system would deliver it.
void Mouse(TdxfColorButton& button, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
  // Press and release report the left button; a move reports no button, and held says which
  // buttons are still down during the move.
  QMouseEvent event(type, QPointF(at), QPointF(button.mapToGlobal(at)),
                    type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
  QApplication::sendEvent(&button, &event);
}

// Each test gets a shown 400 x 200 form holding a 100 x 40 button at (50, 50). OnClick counts
// clicks and records whether the button showed its pressed face at that moment.
class ButtonMouseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form_ = std::make_unique<QWidget>();
    form_->resize(400, 200);
    button_ = new TdxfColorButton(form_.get());
    button_->setGeometry(50, 50, 100, 40);
    button_->OnClick = [this](TdxfColorButton* sender) {
      ++clicks_;
      pressedDuringClick_ = sender->Pressed();
    };
    form_->show();
    QApplication::processEvents();
  }
  std::unique_ptr<QWidget> form_;
  TdxfColorButton* button_ = nullptr;
  int clicks_ = 0;
  bool pressedDuringClick_ = false;
};

// (50, 20) is the button's centre, well inside the ellipse. The button still shows its pressed
// face during OnClick and comes up afterwards; being ungrouped, it never stays down.
TEST_F(ButtonMouseTest, ClickShowsTheDownFaceDuringOnClick) {
  Mouse(*button_, QEvent::MouseMove, {50, 20}, Qt::NoButton);
  EXPECT_TRUE(button_->MouseInside());
  Mouse(*button_, QEvent::MouseButtonPress, {50, 20}, Qt::LeftButton);
  EXPECT_TRUE(button_->Pressed());
  EXPECT_TRUE(button_->MouseIsDown());
  Mouse(*button_, QEvent::MouseButtonRelease, {50, 20}, Qt::NoButton);
  EXPECT_EQ(clicks_, 1);
  EXPECT_TRUE(pressedDuringClick_);
  EXPECT_FALSE(button_->Pressed());
  EXPECT_FALSE(button_->Down());
}

// (150, 20) is past the button's right edge. Leaving while held shows the up face, coming back
// shows the pressed face again, and a release outside fires no click.
TEST_F(ButtonMouseTest, LeavingWhileHeldAndReleasingAwayFiresNothing) {
  Mouse(*button_, QEvent::MouseMove, {50, 20}, Qt::NoButton);
  Mouse(*button_, QEvent::MouseButtonPress, {50, 20}, Qt::LeftButton);
  Mouse(*button_, QEvent::MouseMove, {150, 20}, Qt::LeftButton);  // off the button
  EXPECT_FALSE(button_->MouseInside());
  EXPECT_FALSE(button_->Pressed());
  Mouse(*button_, QEvent::MouseMove, {50, 20}, Qt::LeftButton);  // back on it, still held
  EXPECT_TRUE(button_->Pressed());
  Mouse(*button_, QEvent::MouseMove, {150, 20}, Qt::LeftButton);
  Mouse(*button_, QEvent::MouseButtonRelease, {150, 20}, Qt::NoButton);
  EXPECT_EQ(clicks_, 0);
  EXPECT_FALSE(button_->Pressed());
  EXPECT_FALSE(button_->MouseIsDown());
}

// Click itself checks the enabled state, so a program call on a disabled button fires nothing.
TEST_F(ButtonMouseTest, DisabledButtonNeverClicks) {
  button_->setEnabled(false);
  button_->Click();
  EXPECT_EQ(clicks_, 0);
  button_->setEnabled(true);
  button_->Click();
  EXPECT_EQ(clicks_, 1);
}

// The sibling shares group 3; clicking this button puts it down and lifts the sibling.
TEST_F(ButtonMouseTest, GroupedClicksPutDownLiftAndCancel) {
  auto* sibling = new TdxfColorButton(form_.get());
  sibling->SetGroupIndex(3);
  button_->SetGroupIndex(3);
  sibling->SetDown(true);
  Mouse(*button_, QEvent::MouseMove, {50, 20}, Qt::NoButton);
  Mouse(*button_, QEvent::MouseButtonPress, {50, 20}, Qt::LeftButton);
  Mouse(*button_, QEvent::MouseButtonRelease, {50, 20}, Qt::NoButton);
  EXPECT_TRUE(button_->Down());
  EXPECT_FALSE(sibling->Down());
  // Without AllowAllUp a click on a button that is down leaves it down.
  Mouse(*button_, QEvent::MouseButtonPress, {50, 20}, Qt::LeftButton);
  Mouse(*button_, QEvent::MouseButtonRelease, {50, 20}, Qt::NoButton);
  EXPECT_TRUE(button_->Down());
  // With AllowAllUp a click on a button that is down brings it up, and the next click puts
  // it down again.
  button_->SetAllowAllUp(true);
  Mouse(*button_, QEvent::MouseButtonPress, {50, 20}, Qt::LeftButton);
  Mouse(*button_, QEvent::MouseButtonRelease, {50, 20}, Qt::NoButton);
  EXPECT_FALSE(button_->Down());
  EXPECT_FALSE(button_->Pressed());
  Mouse(*button_, QEvent::MouseButtonPress, {50, 20}, Qt::LeftButton);
  Mouse(*button_, QEvent::MouseButtonRelease, {50, 20}, Qt::NoButton);
  EXPECT_TRUE(button_->Down());
  EXPECT_TRUE(button_->Pressed());
  // Released away from the button, a press changes nothing: the sibling put down stays
  // down, and this button stays up.
  sibling->SetDown(true);
  // Putting the sibling down lifted this button, so the press below starts from up.
  ASSERT_FALSE(button_->Down());
  Mouse(*button_, QEvent::MouseButtonPress, {50, 20}, Qt::LeftButton);
  Mouse(*button_, QEvent::MouseMove, {150, 20}, Qt::LeftButton);
  Mouse(*button_, QEvent::MouseButtonRelease, {150, 20}, Qt::NoButton);
  EXPECT_FALSE(button_->Down());
  EXPECT_FALSE(button_->Pressed());
  EXPECT_TRUE(sibling->Down());
  // Four releases inside the button, each a click; the last press ended outside it.
  EXPECT_EQ(clicks_, 4);  // the release away from the button is not a click
}

// Accelerators are matched without regard to case: 't' hits "&Tamam" and 'B' hits "Hemen &bitir".
// "&&" is an escaped ampersand, so '&' is no accelerator.
TEST_F(ButtonMouseTest, AcceleratorsOfEveryLine) {
  button_->SetCaption({QStringLiteral("&Tamam"), QStringLiteral("Hemen &bitir"), QStringLiteral("A&&B")});
  EXPECT_TRUE(button_->DialogChar(u't'));
  EXPECT_TRUE(button_->DialogChar(u'B'));
  EXPECT_FALSE(button_->DialogChar(u'x'));
  EXPECT_FALSE(button_->DialogChar(u'&'));
  EXPECT_EQ(clicks_, 2);
  // A disabled button cannot take the focus, so DialogChar leaves the key unhandled.
  button_->setEnabled(false);  // cannot take the focus
  EXPECT_FALSE(button_->DialogChar(u't'));
  EXPECT_EQ(clicks_, 2);
}

// For Left: 16 + 4 + 50 = 70 wide, so it starts at (100 - 70) / 2 = 15. The lines start at 15 + 16
// + 4 = 35, are 50 wide (the widest line) and stand (40 - 20) / 2 = 10 down; the glyph is at (40 -
// 16) / 2 = 12. Top stacks 16 + 4 + 20 = 40, so the glyph sits at 0 and the lines at 20.
TEST(ColorButton, CaptionLayouts) {
  using Line = TdxfCaptionLayout::Line;
  struct Case {
    TdxfButtonLayout layout;
    int gx, gy;
    Line first, second;
  };
  // 100 x 40, a 16 x 16 glyph, lines 30 and 50 wide, 10 high: gap 4.
  const Case cases[] = {
      {dxfGlyphLeft, 15, 12, {35, 10, 85, 20}, {35, 20, 85, 30}},
      {dxfGlyphRight, 69, 12, {15, 10, 65, 20}, {15, 20, 65, 30}},
      {dxfGlyphTop, 42, 0, {25, 20, 75, 30}, {25, 30, 75, 40}},
      {dxfGlyphBottom, 42, 24, {25, 0, 75, 10}, {25, 10, 75, 20}},
  };
  for (const Case& c : cases) {
    // The last two arguments are pressed and enabled.
    const TdxfCaptionLayout up = TdxfColorButton::LayoutCaption(100, 40, 16, 16, {30, 50}, 10, c.layout, false, true);
    EXPECT_EQ(up.glyphX, c.gx);
    EXPECT_EQ(up.glyphY, c.gy);
    ASSERT_EQ(up.lines.size(), 2u);
    EXPECT_EQ(up.lines[0], c.first);
    EXPECT_EQ(up.lines[1], c.second);
    // Pressed shifts the glyph and the lines one pixel right and down.
    const TdxfCaptionLayout down = TdxfColorButton::LayoutCaption(100, 40, 16, 16, {30, 50}, 10, c.layout, true, true);
    EXPECT_EQ(down.glyphX, c.gx + 1);
    EXPECT_EQ(down.lines[1].top, c.second.top + 1);
    EXPECT_EQ(down.lines[1].left, c.second.left + 1);
    // Disabled: the narrower line's box loses d on the left.
    const TdxfCaptionLayout off = TdxfColorButton::LayoutCaption(100, 40, 16, 16, {30, 50}, 10, c.layout, false, false);
    // The values the test expects: nothing for Left, 20 (the width difference 50 - 30) for Right,
    // and 10 (half of it) for Top and Bottom.
    const int d = c.layout == dxfGlyphLeft ? 0 : c.layout == dxfGlyphRight ? 20 : 10;
    EXPECT_EQ(off.lines[0].left, c.first.left + d);
    EXPECT_EQ(off.lines[1], c.second);
  }
  // Only a caption or only a glyph: no gap.
  const TdxfCaptionLayout text = TdxfColorButton::LayoutCaption(241, 65, 0, 0, {120}, 22, dxfGlyphLeft, false, true);
  EXPECT_EQ(text.lines[0], (Line{60, 21, 180, 43}));
  const TdxfCaptionLayout glyph = TdxfColorButton::LayoutCaption(100, 40, 16, 16, {}, 10, dxfGlyphLeft, false, true);
  EXPECT_EQ(glyph.glyphX, 42);
  // Three lines stand one under another, each as high as a line.
  const TdxfCaptionLayout three = TdxfColorButton::LayoutCaption(100, 60, 0, 0, {10, 40, 20}, 12, dxfGlyphLeft, false, true);
  ASSERT_EQ(three.lines.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(three.lines[i], (Line{30, 12 + 12 * static_cast<int>(i), 70, 24 + 12 * static_cast<int>(i)}));
}

// Every size from 0 x 0 to 4 x 4 renders without failing; a zero size still gives an image at
// least one pixel wide.
TEST(ColorButton, TinyFacesPaintTheBase) {
  TdxfColorButton button;
  button.SetColor(kRed);
  for (int w = 0; w <= 4; ++w) {
    for (int h = 0; h <= 4; ++h) {
      button.resize(w, h);
      QResizeEvent resize(QSize(w, h), QSize(100, 40));
      QApplication::sendEvent(&button, &resize);
      const QImage image = button.RenderToImage();
      EXPECT_EQ(image.width(), std::max(w, 1));
      // One pixel wide or high: no ring has room, the base colour alone.
      if ((w == 1 && h >= 1) || (h == 1 && w >= 1)) {
        EXPECT_EQ(image.pixel(0, 0), qRgb(153, 0, 0)) << w << "x" << h;
      }
    }
  }
  // At 1 x 1 not even the pressed face has a ring.
  EXPECT_TRUE(TdxfColorButton::FaceRings(kRed, 1, 1, true).empty());
}

}  // namespace

}  // namespace velimora
