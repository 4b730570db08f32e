// TfrmTest, the test screen: one question at a time with its four answers in a random order,
// right and wrong counters, an hourglass and a digit countdown for each question of a timed
// test, a repeat of the same questions at the end, and on "BİTİR" an entry in the test log.
//
// The window is borderless, 855 x 546, centred on the screen, shaped by its background
// picture (test_background.h); dragging the picture moves it. It is shown modally by the
// selection form and frees itself when it closes.
//
// The questions are the rows of the selection form's open query, positioned on the first
// row; the screen moves it itself and reads its fields by position: 4 the question, 5 to 8
// the answers A to D, A being the right one. The stored values are rich text. An answer is
// right exactly when its visible text equals the visible text of A, character for character.
//
// Before the show the selection form sets the captions of lblsinif, lblders, lblkonu and
// lbladet (the number of questions) and the end seconds of the two countdowns; saat's end
// seconds 0 means an untimed test, in which both countdowns stay stopped.
//
// A press and its release answer only together: a release over an answer box counts when
// the press began on the same box while the same question was shown, and never when it
// completes a double-click, so a stray release cannot answer the question shown after it.
// With 60 seconds or more a question, the digits show minutes and seconds, as two digits of
// seconds alone would show 99 as "39".
//
// Every control carries its component name as its object name.
#pragma once

#include <QDialog>
#include <QPointer>

#include <array>
#include <memory>

#include "apps/quiz/choice_shuffle.h"
#include "apps/quiz/quiz_log.h"

class QLabel;

namespace platform {
class TDataSet;
class TRichEdit;
}  // namespace platform

namespace velimora {

class TdxfColorButton;
class TdxfTimer;

class TfrmTest : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmTest(QWidget* owner = nullptr);
  ~TfrmTest() override;

  // The open query of the selection form, on the first question row. Not owned.
  void SetQuestions(platform::TDataSet* query) { query_ = query; }
  // The log that "BİTİR" writes to. Not owned; without one the screen keeps its own.
  void SetLog(TQuizLog* log) { log_ = log; }
  // Replaces the order generator (tests give a seeded one).
  void SetShuffle(std::unique_ptr<TChoiceShuffle> shuffle) { shuffle_ = std::move(shuffle); }

  QLabel* lblsinif() const { return lblsinif_; }
  QLabel* lblders() const { return lblders_; }
  QLabel* lblkonu() const { return lblkonu_; }
  QLabel* lbladet() const { return lbladet_; }
  TdxfTimer* kumsaati() const { return kumsaati_; }
  TdxfTimer* saat() const { return saat_; }

  // The columns shown in reA, reB, reC and reD.
  const std::array<int, 4>& ChoiceOrder() const { return choiceOrder_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormShow();
  void ChoiceMouseUp(int box);
  void kumsaatiEndOfTime();
  void btnTekrarClick();
  void dxfColorButton1Click();

  void ShuffleChoices();
  void ShowQuestion();
  void NextQuestion();
  void ShowFinished();
  void WriteLog(const QString& label, const QString& text);

  void CountWrong();
  void LoadRightAnswer();
  void RestartCountdowns();
  void FitCountdownFormat();
  void AppendLogLine(const QString& line);
  bool Timed() const;
  platform::TDataSet& Questions() const;

  QLabel* Image1_;
  QLabel* lblsinif_;
  QLabel* lblders_;
  QLabel* lblkonu_;
  QLabel* lbladet_;
  QLabel* lblSay_;
  QLabel* lblDSay_;
  QLabel* lblYSay_;
  TdxfTimer* kumsaati_;
  TdxfTimer* saat_;
  platform::TRichEdit* reSoru_;
  std::array<platform::TRichEdit*, 4> choices_{};
  TdxfColorButton* btnTekrar_;
  TdxfColorButton* dxfColorButton1_;
  platform::TRichEdit* memDogru_;
  platform::TRichEdit* memCevap_;
  platform::TRichEdit* reLog_;

  platform::TDataSet* query_ = nullptr;
  std::unique_ptr<TChoiceShuffle> shuffle_;
  TQuizLog* log_ = nullptr;
  std::unique_ptr<TQuizLog> ownLog_;
  std::array<int, 4> choiceOrder_{5, 6, 7, 8};
  int questionShown_ = 0;  // counts the questions shown, so a press knows which one it began on
  int pressedBox_ = -1;
  int pressedOnQuestion_ = -1;
};

}  // namespace velimora
