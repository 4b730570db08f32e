/*
 * Tests TdxfTimer with both clocks under the fixture's control. The monotonic tick count starts at
 * 5,000,000 ms and the wall clock at 10:20:30. Advance moves both clocks on by whole seconds and
 * then calls TimerTick by hand, so no test waits on the real 250 ms timer. The tests check
 * defaults, end-time rules, counting, wall-clock events and their order, Start/Stop/Reset,
 * formatting, and the painted pixels of each style. Each test builds its own timer, and TearDown
 * clears the test clock sources again.
 */
#include "apps/quiz/dxfTimer.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/clock.h"

namespace velimora {

namespace {

// Both clocks under the test's hand: the monotonic one in milliseconds and the wall clock.
class TimerTest : public ::testing::Test {
 protected:
  // The lambdas capture this and read tick_ and wall_ on every call, so the assignment to wall_
  // after installing the sources still counts, and later changes to either field reach the timer.
  void SetUp() override {
    platform::SetTickCountSourceForTests([this] { return tick_; });
    platform::SetNowSourceForTests([this] { return wall_; });
    wall_ = {2024, 3, 31, 10, 20, 30, 0};
  }
  void TearDown() override {
    // Both sources are reset with empty functions, because the installed lambdas point into this
    // fixture, which is gone after the test.
    platform::SetTickCountSourceForTests({});
    platform::SetNowSourceForTests({});
  }
  // Moves both clocks on by whole seconds (the wall clock within the day) and ticks.
  void Advance(TdxfTimer& timer, int seconds) {
    // seconds is widened to int64_t before the multiply, so the millisecond arithmetic is 64-bit.
    tick_ += 1000 * int64_t{seconds};
    int s = wall_.hour * 3600 + wall_.minute * 60 + wall_.second + seconds;
    // The double modulo keeps the wall clock within one day in both directions, while the date
    // fields stay as they are. For example, 23:59:59 plus 1 gives 86400, which becomes 0
    // (00:00:00); -1 would become 86399.
    s = ((s % 86400) + 86400) % 86400;
    wall_.hour = s / 3600;
    wall_.minute = s % 3600 / 60;
    wall_.second = s % 60;
    timer.TimerTick();
  }

