// Test support: the test screen driven as a student drives it, on clocks that move only when
// the test lets seconds pass.
//
// While a driver lives, the monotonic tick count and the local time are its own; letting
// seconds pass moves both and ticks the two countdowns of the screen as their timer would.
// An answer is clicked on the box that shows a given column of the question row (5 = A, the
// right one, ... 8 = D), wherever the shuffle put it; a button is pressed in its middle.
#pragma once

#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "apps/quiz/TEST.h"
#include "apps/quiz/dxfColorButton.h"
#include "apps/quiz/dxfTimer.h"
#include "platform/os/clock.h"
#include "platform/ui/rich_edit.h"

namespace velimora::testing {

class TTestScreenDriver {
 public:
  TTestScreenDriver() {
    platform::SetTickCountSourceForTests([this] { return tick_; });
    platform::SetNowSourceForTests([this] { return localTime_; });
  }
  ~TTestScreenDriver() {
    platform::SetTickCountSourceForTests({});
    platform::SetNowSourceForTests({});
  }
  TTestScreenDriver(const TTestScreenDriver&) = delete;
  TTestScreenDriver& operator=(const TTestScreenDriver&) = delete;

  void SetLocalTime(const platform::LocalDateTime& time) { localTime_ = time; }

  // The answer box of `screen` that shows column `column`.
  static QWidget* BoxShowing(const TfrmTest& screen, int column) {
    static const char* const kNames[] = {"reA", "reB", "reC", "reD"};
    const auto& order = screen.ChoiceOrder();
    const auto box = std::find(order.begin(), order.end(), column) - order.begin();
    if (box >= static_cast<std::ptrdiff_t>(std::size(kNames))) return nullptr;
    auto* edit = screen.findChild<platform::TRichEdit*>(kNames[box]);
    return edit != nullptr ? edit->viewport() : nullptr;
  }
  static void Answer(const TfrmTest& screen, int column) {
    QWidget* box = BoxShowing(screen, column);
    if (box != nullptr) QTest::mouseClick(box, Qt::LeftButton);
  }
  static void Press(const QWidget& form, const char* button) {
    auto* target = form.findChild<TdxfColorButton*>(button);
    if (target != nullptr) QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
  }

  // Moves both clocks on and ticks the countdowns of `screen`.
  void LetSecondsPass(TfrmTest& screen, int seconds) {
    tick_ += int64_t{seconds} * 1000;
    const int total = localTime_.hour * 3600 + localTime_.minute * 60 + localTime_.second + seconds;
    localTime_.hour = total / 3600 % 24;
    localTime_.minute = total / 60 % 60;
    localTime_.second = total % 60;
    screen.saat()->TimerTick();
    screen.kumsaati()->TimerTick();
  }

 private:
  int64_t tick_ = 1'000'000;
  platform::LocalDateTime localTime_{2026, 12, 14, 9, 5, 0, 0};
};

}  // namespace velimora::testing
