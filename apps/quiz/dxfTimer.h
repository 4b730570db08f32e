// TdxfTimer: a panel that counts whole seconds forward or back towards an optional end time
// and shows the count as text, seven-segment digits, a revolving drum of digits or an
// hourglass whose sand runs down. When the end time is reached it stops and fires
// OnEndOfTime.
//
// Time: the count runs on the monotonic clock (platform::TickCountMs): a second is counted
// each time another whole second has passed since Start or Reset, so that setting the
// system clock, or a daylight-saving change, never shortens or lengthens a question. The
// hour, minute and second events follow the wall clock (platform::Now): they fire on the
// first tick after the local time of day entered another hour, minute or second. Both
// clocks can be replaced for tests, which drive the ticks through TimerTick.
//
// Total time T = EndHour * 3600 + EndMin * 60 + EndSec, 0 <= T <= 86399 (assignments that
// would leave that range are ignored); T = 0 means no end time. The hourglass style and
// counting back need an end time: clearing it switches them to text and forward.
//
// Painting goes through one off-screen bitmap shared by every timer of the process, which
// only ever grows; every style but the hourglass is framed by the panel's bevels and border.
#pragma once

#include <QImage>
#include <QRgb>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/os/clock.h"

namespace velimora {

enum TdxfTimerStyle { tsText, tsIndicator, tsRevolvingDrum, tsHourGlass };
enum TdxfIncrementStyle { isForward, isBack };
enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
enum TBorderStyle { bsNone, bsSingle };

class TdxfTimer : public QWidget {
  Q_OBJECT

 public:
  using TOnTimeChange = std::function<void(TdxfTimer* sender)>;
  using TOnEndOfTime = std::function<void(TdxfTimer* sender)>;

  // 85 x 25, silver, raised outer and lowered inner bevel of width 1, no border.
  explicit TdxfTimer(QWidget* parent = nullptr);
  ~TdxfTimer() override;

  QRgb BorderColor() const { return borderColor_; }
  void SetBorderColor(QRgb value);
  const std::string& DisplayFormat() const { return displayFormat_; }
  void SetDisplayFormat(const std::string& value);
  int EndHour() const { return endHour_; }
  void SetEndHour(int value);
  int EndMin() const { return endMin_; }
  void SetEndMin(int value);
  int EndSec() const { return endSec_; }
  void SetEndSec(int value);
  TdxfTimerStyle DisplayStyle() const { return displayStyle_; }
  void SetDisplayStyle(TdxfTimerStyle value);
  TdxfIncrementStyle IncrementStyle() const { return incrementStyle_; }
  void SetIncrementStyle(TdxfIncrementStyle value);

  TOnTimeChange OnHourChange;
  TOnTimeChange OnMinuteChange;
  TOnTimeChange OnSecondChange;
  TOnEndOfTime OnEndOfTime;

  // The panel's own properties that the drawing uses. The font is the widget's font.
  QRgb Color() const { return color_; }
  void SetColor(QRgb value);
  QRgb FontColor() const { return fontColor_; }
  void SetFontColor(QRgb value);
  TBevelCut BevelInner() const { return bevelInner_; }
  void SetBevelInner(TBevelCut value);
  TBevelCut BevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TBevelCut value);
  int BevelWidth() const { return bevelWidth_; }
  void SetBevelWidth(int value);
  int BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int value);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle value);

  // Start resumes from the count reached, or from zero once the end time has been reached.
  void Start();
  void Stop();
  // Zeroes the count; running or not stays as it was.
  void Reset();

  bool Running() const { return FRunning; }
  int Elapsed() const { return FElapsed; }
  int TotalSeconds() const { return endHour_ * 3600 + endMin_ * 60 + endSec_; }

  // The count (or the time left, counting back) as a time of day in DisplayFormat; time
  // left below zero shows as zero.
  std::string GetTimeText() const;

  // One tick of the 250 ms timer. The timer calls it; tests call it after moving the clocks.
  void TimerTick();

  // The picture as a paint draws it, width x height.
  QImage RenderToImage();
  // Drum animation step of the last drawing (1..10).
  int DrumStep() const { return FDrumStep; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void SetEndTime(int hour, int minute, int second);
  void UpdateDisplay();
  void PaintNow();
  void Render();
  void DrawText(QImage& bitmap, const QString& text);
  void DrawIndicator(QImage& bitmap, const QRect& area, const QString& text);
  void DrawHourGlass(QImage& bitmap);
  void DrawDrum(QImage& bitmap, const QRect& area, const QString& text);
  void DrawFrames(QImage& bitmap);
  void RestartCount();

  QRgb borderColor_;
  std::string displayFormat_ = "hh:nn:ss";
  int endHour_ = 0;
  int endMin_ = 0;
  int endSec_ = 0;
  TdxfTimerStyle displayStyle_ = tsText;
  TdxfIncrementStyle incrementStyle_ = isForward;

  QRgb color_;
  QRgb fontColor_;
  TBevelCut bevelInner_ = bvLowered;
  TBevelCut bevelOuter_ = bvRaised;
  int bevelWidth_ = 1;
  int borderWidth_ = 0;
  TBorderStyle borderStyle_ = bsNone;

  QTimer FTimer;
  bool FRunning = false;
  int FElapsed = 0;
  platform::LocalDateTime FLastTime;  // wall clock at Start, Reset or the last event tick
  int64_t countStartMs_ = 0;          // monotonic clock at Start or Reset
  int64_t countedSinceStart_ = 0;     // whole seconds counted since then
  QString FLastText;
  int FDrumStep = 10;
};

}  // namespace velimora
