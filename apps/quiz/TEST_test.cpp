// The test screen driven as a student drives it, over the question table in the in-memory
// database: answers judged by their visible text, time-outs, the end of the questions, a
// repeat, "BİTİR" and the log entry it writes, on injected clocks.
#include "apps/quiz/TEST.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include "apps/quiz/dxfColorButton.h"
#include "apps/quiz/dxfTimer.h"
#include "apps/quiz/quiz_test_support.h"
#include "apps/quiz/test_screen_driver.h"
#include "platform/ui/rich_edit.h"

namespace velimora {
namespace {

using testing::Question;
using testing::QuestionRow;
using testing::Rtf;

const QString kDashes(58, u'-');

std::vector<QuestionRow> Capitals() {
  return {Question("5. SINIF", "Coğrafya", "Başkentler", "Türkiye'nin başkenti neresidir?", "Ankara", "İstanbul",
                   "İzmir", "Şanlıurfa"),
          Question("5. SINIF", "Coğrafya", "Başkentler", "Ağrı Dağı hangi bölgededir?", "Doğu Anadolu", "Ege",
                   "Marmara", "Karadeniz"),
          Question("5. SINIF", "Coğrafya", "Başkentler", "Çanakkale hangi denizler arasındadır?", "Marmara ve Ege",
                   "Ege ve Akdeniz", "Karadeniz", "Akdeniz")};
}

class TestScreen : public testing::QuestionBankTest {
 protected:
  TestScreen() : log_({logFolder_.filePath("LOG")}) {
    log_.OnFailure = [this](const QString& message) { failures_ << message; };
  }
  ~TestScreen() override { delete form_; }

  // Shows the test screen over `rows` as the selection form hands it over; `seconds` 0 is an
  // untimed test.
  void Show(const std::vector<QuestionRow>& rows, int seconds) {
    korvel::TKRVTable& table = QuestionTable(rows);
    form_ = new TfrmTest;
    form_->SetQuestions(&table);
    form_->SetLog(&log_);
    form_->SetShuffle(std::make_unique<TChoiceShuffle>(7));
    form_->lblsinif()->setText(QString::fromStdString(rows.front().sinif));
    form_->lblders()->setText(QString::fromStdString(rows.front().ders));
    form_->lblkonu()->setText(QString::fromStdString(rows.front().konu));
    form_->lbladet()->setText(QString::number(table.RecordCount()));
    if (seconds != 0) form_->kumsaati()->SetEndSec(seconds);
    form_->saat()->SetEndSec(seconds);
    form_->show();
  }

