// TfrmGiris, the selection form of the quiz runner and its main window ("BAŞLANGIÇ"): a
// student picks a grade, a subject and a topic from the values present in the question
// table, a timed or untimed test and the seconds for each question, and starts the test.
//
// The three lists are filled from the question table every time the form is shown (at
// start-up and after each test), each with its first entry chosen; picking a grade fills the
// subjects and topics for it, picking a subject the topics. The choice lives in the hidden
// labels lblsinif, lblders and lblkonu, which the rest of the form reads. "TESTE BAŞLA" shows
// while all three lists show a value and hides when one is empty.
//
// "TESTE BAŞLA" opens the chosen topic's questions and, when there is at least one, hands
// the open query, the four captions and the seconds to the test screen and shows it
// modally, hiding this form meanwhile. A topic without questions starts no test.
//
// The seconds are a number from 5 to 99 (the spin edit takes nothing else); they reach the
// test screen only for a timed test, and an untimed test sets the digit countdown's end
// to 0.
//
// Every control carries its component name as its object name. Errors of the database go to
// the application's default error display and end the handler that met them.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

#include "apps/quiz/TEST.h"
#include "apps/quiz/quiz_log.h"
#include "apps/quiz/selection_query.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QSpinBox;

namespace korvel {
class TKRVDatabase;
}
namespace platform {
class TComponent;
}

namespace velimora {

class TdxfColorButton;

class TfrmGiris : public QWidget {
  Q_OBJECT

 public:
  // The form owns its database component "KRVDatabase1" (alias "DBVelimora" on
  // "Velimora.eda" in the current folder) and the query given, which names that alias.
  explicit TfrmGiris(std::unique_ptr<TSelectionQuery> query, QWidget* parent = nullptr);
  ~TfrmGiris() override;

  // Where "BİTİR" writes; by default the log folders of TQuizLog.
  TQuizLog& Log() { return log_; }

  // The test screen while a test runs (empty otherwise).
  TfrmTest* frmTest() const { return frmTest_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  void cbSinifChange();
  void cbDersChange();
  void cbKonuChange();
  void grpSureClick();
  void Button1Click();

  void FillGrades();
  void FillSubjects();
  void FillTopics();
  void ApplyStartButtonRule();

  std::unique_ptr<platform::TComponent> components_;
  korvel::TKRVDatabase* KRVDatabase1_;
  std::unique_ptr<TSelectionQuery> Sorgu_;
  QComboBox* cbSinif_;
  QComboBox* cbDers_;
  QComboBox* cbKonu_;
  QGroupBox* grpSure_;
  QButtonGroup* sureChoices_;
  QSpinBox* sure_;
  TdxfColorButton* Button1_;
  TdxfColorButton* dxfColorButton1_;
  QLabel* lblsinif_;
  QLabel* lblders_;
  QLabel* lblkonu_;
  QLabel* lbladet_;
  QPointer<TfrmTest> frmTest_;
  TQuizLog log_;
};

}  // namespace velimora