  // The tick count starts well above zero, so the count can only depend on the difference from the
  // value read at Start or Reset.
  int64_t tick_ = 5'000'000;
  platform::LocalDateTime wall_;
};

TEST_F(TimerTest, Defaults) {
  TdxfTimer timer;
  EXPECT_EQ(timer.width(), 85);
  EXPECT_EQ(timer.height(), 25);
  EXPECT_EQ(timer.BorderColor(), qRgb(192, 192, 192));
  EXPECT_EQ(timer.Color(), qRgb(192, 192, 192));
  EXPECT_EQ(timer.DisplayFormat(), "hh:nn:ss");
  // Each part starts at zero, so a zero sum means no end time.
  EXPECT_EQ(timer.EndHour() + timer.EndMin() + timer.EndSec(), 0);
  EXPECT_EQ(timer.DisplayStyle(), tsText);
  EXPECT_EQ(timer.IncrementStyle(), isForward);
  EXPECT_EQ(timer.BevelInner(), bvLowered);
  EXPECT_EQ(timer.BevelOuter(), bvRaised);
  EXPECT_EQ(timer.BevelWidth(), 1);
  EXPECT_EQ(timer.BorderWidth(), 0);
  EXPECT_FALSE(timer.Running());
  EXPECT_EQ(timer.GetTimeText(), "00:00:00");
}

TEST_F(TimerTest, EndTimeRules) {
  TdxfTimer timer;
  // 86400 s would exceed the 86399 s limit, so the assignment is ignored and EndSec stays 0.
  timer.SetEndSec(86400);
  EXPECT_EQ(timer.EndSec(), 0);
  timer.SetEndHour(23);
  timer.SetEndMin(59);
  timer.SetEndSec(59);
  // 23 * 3600 + 59 * 60 + 59 = 82800 + 3540 + 59 = 86399, the largest total allowed.
  EXPECT_EQ(timer.TotalSeconds(), 86399);
  timer.SetEndSec(60);  // 86400: refused
  EXPECT_EQ(timer.EndSec(), 59);
  timer.SetEndHour(0);
  timer.SetEndMin(0);
  // With hour and minute at 0, a total of 99 is in range. It stays as 99 seconds and is not
  // carried into minutes.
  timer.SetEndSec(99);  // parts are not normalised
  EXPECT_EQ(timer.EndSec(), 99);
  EXPECT_EQ(timer.EndMin(), 0);
  timer.SetEndSec(-100);  // total below zero: refused
  EXPECT_EQ(timer.EndSec(), 99);

  // Counting back and the hourglass need an end time; clearing it takes both away.
  timer.SetIncrementStyle(isBack);
  timer.SetDisplayStyle(tsHourGlass);
  EXPECT_EQ(timer.IncrementStyle(), isBack);
  EXPECT_EQ(timer.DisplayStyle(), tsHourGlass);
  // Hour and minute are already 0, so EndSec 0 makes the total 0. The timer then has no end time,
  // and both styles fall back.
  timer.SetEndSec(0);
  EXPECT_EQ(timer.IncrementStyle(), isForward);
  EXPECT_EQ(timer.DisplayStyle(), tsText);
  // With no end time, asking for the hourglass or for counting back is refused outright, not just
  // deferred.
  timer.SetDisplayStyle(tsHourGlass);
  timer.SetIncrementStyle(isBack);
  EXPECT_EQ(timer.DisplayStyle(), tsText);
  EXPECT_EQ(timer.IncrementStyle(), isForward);
}

TEST_F(TimerTest, CountsDownToTheEndAndFiresOnce) {
  TdxfTimer timer;
  // The end time is set before isBack, since counting back is refused while the total is 0.
  timer.SetEndSec(10);
  timer.SetIncrementStyle(isBack);
  timer.SetDisplayFormat("ss");
  int ends = 0;
  // The handler checks Running inside the event, which pins the order: the timer stops first, then
  // fires OnEndOfTime.
  timer.OnEndOfTime = [&](TdxfTimer* sender) {
    EXPECT_EQ(sender, &timer);
    EXPECT_FALSE(timer.Running());  // stopped before the event
    ++ends;
  };
  EXPECT_EQ(timer.GetTimeText(), "10");
  timer.Start();
  std::vector<std::string> shown;
  for (int i = 0; i < 10; ++i) {
    // Each step moves the tick count by exactly 1000 ms, so one second counts per tick. Time left
    // runs 9, 8, … 0, and the tenth tick reaches the total of 10 and stops the timer.
    Advance(timer, 1);
    shown.push_back(timer.GetTimeText());
  }
  EXPECT_EQ(shown.front(), "09");
  EXPECT_EQ(shown.back(), "00");
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(timer.Running());
  // Once stopped, another tick neither counts nor fires the event again, so Elapsed stays at the
  // total.
  Advance(timer, 1);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(timer.Elapsed(), 10);
}

TEST_F(TimerTest, OnlyWholeSecondsCount) {
  TdxfTimer timer;
  int seconds = 0;
  timer.OnSecondChange = [&](TdxfTimer*) { ++seconds; };
  timer.Start();
  // 999 ms is not yet a whole second, and the wall clock has not moved, so neither the count nor
  // the second event changes.
  tick_ += 999;
  timer.TimerTick();
  EXPECT_EQ(timer.Elapsed(), 0);
  EXPECT_EQ(seconds, 0);  // nor has the wall clock moved
  tick_ += 1;
  timer.TimerTick();
  EXPECT_EQ(timer.Elapsed(), 1);
  // A thread blocked for a while catches up in one step.
  tick_ += 3600;
  timer.TimerTick();
  EXPECT_EQ(timer.Elapsed(), 4);
}

// Setting the system clock (or a daylight-saving change) moves the wall clock by an hour
// or across midnight; the count follows the monotonic clock only, and the events follow
// the wall clock.
TEST_F(TimerTest, WallClockChangesNeverTimeOutAQuestion) {
  TdxfTimer timer;
  timer.SetEndSec(10);
  int ends = 0;
  std::vector<std::string> events;
  timer.OnEndOfTime = [&](TdxfTimer*) { ++ends; };
  timer.OnHourChange = [&](TdxfTimer*) { events.push_back("hour"); };
  timer.OnMinuteChange = [&](TdxfTimer*) { events.push_back("minute"); };
  timer.OnSecondChange = [&](TdxfTimer*) { events.push_back("second"); };
  timer.Start();
  // Moving from 10:20:30 to 09:20:31 changes the hour and the second but not the minute, so only
  // those two events fire. The count still rises by exactly 1 from the monotonic clock.
  wall_.hour -= 1;  // clock put back an hour
  Advance(timer, 1);
  EXPECT_EQ(timer.Elapsed(), 1);
  EXPECT_EQ(events, (std::vector<std::string>{"hour", "second"}));
  // 23:59:59 plus one second wraps to 00:00:00, changing hour, minute and second together; they
  // fire in that order. After 2 of 10 seconds, the end is not reached.
  wall_ = {2024, 3, 31, 23, 59, 59, 0};  // and forward to just before midnight
  events.clear();
  Advance(timer, 1);
  EXPECT_EQ(timer.Elapsed(), 2);
  EXPECT_EQ(events, (std::vector<std::string>{"hour", "minute", "second"}));
  EXPECT_EQ(ends, 0);
  EXPECT_TRUE(timer.Running());
}

TEST_F(TimerTest, EventsFollowTheDisplayAndPrecedeTheEnd) {
  TdxfTimer timer;
  timer.SetEndSec(2);
  std::vector<std::string> order;
  timer.OnMinuteChange = [&](TdxfTimer* t) { order.push_back("minute " + std::to_string(t->Elapsed())); };
  timer.OnSecondChange = [&](TdxfTimer*) { order.push_back("second"); };
  timer.OnEndOfTime = [&](TdxfTimer*) { order.push_back("end"); };
  // From 10:20:58, two seconds lead to 10:21:00: the minute and second change, the hour does not.
  wall_.second = 58;
  timer.Start();
  Advance(timer, 2);
  // The minute handler already sees Elapsed 2, so the count is updated before the events, and
  // OnEndOfTime comes after them.
  EXPECT_EQ(order, (std::vector<std::string>{"minute 2", "second", "end"}));
}

TEST_F(TimerTest, StartResumesOrRestarts) {
  TdxfTimer timer;
  timer.SetEndSec(10);
  timer.Start();
  Advance(timer, 4);
  timer.Stop();
  // Start resumes at 4 after 60 s of stopped time, so Start must measure afresh from the current
  // tick count rather than from the first Start.
  tick_ += 60'000;  // time passing while stopped does not count
  timer.Start();
  EXPECT_EQ(timer.Elapsed(), 4);
  // 4 + 6 reaches the end of 10, so the timer stops itself.
  Advance(timer, 6);
  EXPECT_FALSE(timer.Running());
  timer.Start();
  EXPECT_EQ(timer.Elapsed(), 0);
  // A late tick may count past the end; Start still begins afresh.
  Advance(timer, 12);
  EXPECT_EQ(timer.Elapsed(), 12);
  timer.Start();
  EXPECT_EQ(timer.Elapsed(), 0);
  EXPECT_TRUE(timer.Running());
  // Reset zeroes the count and keeps it running.
  Advance(timer, 3);
  // After Reset, one second gives Elapsed 1, not 4, so Reset also restarts the monotonic
  // measurement.
  timer.Reset();
  EXPECT_EQ(timer.Elapsed(), 0);
  EXPECT_TRUE(timer.Running());
  Advance(timer, 1);
  EXPECT_EQ(timer.Elapsed(), 1);
}

TEST_F(TimerTest, TimeTextFollowsTheFormat) {
  TdxfTimer timer;
  timer.SetEndSec(99);
  timer.SetIncrementStyle(isBack);
  timer.SetDisplayFormat("ss");
  // Counting back from 99 s before Start shows the time left, 99 s = 00:01:39, as a time of day;
  // "ss" takes only its seconds field.
  EXPECT_EQ(timer.GetTimeText(), "39");  // the seconds within the minute
  timer.SetDisplayFormat("nn:ss");
  EXPECT_EQ(timer.GetTimeText(), "01:39");
  timer.Start();
  // One tick of 120 s makes the count 120, so the time left is 99 - 120 = -21, which shows as
  // zero.
  Advance(timer, 120);  // the end lowered below the count shows zero
  EXPECT_EQ(timer.GetTimeText(), "00:00");
}

// --- pixels -----------------------------------------------------------------------------

struct PixelCheck {
  int x, y;
  QRgb rgb;
};

// Only red, green and blue are compared, so alpha does not matter. state and the coordinates label
// each failure.
void ExpectPixels(const QImage& image, const std::vector<PixelCheck>& checks, const char* state) {
  for (const PixelCheck& c : checks) {
    const QRgb got = image.pixel(c.x, c.y);
    EXPECT_EQ(qRed(got), qRed(c.rgb)) << state << " at (" << c.x << "," << c.y << ")";
    EXPECT_EQ(qGreen(got), qGreen(c.rgb)) << state << " at (" << c.x << "," << c.y << ")";
    EXPECT_EQ(qBlue(got), qBlue(c.rgb)) << state << " at (" << c.x << "," << c.y << ")";
  }
}

// kPanel is used as both panel and border colour for the hourglass tests, and kGlass42 and kSand42
// are the expected glass and sand pixels on the middle column.
constexpr QRgb kPanel = qRgb(218, 228, 246);
constexpr QRgb kGlass42 = qRgb(213, 213, 213);
constexpr QRgb kSand42 = qRgb(178, 178, 102);
constexpr QRgb kOlive = qRgb(128, 128, 0);

// These pixels must look the same in every hourglass state: the frame and the glass outline of the
// 85 x 121 picture.
const std::vector<PixelCheck> kEveryState = {
    {0, 60, kPanel},        {17, 60, kPanel},           {80, 60, kPanel},           {8, 60, qRgb(245, 248, 252)},
    {10, 60, qRgb(190, 194, 200)}, {13, 60, qRgb(109, 114, 123)}, {72, 60, qRgb(245, 248, 252)},
    {77, 60, qRgb(109, 114, 123)}, {8, 8, qRgb(245, 248, 252)},  {8, 112, qRgb(245, 248, 252)}, {8, 113, kPanel},
    {13, 113, kPanel},      {0, 0, qRgb(245, 248, 252)}, {42, 3, qRgb(177, 181, 188)}, {84, 0, qRgb(110, 115, 124)},
    {84, 7, qRgb(110, 115, 124)}, {0, 120, qRgb(245, 248, 252)}, {42, 117, qRgb(177, 181, 188)},
    {21, 10, qRgb(255, 255, 255)}, {42, 10, kGlass42},        {64, 10, qRgb(170, 170, 170)}, {42, 8, kGlass42},
    {21, 100, qRgb(255, 255, 255)}, {42, 113, kGlass42},       {40, 60, qRgb(255, 255, 255)},
    {41, 60, qRgb(233, 233, 233)}, {43, 60, qRgb(191, 191, 191)}, {44, 60, qRgb(170, 170, 170)},
    {42, 15, kGlass42},     {21, 30, qRgb(255, 255, 255)}, {63, 30, qRgb(171, 171, 171)},
};

// The test screen's hourglass (85 x 121, panel and border colour 218, 228, 246) in each of
// its states: the frame and glass of every state, then the sand, the pile and the stream.
TEST_F(TimerTest, HourGlassPixels) {
  // One case: endSec is the end time, start and stop say whether to call Start and then Stop, and
  // advance is run as a single Advance between them.
  struct State {
    const char* name;
    int endSec;
    bool start;
    int advance;  // seconds run after Start
    bool stop;
    std::vector<PixelCheck> pixels;
  } states[] = {
      {"new or stopped", 10, false, 0, false,
       {{42, 60, qRgb(212, 212, 212)}, {42, 16, kSand42},           {22, 16, qRgb(229, 229, 204)},
        {62, 16, kOlive},               {42, 36, kSand42},           {42, 37, kSand42},
        {42, 49, kSand42},              {35, 55, qRgb(196, 196, 137)}, {49, 55, qRgb(160, 160, 66)},
        {42, 58, kSand42},              {42, 72, kGlass42},          {42, 79, kGlass42},
        {42, 92, kGlass42},             {42, 93, kGlass42},          {41, 93, qRgb(215, 215, 215)},
        {42, 100, kGlass42},            {22, 100, qRgb(253, 253, 253)}, {22, 105, qRgb(253, 253, 253)},
        {62, 105, qRgb(173, 173, 173)}, {42, 112, kGlass42},         {22, 112, qRgb(253, 253, 253)}}},
      {"running at the start", 10, true, 0, false,
       {{42, 60, kOlive},  {42, 16, kSand42},  {42, 58, kOlive},   {42, 72, kOlive},  {42, 79, kGlass42},
        {42, 92, kOlive},  {42, 93, kGlass42}, {42, 100, kOlive},  {42, 101, kGlass42},
        {42, 112, kOlive}, {22, 100, qRgb(253, 253, 253)}, {62, 112, qRgb(173, 173, 173)}}},
      {"running half way", 10, true, 5, false,
       {{42, 16, kGlass42},             {22, 16, qRgb(253, 253, 253)}, {62, 16, qRgb(173, 173, 173)},
        {42, 36, kGlass42},             {42, 37, kSand42},             {42, 49, kSand42},
        {35, 55, qRgb(196, 196, 137)}, {49, 55, qRgb(160, 160, 66)}, {42, 58, kOlive},
        {42, 72, kOlive},               {42, 91, kGlass42},            {42, 92, kOlive},
        {42, 93, kSand42},              {41, 93, qRgb(181, 181, 107)}, {42, 100, kSand42},
        {42, 101, kSand42},             {22, 105, qRgb(229, 229, 204)}, {62, 105, kOlive},
        {42, 112, kSand42},             {22, 112, qRgb(229, 229, 204)}, {62, 112, kOlive},
        {22, 100, qRgb(253, 253, 253)}}},
      // A 42-row pile, apex at row 71, no stream; the upper bulb empty.
      {"at the end", 10, true, 10, false,
       {{42, 16, kGlass42},  {42, 37, kGlass42},  {42, 49, kGlass42},
        {42, 71, kSand42},   {42, 72, kSand42},   {42, 79, kSand42},   {24, 79, qRgb(223, 223, 193)},
        {23, 79, qRgb(251, 251, 251)}, {42, 91, kSand42}, {42, 92, kSand42}, {42, 93, kSand42},
        {41, 93, qRgb(181, 181, 107)}, {42, 112, kSand42}, {22, 105, qRgb(229, 229, 204)},
        {62, 105, kOlive}, {22, 80, qRgb(229, 229, 204)}, {22, 79, qRgb(253, 253, 253)}}},
      // A quarter of the sand: the heights are rounded half to even.
      {"stopped a quarter of the way", 4, true, 1, true,
       {{42, 25, kGlass42},            {42, 26, kSand42},             {42, 102, kGlass42},
        {42, 103, kSand42},            {41, 103, qRgb(215, 215, 215)}, {43, 103, qRgb(211, 211, 211)},
        {40, 104, qRgb(183, 183, 112)}, {44, 104, qRgb(173, 173, 91)}, {39, 104, qRgb(219, 219, 219)},
        {22, 111, qRgb(253, 253, 253)}, {22, 112, qRgb(229, 229, 204)}}},
  };
  // Each state gets a fresh timer. SetEndSec comes before isBack and tsHourGlass because both are
  // refused without an end time.
  for (const State& state : states) {
    TdxfTimer timer;
    timer.resize(85, 121);
    timer.SetColor(kPanel);
    timer.SetBorderColor(kPanel);
    timer.SetEndSec(state.endSec);
    timer.SetIncrementStyle(isBack);
    timer.SetDisplayFormat("ss");
    timer.SetDisplayStyle(tsHourGlass);
    if (state.start) timer.Start();
    if (state.advance > 0) Advance(timer, state.advance);
    if (state.stop) timer.Stop();
    // The timer should still run only if started, not stopped, and short of the end. "at the end"
    // advances 10 of 10 and so has stopped itself.
    EXPECT_EQ(timer.Running(), state.start && !state.stop && state.advance < state.endSec) << state.name;
    const QImage image = timer.RenderToImage();
    ExpectPixels(image, kEveryState, state.name);
    ExpectPixels(image, state.pixels, state.name);
  }
}

TEST_F(TimerTest, TextStyleFrames) {
  TdxfTimer timer;
  const QImage image = timer.RenderToImage();
  // By default, the raised outer bevel is light on the top and left and dark on the right and
  // bottom. The lowered inner bevel one pixel in is the reverse, and (2,12) is already the silver
  // face.
  const QRgb light = qRgb(239, 239, 239), dark = qRgb(128, 128, 128);
  ExpectPixels(image,
               {{0, 0, light},  {83, 0, light}, {84, 0, dark},  {0, 23, light}, {0, 24, dark},
                {84, 24, dark}, {1, 1, dark},   {82, 1, dark},  {83, 1, light}, {1, 22, dark},
                {1, 23, light}, {83, 23, light}, {2, 12, qRgb(192, 192, 192)}},
               "text");
}

TEST_F(TimerTest, SevenSegmentsLightTheDigitsPattern) {
  TdxfTimer timer;
  QFont font = timer.font();
  font.setPixelSize(40);
  timer.setFont(font);
  timer.resize(200, 80);
  timer.SetBevelInner(bvNone);
  timer.SetBevelOuter(bvNone);
  timer.SetFontColor(qRgb(0, 0, 128));
  timer.SetDisplayFormat("s");  // one digit alone
  timer.SetDisplayStyle(tsIndicator);
  const QFontMetrics metrics(font);
  const int h = metrics.height();
  const int cw = metrics.horizontalAdvance(QStringLiteral("H"));
  // pen is a ninth of the font height, made odd. For example, h = 46 gives 5, and h = 54 gives 6,
  // lowered to 5. The digit box is centred, as wide as "H" and as tall as the font, and the
  // segment lines are inset by pen.
  int pen = h / 9;
  if (pen % 2 == 0) pen -= 1;
  const int left = (200 - cw) / 2 + pen, top = (80 - h) / 2 + pen;
  const int right = (200 - cw) / 2 + cw - pen, bottom = (80 - h) / 2 + h - pen;
  const int mid = top + (bottom - top) / 2;
  const int cx = (left + right) / 2;
  auto lit = [&](const QImage& image, int x, int y) { return image.pixel(x, y) == qRgb(0, 0, 128); };
  // Elapsed is 0 and the format is "s", so the digit is 0: top, bottom and upper-left segments
  // lit, middle dark.
  QImage zero = timer.RenderToImage();  // 0: all but the middle
  EXPECT_TRUE(lit(zero, cx, top));
  EXPECT_TRUE(lit(zero, cx, bottom));
  EXPECT_TRUE(lit(zero, left, (top + mid) / 2));
  EXPECT_FALSE(lit(zero, cx, mid));
  timer.Start();
  Advance(timer, 1);  // 1: the two right segments
  // Stopping after one second keeps the render at the digit 1, whose only lit segments are the two
  // on the right.
  timer.Stop();
  QImage one = timer.RenderToImage();
  EXPECT_TRUE(lit(one, right, (top + mid) / 2));
  EXPECT_TRUE(lit(one, right, (mid + bottom) / 2));
  EXPECT_FALSE(lit(one, cx, top));
  EXPECT_FALSE(lit(one, left, (top + mid) / 2));
}

TEST_F(TimerTest, TinySizesPaintWithoutFault) {
  TdxfTimer timer;
  timer.SetEndSec(10);
  // SetEndSec(10) above lets the hourglass style be accepted. Sizes run 0, 3, … 39 in each
  // direction, and any zero side must give an empty image rather than a fault.
  for (TdxfTimerStyle style : {tsText, tsIndicator, tsRevolvingDrum, tsHourGlass}) {
    timer.SetDisplayStyle(style);
    for (int w = 0; w <= 40; w += 3) {
      for (int h = 0; h <= 40; h += 3) {
        timer.resize(w, h);
        const QImage image = timer.RenderToImage();
        EXPECT_EQ(image.size(), w > 0 && h > 0 ? QSize(w, h) : QSize(0, 0));
      }
    }
  }
  timer.resize(14, 121);  // too narrow for the hourglass: background only
  timer.SetDisplayStyle(tsHourGlass);
  const QImage image = timer.RenderToImage();
  // In a 14-pixel-wide panel, column 7 shows only the default silver face from top to bottom, with
  // no glass and no frame.
  for (int y = 0; y < 121; y += 10) EXPECT_EQ(image.pixel(7, y), qRgb(192, 192, 192));
}

}  // namespace

}  // namespace velimora