  template <typename T>
  T* Find(const char* name) const {
    T* child = form_->findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  QString Text(const char* label) const { return Find<QLabel>(label)->text(); }
  QString Plain(const char* richEdit) const { return Find<platform::TRichEdit>(richEdit)->PlainText(); }

  QWidget* BoxShowing(int column) const { return testing::TTestScreenDriver::BoxShowing(*form_, column); }
  void Answer(int column) { testing::TTestScreenDriver::Answer(*form_, column); }
  // What a double-click delivers: press, release, double-click, release.
  static void DoubleClick(QWidget* box) {
    QTest::mouseClick(box, Qt::LeftButton);
    const QPointF at = box->rect().center();
    QMouseEvent second(QEvent::MouseButtonDblClick, at, box->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(box, &second);
    QTest::mouseRelease(box, Qt::LeftButton);
  }
  void Press(const char* button) { testing::TTestScreenDriver::Press(*form_, button); }
  void LetSecondsPass(int seconds) { student_.LetSecondsPass(*form_, seconds); }

  testing::TTestScreenDriver student_;
  QTemporaryDir logFolder_;
  TQuizLog log_;
  QStringList failures_;
  QPointer<TfrmTest> form_;
};

TEST_F(TestScreen, AWholeTimedTest) {
  Show(Capitals(), 10);
  EXPECT_EQ(Plain("reSoru"), "Türkiye'nin başkenti neresidir?");
  EXPECT_EQ(Plain("memDogru"), "Ankara");
  EXPECT_TRUE(form_->kumsaati()->Running());
  EXPECT_EQ(form_->saat()->GetTimeText(), "10");

  // Right: the box that holds A's text, wherever the shuffle put it.
  Answer(5);
  EXPECT_EQ(Text("lblDSay"), "1");
  EXPECT_EQ(Text("lblSay"), "2");
  EXPECT_EQ(Plain("reSoru"), "Ağrı Dağı hangi bölgededir?");
  EXPECT_EQ(Plain("memDogru"), "Doğu Anadolu");

  // Wrong, by a double-click: only its first release answers, so question 3 stays open.
  LetSecondsPass(4);
  EXPECT_EQ(form_->saat()->GetTimeText(), "06");
  DoubleClick(BoxShowing(8));
  EXPECT_EQ(Text("lblYSay"), "1");
  EXPECT_EQ(Text("lblSay"), "3");
  EXPECT_EQ(Text("lblDSay"), "1");
  // Each new question restarts both countdowns from the full time.
  EXPECT_EQ(form_->saat()->GetTimeText(), "10");
  EXPECT_EQ(form_->kumsaati()->Elapsed(), 0);

  // A time-out on the last question counts wrong and ends the round.
  LetSecondsPass(9);
  EXPECT_EQ(Text("lblYSay"), "1");
  LetSecondsPass(1);
  EXPECT_EQ(Text("lblYSay"), "2");
  EXPECT_EQ(Plain("reSoru"), "Dadiriz Tamamlandı...");
  EXPECT_FALSE(Find<QWidget>("reA")->isVisibleTo(form_));
  EXPECT_TRUE(Find<QWidget>("btnTekrar")->isVisibleTo(form_));
  EXPECT_FALSE(form_->kumsaati()->Running());
  EXPECT_FALSE(form_->saat()->Running());

  // Repeat: the first question again, judged against its own answer, counters from zero.
  Press("btnTekrar");
  EXPECT_FALSE(Find<QWidget>("btnTekrar")->isVisibleTo(form_));
  EXPECT_TRUE(Find<QWidget>("reD")->isVisibleTo(form_));
  EXPECT_EQ(Text("lblSay"), "1");
  EXPECT_EQ(Text("lblDSay"), "0");
  EXPECT_EQ(Text("lblYSay"), "0");
  EXPECT_EQ(Plain("memDogru"), "Ankara");
  EXPECT_TRUE(form_->kumsaati()->Running());
  Answer(5);
  EXPECT_EQ(Text("lblDSay"), "1");

  student_.SetLocalTime({2026, 12, 14, 9, 7, 31, 0});
  Press("dxfColorButton1");
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form_.isNull()) << "the screen frees itself when it closes";

  QFile file(QDir(logFolder_.filePath("LOG")).filePath("202612.LOG"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(file.readAll()),
            "14 09:07:31 Test :           "
            "  5. SINIF / Coğrafya / Başkentler\r\n"
            "* Ağrı Dağı hangi bölgededir?\r\n"
            "* Çanakkale hangi denizler arasındadır?\r\n"
            "TEKRAR " +
                kDashes +
                " \r\n"
                "BİTTİ  " +
                kDashes + " \r\n");
  EXPECT_TRUE(failures_.isEmpty());
}

TEST_F(TestScreen, JudgesAnAnswerByItsVisibleText) {
  struct Case {
    const char* name;
    std::string a;      // the stored right answer
    std::string shown;  // the stored text of B, the box clicked
    bool right;
  };
  const std::string a = Rtf("Gölge boyu", "\\b");
  const std::string twoLines =
      "{\\rtf1\\ansi\\ansicpg1254{\\fonttbl{\\f0\\fcharset162 Arial;}}\\f0 G\\'f6lge\\par boyu\\par\r\n}";
  const Case cases[] = {
      {"same text", a, Rtf("Gölge boyu", "\\b"), true},
      {"same text, other formatting", a, Rtf("Gölge boyu", "\\ul\\i"), true},
      {"same text, plain bytes", a, platform::Utf8ToCp1254("Gölge boyu"), true},
      {"other letter case", a, Rtf("gölge boyu"), false},
      {"dotless i for i", a, Rtf("Gölge boyı"), false},
      {"a trailing blank", a, Rtf("Gölge boyu "), false},
      {"two lines, written differently", twoLines,
       "{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}}\\b G\\u246?lge\\line boyu\\par}", true},
      {"two lines against one", twoLines, Rtf("Gölge boyu"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuestionRow row = Question("6. SINIF", "Fen", "Işık", "Işık engele çarpınca ne oluşur?");
    row.a = c.a;
    row.b = c.shown;
    Show({row}, 10);
    Answer(6);
    EXPECT_EQ(Text("lblDSay"), c.right ? "1" : "0");
    EXPECT_EQ(Text("lblYSay"), c.right ? "0" : "1");
    // One question: the first answer ends the round.
    EXPECT_TRUE(Find<QWidget>("btnTekrar")->isVisibleTo(form_));
    delete form_;
  }
}

TEST_F(TestScreen, AnUntimedTestNeverTimesOutEvenAfterARepeat) {
  Show(Capitals(), 0);
  for (int round = 0; round < 2; ++round) {
    EXPECT_FALSE(form_->kumsaati()->Running());
    EXPECT_FALSE(form_->saat()->Running());
    LetSecondsPass(120);
    EXPECT_EQ(Text("lblYSay"), "0");
    EXPECT_EQ(Text("lblSay"), "1");
    for (int question = 0; question < 3; ++question) Answer(5);
    EXPECT_EQ(Text("lblDSay"), "3");
    Press("btnTekrar");
  }
}

TEST_F(TestScreen, AReleaseAnswersOnlyTheQuestionItsPressBeganOn) {
  Show(Capitals(), 10);
  QWidget* box = BoxShowing(5);
  QTest::mousePress(box, Qt::LeftButton);
  LetSecondsPass(10);  // time-out: question 2 comes up under the held button
  EXPECT_EQ(Text("lblSay"), "2");
  QTest::mouseRelease(box, Qt::LeftButton);
  EXPECT_EQ(Text("lblSay"), "2");
  EXPECT_EQ(Text("lblDSay"), "0");
  EXPECT_EQ(Text("lblYSay"), "1");
  // Any mouse button answers.
  QTest::mouseClick(BoxShowing(5), Qt::RightButton);
  EXPECT_EQ(Text("lblDSay"), "1");
}

TEST_F(TestScreen, CountdownDigitsShowMinutesFromAMinuteOn) {
  struct Case {
    int seconds;
    const char* shown;
  };
  for (const Case c : {Case{5, "05"}, Case{59, "59"}, Case{60, "01:00"}, Case{99, "01:39"}}) {
    Show(Capitals(), c.seconds);
    EXPECT_EQ(form_->saat()->GetTimeText(), c.shown) << c.seconds;
    EXPECT_EQ(form_->kumsaati()->EndSec(), c.seconds);
    delete form_;
  }
}

TEST_F(TestScreen, ATopicWithoutQuestionsEndsAtOnce) {
  korvel::TKRVTable& empty = QuestionTable({});
  form_ = new TfrmTest;
  form_->SetQuestions(&empty);
  form_->lbladet()->setText("0");
  form_->show();
  EXPECT_TRUE(Find<QWidget>("btnTekrar")->isVisibleTo(form_));
  EXPECT_FALSE(Find<QWidget>("reA")->isVisibleTo(form_));
  EXPECT_FALSE(form_->kumsaati()->Running());
}

// The controls as the screen sets them up, checked on exact pixels of their pictures: the
// hourglass of 85 x 121 in RGB 218,228,246 and the two buttons' faces in RGB 235,63,97.
TEST_F(TestScreen, TheHourglassAndTheButtonsAreDrawnAsSetUp) {
  Show(Capitals(), 10);
  form_->kumsaati()->Stop();
  form_->kumsaati()->Reset();
  const QImage glass = form_->kumsaati()->RenderToImage();
  ASSERT_EQ(glass.size(), QSize(85, 121));
  const struct {
    int x, y;
    QRgb rgb;
  } pixels[] = {
      {0, 60, qRgb(218, 228, 246)},   {80, 60, qRgb(218, 228, 246)},  // background, no bevel drawn
      {8, 60, qRgb(245, 248, 252)},   {13, 60, qRgb(109, 114, 123)},  // left post
      {42, 10, qRgb(213, 213, 213)},  {42, 15, qRgb(213, 213, 213)},  // upper glass
      {42, 16, qRgb(178, 178, 102)},  {22, 16, qRgb(229, 229, 204)},  // full sand at the start
      {42, 60, qRgb(212, 212, 212)},  {8, 113, qRgb(218, 228, 246)},  // neck while stopped; below the post
  };
  for (const auto& pixel : pixels)
    EXPECT_EQ(glass.pixel(pixel.x, pixel.y), pixel.rgb) << pixel.x << "," << pixel.y;

  for (const char* name : {"btnTekrar", "dxfColorButton1"}) {
    const auto* button = Find<TdxfColorButton>(name);
    EXPECT_EQ(button->Color() & 0xFFFFFF, qRgb(235, 63, 97) & 0xFFFFFF) << name;
    EXPECT_EQ(button->UpFace().pixel(0, 0), qRgb(141, 37, 58)) << name;  // the rim, outside every ring
  }
  EXPECT_EQ(Find<QWidget>("btnTekrar")->size(), QSize(193, 49));
  EXPECT_EQ(Find<QWidget>("dxfColorButton1")->size(), QSize(105, 49));
}

TEST_F(TestScreen, EveryControlCarriesItsComponentName) {
  Show(Capitals(), 10);
  for (const char* name :
       {"Image1",          "lblsinif", "lblders",  "lblkonu", "lbladet", "lblSay", "lblDSay", "lblYSay",
        "kumsaati",        "saat",     "reSoru",   "reA",     "reB",     "reC",    "reD",     "btnTekrar",
        "dxfColorButton1", "memDogru", "memCevap", "reLog"})
    EXPECT_NE(form_->findChild<QWidget*>(name), nullptr) << name;
  EXPECT_EQ(form_->windowTitle(), "TEST");
  EXPECT_TRUE(form_->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(form_->size(), QSize(855, 546));
  // The window's shape: the yellow corners are cut away.
  EXPECT_FALSE(form_->mask().contains(QPoint(0, 0)));
  EXPECT_FALSE(form_->mask().contains(QPoint(854, 545)));
  EXPECT_TRUE(form_->mask().contains(QPoint(427, 273)));
  EXPECT_EQ(form_->kumsaati()->DisplayStyle(), tsHourGlass);
  EXPECT_EQ(form_->saat()->DisplayStyle(), tsText);

  const QDir shots(KORVEL_SCREENSHOT_DIR);
  ASSERT_TRUE(shots.mkpath("."));
  EXPECT_TRUE(form_->grab().save(shots.filePath("velimora-test-screen.png")));
}

}  // namespace
}  // namespace velimora
