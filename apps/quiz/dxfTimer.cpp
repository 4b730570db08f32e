/*
 * Draws a time counter widget in one of four styles: centred text, seven-segment digits, an
 * hourglass whose sand follows the fraction of the end time elapsed, or a revolving drum whose
 * changed characters roll in over ten frames. A 250 ms QTimer drives TimerTick, which counts whole
 * seconds from a monotonic tick count, raises the hour, minute and second events from the wall
 * clock, and stops at the end time. Every paint first renders into one process-wide bitmap that
 * only grows, then copies the widget-sized top-left corner out. Setters that change the shown time
 * redraw only while stopped, because a running timer redraws on each counted second.
 */
#include "apps/quiz/dxfTimer.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <climits>
#include <cmath>

#include "apps/quiz/blend_color.h"
#include "apps/quiz/raster.h"
#include "apps/quiz/time_text.h"
#include "platform/text/number_text.h"

namespace velimora {

namespace {

// Default border and face colour.
constexpr QRgb kSilver = 0xFFC0C0C0;
constexpr QRgb kOlive = 0xFF808000;
// Four ticks a second keep the shown count within a quarter second of the tick counter.
constexpr int kTickMs = 250;
// Larger controls are not drawn: the shared bitmap would not fit in memory.
constexpr int64_t kMaxPixels = int64_t{1} << 26;

// Round half to even, as the platform rounds. Every value drawn is bounded by the size of
// a control that fits the shared bitmap, far within int.
int Round(double value) { return static_cast<int>(platform::RoundHalfEven(value)); }

// The one off-screen bitmap of every timer in the process. It only ever grows.
QImage& SharedBitmap(int width, int height) {
  // Because the bitmap is shared, every drawing call clips or bounds itself to this widget's size,
  // not the bitmap's.
  static QImage bitmap;
  if (bitmap.isNull() || bitmap.width() < width || bitmap.height() < height) {
    // Each side grows on its own, so after a 300 x 20 and a 50 x 80 timer it is 300 x 80. Passing
    // 0, 0 returns it unchanged (a 1 x 1 image the first time).
    const int w = std::max(width, bitmap.isNull() ? 1 : bitmap.width());
    const int h = std::max(height, bitmap.isNull() ? 1 : bitmap.height());
    bitmap = QImage(w, h, QImage::Format_RGB32);
  }
  return bitmap;
}

// Compared with the date fields to tell whether the wall clock moved to another second.
int SecondsOfDay(const platform::LocalDateTime& t) { return t.hour * 3600 + t.minute * 60 + t.second; }

// The rectangle of the platform, right and bottom exclusive.
struct Box {
  int left, top, right, bottom;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

// Seven-segment patterns of the digits 0..9: bit 0 top, 1 upper right, 2 lower right,
// 3 bottom, 4 lower left, 5 upper left, 6 middle.
constexpr int kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

}  // namespace

// The paint covers the whole widget, so Qt need not erase it first; the wall-clock snapshot starts
// now.
TdxfTimer::TdxfTimer(QWidget* parent)
    : QWidget(parent), borderColor_(kSilver), color_(kSilver), fontColor_(kBlack) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(85, 25);
  FTimer.setInterval(kTickMs);
  connect(&FTimer, &QTimer::timeout, this, &TdxfTimer::TimerTick);
  FLastTime = platform::Now();
}

TdxfTimer::~TdxfTimer() = default;

void TdxfTimer::SetBorderColor(QRgb value) {
  if (value == borderColor_) return;
  borderColor_ = value;
  if (!FRunning) UpdateDisplay();
}

void TdxfTimer::SetDisplayFormat(const std::string& value) {
  displayFormat_ = value;
  if (!FRunning) UpdateDisplay();
}

// Each setter keeps the other two fields, so the whole time is checked again.
void TdxfTimer::SetEndHour(int value) { SetEndTime(value, endMin_, endSec_); }
void TdxfTimer::SetEndMin(int value) { SetEndTime(endHour_, value, endSec_); }
void TdxfTimer::SetEndSec(int value) { SetEndTime(endHour_, endMin_, value); }

void TdxfTimer::SetEndTime(int hour, int minute, int second) {
  // Only the total is bounded, not each field: (0, 90, 0) is 5400 seconds and is kept as given,
  // while (24, 0, 0) is 86400 and is ignored.
  const int64_t total = int64_t{hour} * 3600 + int64_t{minute} * 60 + second;
  if (total < 0 || total > 86399) return;
  endHour_ = hour;
  endMin_ = minute;
  endSec_ = second;
  // With no end time there is nothing to count down from or measure sand against, so counting
  // turns forward and the hourglass falls back to text.
  if (total == 0) {
    incrementStyle_ = isForward;
    if (displayStyle_ == tsHourGlass) displayStyle_ = tsText;
  }
  if (!FRunning) UpdateDisplay();
}

void TdxfTimer::SetDisplayStyle(TdxfTimerStyle value) {
  // The hourglass needs a positive end time; without one the style stays as it was.
  if (value == tsHourGlass && TotalSeconds() <= 0) return;
  displayStyle_ = value;
  UpdateDisplay();
}

void TdxfTimer::SetIncrementStyle(TdxfIncrementStyle value) {
  // Counting back needs a positive end time, so without one the style is forced to forward.
  incrementStyle_ = TotalSeconds() <= 0 ? isForward : value;
  if (!FRunning) UpdateDisplay();
}

void TdxfTimer::SetColor(QRgb value) {
  color_ = value;
  update();
}
void TdxfTimer::SetFontColor(QRgb value) {
  fontColor_ = value;
  update();
}
void TdxfTimer::SetBevelInner(TBevelCut value) {
  bevelInner_ = value;
  update();
}
void TdxfTimer::SetBevelOuter(TBevelCut value) {
  bevelOuter_ = value;
  update();
}
void TdxfTimer::SetBevelWidth(int value) {
  // The width is at least 1, and the border width below at least 0.
  bevelWidth_ = std::max(value, 1);
  update();
}
void TdxfTimer::SetBorderWidth(int value) {
  borderWidth_ = std::max(value, 0);
  update();
}
void TdxfTimer::SetBorderStyle(TBorderStyle value) {
  borderStyle_ = value;
  update();
}

// Both the wall-clock snapshot and the whole-second baseline restart, so the next second is
// counted a full second from now.
void TdxfTimer::RestartCount() {
  FLastTime = platform::Now();
  countStartMs_ = platform::TickCountMs();
  countedSinceStart_ = 0;
}

void TdxfTimer::Start() {
  // Once the end has been reached (a late tick may have counted past it), start afresh.
  const int total = TotalSeconds();
  // A count that reached or passed the end would stop again on the first counted second, so it
  // starts from zero.
  if (total > 0 && FElapsed >= total) FElapsed = 0;
  FRunning = true;
  FTimer.start();
  RestartCount();
  UpdateDisplay();
}

void TdxfTimer::Stop() {
  FRunning = false;
  FTimer.stop();
  // A plain repaint, not UpdateDisplay: the hourglass drops its falling stream once FRunning is
  // false, and no drum frames are played.
  update();
}

void TdxfTimer::Reset() {
  FElapsed = 0;
  RestartCount();
  UpdateDisplay();
}

void TdxfTimer::TimerTick() {
  if (!FRunning) return;  // a tick that was already on its way when the timer stopped
  // Seconds are counted from the monotonic tick count, not from the number of timer ticks. With
  // start at 0 ms, ticks at 250, 500 and 750 give whole = 0; the one at 1000 gives 1. A tick
  // delayed until 3100 gives 3, adding 2 at once.
  const int64_t whole = (platform::TickCountMs() - countStartMs_) / 1000;
  const int64_t counted = whole - countedSinceStart_;
  const platform::LocalDateTime now = platform::Now();
  const platform::LocalDateTime last = FLastTime;
  // Compared field by field, so a clock set back or forward counts as a move just like the passing
  // of a second; the count above is unaffected by either.
  const bool wallMoved = SecondsOfDay(now) != SecondsOfDay(last) || now.day != last.day ||
                         now.month != last.month || now.year != last.year;
  if (counted > 0) {
    countedSinceStart_ = whole;
    // Saturates at INT_MAX rather than overflowing on a forward count that never ends.
    FElapsed = static_cast<int>(std::min<int64_t>(int64_t{FElapsed} + counted, INT_MAX));
    UpdateDisplay();
  }
  if (wallMoved) {
    FLastTime = now;
    // Each event fires for its own field: 10:59:59 to 11:00:00 fires hour, minute and second in
    // that order.
    if (now.hour != last.hour && OnHourChange) OnHourChange(this);
    if (now.minute != last.minute && OnMinuteChange) OnMinuteChange(this);
    if (now.second != last.second && OnSecondChange) OnSecondChange(this);
  }
  // The end is tested only on a tick that counted, so OnEndOfTime fires once. Stop runs first, so
  // the handler sees a stopped timer and may call Start, which begins from zero.
  if (counted > 0 && TotalSeconds() >= 1 && FElapsed >= TotalSeconds()) {
    Stop();
    if (OnEndOfTime) OnEndOfTime(this);
  }
}

std::string TdxfTimer::GetTimeText() const {
  // Counting back shows what remains, clamped at zero. With an end of 90 and 30 elapsed that is
  // 60, shown as 0, 1, 0. Counts beyond a day wrap around.
  int64_t a = incrementStyle_ == isBack ? int64_t{TotalSeconds()} - FElapsed : FElapsed;
  if (a < 0) a = 0;
  a %= 86400;
  return FormatTimeOfDay(displayFormat_, static_cast<int>(a / 3600), static_cast<int>(a % 3600 / 60),
                         static_cast<int>(a % 60));
}

void TdxfTimer::UpdateDisplay() {
  // Only the drum is painted at once, since its animation needs several frames in a row.
  if (displayStyle_ != tsRevolvingDrum) {
    update();
    return;
  }
  const QString text = QString::fromStdString(GetTimeText());
  // A changed text plays ten synchronous frames, FDrumStep 1 to 10. FLastText is replaced only
  // afterwards, so every frame can still roll the old characters out.
  if (text != FLastText) {
    for (int step = 1; step <= 10; ++step) {
      FDrumStep = step;
      PaintNow();
    }
  } else {
    FDrumStep = 10;
    PaintNow();
  }
  FLastText = text;
}

void TdxfTimer::PaintNow() {
  // A hidden timer still renders so the shared bitmap and RenderToImage are current; repaint on a
  // visible one paints before returning, one frame per call.
  if (isVisible()) {
    repaint();
  } else {
    Render();
  }
}

void TdxfTimer::paintEvent(QPaintEvent*) {
  Render();
  QPainter painter(this);
  const QImage& bitmap = SharedBitmap(0, 0);
  // Copies only this widget's corner of the bitmap, which may be larger because of other timers.
  if (!bitmap.isNull()) painter.drawImage(QPoint(0, 0), bitmap, QRect(0, 0, width(), height()));
}

QImage TdxfTimer::RenderToImage() {
  Render();
  if (width() <= 0 || height() <= 0) return QImage();
  // A copy, because the next timer to render overwrites the shared bitmap.
  return SharedBitmap(0, 0).copy(0, 0, width(), height());
}

void TdxfTimer::Render() {
  const int w = width();
  const int h = height();
  // An empty or oversized control draws nothing, and its bitmap is left as it was.
  if (w <= 0 || h <= 0 || int64_t{w} * h > kMaxPixels) return;
  QImage& bitmap = SharedBitmap(w, h);
  if (bitmap.isNull()) return;
  Raster raster(bitmap, w, h);
  raster.Fill(0, 0, w, h, color_);
  // The border width always counts once and once more with a border style; each bevel in use adds
  // its width. Width 2 with both bevels of 1 and a border style gives 6, so an 85 x 25 timer has
  // the area (6, 6, 73, 13).
  int inset = borderWidth_;
  if (bevelOuter_ != bvNone) inset += bevelWidth_;
  if (bevelInner_ != bvNone) inset += bevelWidth_;
  if (borderStyle_ != bsNone) inset += borderWidth_;
  const QRect area(inset, inset, w - 2 * inset, h - 2 * inset);  // left, top, width, height
  const QString text = QString::fromStdString(GetTimeText());
  switch (displayStyle_) {
    case tsText:
      // The drum draws nothing here: it is drawn after the frames, inside the area.
      DrawText(bitmap, text);
      break;
    case tsIndicator:
      DrawIndicator(bitmap, area, text);
      break;
    case tsHourGlass:
      DrawHourGlass(bitmap);
      break;
    case tsRevolvingDrum:
      break;
  }
  // The hourglass fills the whole control and has no frames.
  if (displayStyle_ != tsHourGlass) DrawFrames(bitmap);
  if (displayStyle_ == tsRevolvingDrum) DrawDrum(bitmap, area, text);
}

void TdxfTimer::DrawText(QImage& bitmap, const QString& text) {
  // Centred on the widget's width and the font's line height; drawText takes the baseline, hence
  // the ascent.
  const QFontMetrics metrics(font());
  const int x = (width() - metrics.horizontalAdvance(text)) / 2;
  const int y = (height() - metrics.height()) / 2;
  QPainter painter(&bitmap);
  painter.setClipRect(0, 0, width(), height());
  painter.setFont(font());
  painter.setPen(QColor::fromRgb(fontColor_));
  painter.drawText(x, y + metrics.ascent(), text);
}

void TdxfTimer::DrawFrames(QImage& bitmap) {
  Raster raster(bitmap, width(), height());
  // A lowered bevel swaps these two so that its dark side is at the top left.
  const QRgb light = BlendColor(kWhite, borderColor_, 1, 4);
  const QRgb dark = BlendColor(kBlack, borderColor_, 2, 3);
  int left = 0, top = 0, right = width(), bottom = height();
  if (bevelOuter_ != bvNone) {
    const bool lowered = bevelOuter_ == bvLowered;
    // Drawn from the outside in: outer bevel, border, inner bevel, the same order of widths that
    // Render adds to inset.
    raster.Frame3D(left, top, right, bottom, lowered ? dark : light, lowered ? light : dark, bevelWidth_);
  }
  raster.Frame3D(left, top, right, bottom, borderColor_, borderColor_, borderWidth_);
  if (bevelInner_ != bvNone) {
    const bool lowered = bevelInner_ == bvLowered;
    raster.Frame3D(left, top, right, bottom, lowered ? dark : light, lowered ? light : dark, bevelWidth_);
  }
}

void TdxfTimer::DrawIndicator(QImage& bitmap, const QRect& area, const QString& text) {
  const QFontMetrics metrics(font());
  const int cellHeight = metrics.height();
  const int top = area.top() + (area.height() - cellHeight) / 2;
  // Every digit cell is as wide as the letter H, so the digits do not shift as they change.
  const int digitWidth = metrics.horizontalAdvance(QStringLiteral("H"));
  // The digits 0..9 are drawn as segments in cells of one width; every other character as
  // text in its own width.
  const auto segmentDigit = [](QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9' ? c.unicode() - u'0' : -1;
  };
  int total = 0;
  for (const QChar c : text) total += segmentDigit(c) >= 0 ? digitWidth : metrics.horizontalAdvance(c);
  int x = area.left() + (area.width() - total) / 2;

  QPainter painter(&bitmap);
  painter.setClipRect(0, 0, width(), height());
  painter.setFont(font());
  // The pen is a ninth of the cell height, made odd and at least 1: a height of 20 gives 2, then
  // 1; 27 gives 3.
  int pen = cellHeight / 9;
  if (pen % 2 == 0) pen -= 1;
  if (pen < 1) pen = 1;
  painter.setPen(QPen(QColor::fromRgb(fontColor_), pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  for (const QChar c : text) {
    const int digit = segmentDigit(c);
    const int cellWidth = digit >= 0 ? digitWidth : metrics.horizontalAdvance(c);
    if (digit < 0) {
      painter.save();
      // A non-digit is clipped to its own cell, inside the clip set on the widget's size.
      painter.setClipRect(QRect(x, top, cellWidth, cellHeight), Qt::IntersectClip);
      painter.drawText(x, top + metrics.ascent(), QString(c));
      painter.restore();
    } else {
      // The cell is inset by the pen width on every side, and every segment is shortened by a pen
      // width at both ends, so the rounded caps of neighbouring segments do not overlap at
      // corners.
      const Box cell{x + pen, top + pen, x + cellWidth - pen, top + cellHeight - pen};
      const int mid = cell.top + cell.Height() / 2;
      const int l = cell.left, t = cell.top, r = cell.right, b = cell.bottom;
      const QLine segments[7] = {
          QLine(l + pen, t, r - pen, t),     QLine(r, t + pen, r, mid - pen), QLine(r, mid + pen, r, b - pen),
          QLine(l + pen, b, r - pen, b),     QLine(l, mid + pen, l, b - pen), QLine(l, t + pen, l, mid - pen),
          QLine(l + pen, mid, r - pen, mid),
      };
      for (int bit = 0; bit < 7; ++bit) {
        if (kSegments[digit] & (1 << bit)) painter.drawLine(segments[bit]);
      }
    }
    x += cellWidth;
  }
}

void TdxfTimer::DrawHourGlass(QImage& bitmap) {
  // p is the plate thickness, q the post width, s a fifth of the height between the plates, g the
  // glass width, x0 its left edge, hw the half width of the inner funnel, yb the lowest row of the
  // upper band and fh the funnel height. At 85 x 25: p 1, q 5, s 4, g 71, x0 7, cx 42, cy 12, hw
  // 34, yb 8, fh 2.
  const int W = width();
  const int H = height();
  const int T = TotalSeconds();
  const int p = H / 15;
  const int q = W / 15;
  const int s = (H - 2 * p) / 5;
  const int g = W - 2 * q - 4 * p;
  const int x0 = q + 2 * p;
  const int cx = W / 2;
  const int cy = H / 2;
  const int hw = cx - (x0 + 1);
  const int yb = p + 2 * s - 1;
  const int fh = (cy - 2) - yb;
  // Too small for the geometry: the background alone.
  if (p < 1 || q < 1 || s < 1 || g < 1 || hw < 1 || fh < 1 || T < 1) return;
  // A count past the end (an end time lowered while running) shows as the end.
  const int E = std::clamp(FElapsed, 0, T);

  Raster raster(bitmap, W, H);
  const QRgb frameLight = BlendColor(kWhite, borderColor_, 1, 4);
  const QRgb frameDark = BlendColor(kBlack, borderColor_, 2, 4);
  const QRgb glassGrey = BlendColor(kWhite, kBlack, 1, 3);
  const QRgb sandLight = BlendColor(kWhite, kOlive, 1, 5);
  // Sand is shaded across its width, from the light sand colour at the inner left edge of the
  // glass.
  auto sand = [&](int x) { return BlendColor(sandLight, kOlive, x - (x0 + 1), 2 * hw); };

  for (int i = 0; i <= q; ++i) {  // posts
    const QRgb c = BlendColor(frameLight, frameDark, i, q);
    raster.Line(p + i, p, p + i, H - p, c);
    raster.Line(W - p - q + i, p, W - p - q + i, H - p, c);
  }
  for (int x = 0; x <= W; ++x) {  // plates
    const QRgb c = BlendColor(frameLight, frameDark, x, W);
    raster.Line(x, 0, x, p, c);
    raster.Line(x, H, x, H - p, c);
  }
  for (int i = 0; i <= g; ++i) {  // glass bands and funnels
    const QRgb c = BlendColor(kWhite, glassGrey, i, g);
    const int x = x0 + i;
    raster.Line(x, p, x, p + 2 * s, c);
    raster.Line(x, H - p, x, H - p - 2 * s, c);
    // Each funnel line runs from the glass band to a point within 2 pixels of the centre, so the
    // funnels narrow to the neck.
    const int neck = cx + Round(4.0 * i / g - 2);
    raster.Line(x, p + 2 * s, neck, cy - 1, c);
    raster.Line(x, H - p - 2 * s, neck, cy + 1, c);
  }
  for (int i = 0; i <= 4; ++i) {  // neck
    const int x = cx - 2 + i;
    raster.Line(x, cy - 1, x, cy + 2, BlendColor(kWhite, glassGrey, i, 4));
  }
  auto sandRow = [&](int y, int from, int to) {
    for (int x = from; x <= to; ++x) raster.Pixel(x, y, sand(x));
  };
  if (E < T) {  // upper sand
    // The top of the upper sand falls from cy - 2 - 2s at the start to the neck at the end. At 85
    // x 25 with an end of 60 and 30 elapsed: 2 * 4 * 30 / 60 = 4, so ys = 6; rows 6 to 8 fill the
    // band and rows 8 to 10 narrow by k toward the neck.
    const int ys = (cy - 2) - Round(2.0 * s * (T - E) / T);
    for (int y = std::max(p, ys); y <= yb; ++y) sandRow(y, x0 + 1, W - x0 - 2);
    for (int y = std::max(yb, ys); y <= cy - 2; ++y) {
      const int k = Round(static_cast<double>(hw) * (y - yb) / fh);
      sandRow(y, x0 + 1 + k, W - x0 - 2 - k);
    }
  }
  // The pile grows to 2s rows at the end. Halfway at 85 x 25 gives bh = 4: rows 23 and 22 are
  // full, then the cone, rows 21 and 20, narrows upward to the apex at 20.
  const int bh = Round(2.0 * s * E / T);  // lower pile
  const int floor = H - p;
  for (int y = floor - 1; y >= floor - (bh - fh); --y) sandRow(y, x0 + 1, W - x0 - 2);
  const int apex = floor - bh;
  // Rows on or below the floor are skipped, which happens while the pile is lower than the funnel
  // height.
  for (int y = apex + fh - 1; y >= apex; --y) {
    if (y >= floor) continue;
    const int k = Round(static_cast<double>(hw) * (y - apex) / fh);
    const int w = hw - k;
    sandRow(y, x0 + 1 + w, W - x0 - 2 - w);
  }
  // Every other pixel from the neck down to the pile's apex, only while running and before the
  // end.
  if (FRunning && E < T) {  // falling stream
    for (int y = cy - 2; y <= apex; ++y) {
      if (y % 2 == 0) raster.Pixel(cx, y, kOlive);
    }
  }
}

void TdxfTimer::DrawDrum(QImage& bitmap, const QRect& area, const QString& text) {
  const int bw = area.width();
  const int hb = area.height();
  if (bw < 1 || hb < 1) return;
  QImage drum(bw, hb, QImage::Format_RGB32);
  if (drum.isNull()) return;
  Raster face(drum, bw, hb);
  const QRgb light = BlendColor(color_, kWhite, 2, 3);
  const QRgb dark = BlendColor(color_, kBlack, 1, 2);
  // The shift of the top and bottom rows. With hb = 13 it is round(sqrt(169 - 36)) = 12, while the
  // middle row's k is 13; the edge rows therefore start at the area's left and the middle ones one
  // pixel further left.
  const int c = Round(std::sqrt(static_cast<double>(hb) * hb - static_cast<double>(hb / 2) * (hb / 2)));
  for (int r = 0; r < hb; ++r) face.Fill(0, r, bw, r + 1, BlendColor(light, dark, r, hb));

  const QFontMetrics metrics(font());
  QPainter painter(&drum);
  painter.setFont(font());
  painter.setPen(QColor::fromRgb(fontColor_));
  const int a = hb / 10;
  const int s = FDrumStep;
  int x = 0;
  for (int index = 0; index < text.size(); ++index) {
    const int left = static_cast<int>(text.size()) - index;
    // Each cell takes an even share of the width still left: 73 pixels for 8 characters give
    // round(73 / 8) = 9 for the first.
    const int cellWidth = Round(static_cast<double>(bw - x) / left);
    const QRect cell(x, 0, std::max(cellWidth, 0), hb);
    auto draw = [&](QChar ch, int y) {
      const int cx = x + (cellWidth - metrics.horizontalAdvance(ch)) / 2;
      painter.drawText(cx, y + metrics.ascent(), QString(ch));
    };
    painter.save();
    painter.setClipRect(cell);
    const QChar now = text[index];
    const int ty = (hb - metrics.height()) / 2;
    const bool hasOld = index < FLastText.size();
    // An unchanged character stands still. Counting forward, the new one comes down from 10a above
    // its place while the old one moves down out of the cell. Counting back, it is the reverse; at
    // step 10 only the new one is drawn.
    if (hasOld && FLastText[index] == now) {
      draw(now, ty);
    } else if (incrementStyle_ == isForward) {
      if (hasOld && s != 10) draw(FLastText[index], ty + a * s);
      draw(now, ty - a * (10 - s));
    } else {
      draw(now, ty + a * (10 - s));
      if (hasOld && s != 10) draw(FLastText[index], ty - a * (s + 1));
    }
    painter.restore();
    // Each cell gets a light line on its left and a dark one on its right; the last cell's dark
    // line is at the drum's last column, and the next cell starts one pixel after this cell's
    // right edge.
    const int right = std::min(x + cellWidth, bw - 1);
    for (int r = 0; r < hb; ++r) {
      face.Pixel(x, r, BlendColor(kWhite, color_, r, hb));
      face.Pixel(index + 1 == text.size() ? bw - 1 : right, r, BlendColor(color_, kBlack, r, hb));
    }
    x = right + 1;
  }
  // Ends the painter before the drum's pixels are read row by row below.
  painter.end();

  // Onto the shared bitmap, each row shifted by the drum's curve.
  Raster target(bitmap, width(), height());
  for (int r = 0; r < hb; ++r) {
    // l is the row's distance from the middle; k = round(sqrt(hb * hb - l * l)) is largest at the
    // middle, so the middle rows sit furthest left and the rows bend like a cylinder.
    const int l = r - hb / 2;
    const int k = Round(std::sqrt(static_cast<double>(hb) * hb - static_cast<double>(l) * l));
    const int dx = area.left() + c - k;
    const int y = area.top() + r;
    const QRgb* row = reinterpret_cast<const QRgb*>(drum.constScanLine(r));
    for (int i = 0; i < bw; ++i) target.Pixel(dx + i, y, row[i]);
    // The gap this shift leaves on the right of the row is filled with the dark drum colour up to
    // the area's right edge.
    target.Line(area.left() + bw + c - k, y, area.left() + bw, y, dark);
  }
}

}  // namespace velimora
