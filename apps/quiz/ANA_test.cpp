// The selection form: its controls and their settings, the timed/untimed choice, and its
// three lists filled through the engine's query component from the question table.
#include "apps/quiz/ANA.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QPointer>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <string>

#include "apps/quiz/dxfColorButton.h"
#include "apps/quiz/quiz_test_support.h"
#include "apps/quiz/sorgu_query.h"
#include "apps/quiz/test_screen_driver.h"
#include "engine/access/engine.h"
#include "engine/sql/query.h"
#include "engine/sql/sql_services.h"
#include "platform/db/application_exception.h"
#include "platform/ui/demo_bank_folder.h"
#include "platform/ui/rich_edit.h"

namespace velimora {
namespace {

class SelectionForm : public ::testing::Test {
 protected:
  template <typename T>
  T* Find(const char* name) {
    T* child = form_.findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }

  korvel::TKRVEngine engine_;
  TfrmGiris form_{nullptr};
};

TEST_F(SelectionForm, ControlsCarryTheirNamesCaptionsAndHints) {
  EXPECT_EQ(form_.windowTitle(), "BAŞLANGIÇ");
  EXPECT_EQ(Find<QLabel>("Label1")->text(), "SINIF SEÇİMİ :");
  EXPECT_EQ(Find<QLabel>("Label2")->text(), "DERS SEÇİMİ:");
  EXPECT_EQ(Find<QLabel>("Label3")->text(), "KONU SEÇİMİ:");
  const struct {
    const char* name;
    const char* hint;
  } lists[] = {{"cbSinif", "Sınıf düzeyini seçin"}, {"cbDers", "Dersi seçin"}, {"cbKonu", "Konuyu seçin"}};
  for (const auto& list : lists) {
    auto* combo = Find<QComboBox>(list.name);
    EXPECT_EQ(combo->toolTip(), list.hint);
    EXPECT_FALSE(combo->isEditable());
    EXPECT_EQ(combo->maxVisibleItems(), 20);
  }
  for (const char* hidden : {"lblsinif", "lblders", "lblkonu", "lbladet"}) {
    EXPECT_TRUE(Find<QLabel>(hidden)->isHidden()) << hidden;
    EXPECT_EQ(Find<QLabel>(hidden)->text(), hidden);
  }
  EXPECT_EQ(Find<TdxfColorButton>("Button1")->Caption(), QStringList{"TESTE BAŞLA"});
  EXPECT_TRUE(Find<QWidget>("Button1")->isHidden());
  EXPECT_EQ(Find<TdxfColorButton>("dxfColorButton1")->Caption(), QStringList{"ÇIK"});

  const QDir shots(KORVEL_SCREENSHOT_DIR);
  ASSERT_TRUE(shots.mkpath("."));
  EXPECT_TRUE(form_.grab().save(shots.filePath("velimora-selection-form.png")));
}

TEST_F(SelectionForm, TheSecondsAreShownForATimedTestOnlyAndStayWithin5To99) {
  auto* sure = Find<QSpinBox>("sure");
  EXPECT_EQ(sure->value(), 10);
  EXPECT_EQ(sure->toolTip(), "Test Süresini Ayarlayın..");
  EXPECT_TRUE(Find<QRadioButton>("grpSure_Sureli")->isChecked());
  EXPECT_FALSE(sure->isHidden());

  // No typed value leaves the range: 0 would make a timed test untimed.
  sure->setFocus();
  sure->findChild<QLineEdit*>()->selectAll();
  QTest::keyClicks(sure, "0");
  QTest::keyClick(sure, Qt::Key_Enter);
  EXPECT_GE(sure->value(), 5);
  for (const auto& [typed, kept] : {std::pair{1, 5}, std::pair{150, 99}, std::pair{42, 42}}) {
    sure->setValue(typed);
    EXPECT_EQ(sure->value(), kept);
  }

  QTest::mouseClick(Find<QRadioButton>("grpSure_Suresiz"), Qt::LeftButton);
  EXPECT_TRUE(sure->isHidden());
  QTest::mouseClick(Find<QRadioButton>("grpSure_Sureli"), Qt::LeftButton);
  EXPECT_FALSE(sure->isHidden());
  EXPECT_EQ(sure->value(), 42);
}

// The form over the question table in the in-memory database, read through the query
// component as the program reads its file.
class SelectionFormOverTheTable : public testing::QuestionBankTest {
 protected:
  SelectionFormOverTheTable() { korvel::RegisterSqlServices(); }

  void Show(const std::vector<testing::QuestionRow>& rows) {
    QuestionTable(rows).Close();
    form_ = std::make_unique<TfrmGiris>(std::make_unique<TSorguQuery>("MEMORY"));
    form_->show();
  }
  QComboBox* List(const char* name) { return form_->findChild<QComboBox*>(name); }
  QStringList Entries(const char* name) {
    QStringList entries;
    for (int index = 0; index < List(name)->count(); ++index) entries << List(name)->itemText(index);
    return entries;
  }
  QString Choice(const char* label) { return form_->findChild<QLabel*>(label)->text(); }
  void Pick(const char* name, const QString& entry) {
    const int index = List(name)->findText(entry);
    ASSERT_GE(index, 0) << entry.toStdString();
    List(name)->setCurrentIndex(index);
    emit List(name)->activated(index);
  }
  bool StartShown() { return !form_->findChild<QWidget*>("Button1")->isHidden(); }

  std::unique_ptr<TfrmGiris> form_;
};

TEST_F(SelectionFormOverTheTable, FillsTheThreeListsInTurkishOrderAndFollowsThePicks) {
  using testing::Question;
  Show({Question("9. SINIF", "Fizik", "Kuvvet", "s1"), Question("10. SINIF", "Türkçe", "Şiir", "s2"),
        Question("9. SINIF", "Biyoloji", "Hücre", "s3"), Question("9. SINIF", "Fizik", "Işık", "s4"),
        Question("9. SINIF", "Fizik", "İş ve enerji", "s5"), Question("9. SINIF", "Fizik", "Çembersel hareket", "s6"),
        Question("10. SINIF", "Türkçe", "\"Kip\" ekleri", "s7"), Question("10. SINIF", "Çevre", "Su", "s8"),
        Question("11. SINIF", "Tarih", "Osmanlı", "s9"), Question("11. sınıf", "Coğrafya", "İklim", "s10")});
  // "11. SINIF" and "11. sınıf" are one entry, spelled as the first row the ordered request
  // returns (lower case first); the subjects are those of exactly that spelling.
  EXPECT_EQ(Entries("cbSinif"), (QStringList{"10. SINIF", "11. sınıf", "9. SINIF"}));
  EXPECT_EQ(Choice("lblsinif"), "10. SINIF");
  EXPECT_EQ(Entries("cbDers"), (QStringList{"Çevre", "Türkçe"}));
  EXPECT_EQ(Choice("lblders"), "Çevre");
  EXPECT_EQ(Entries("cbKonu"), (QStringList{"Su"}));
  EXPECT_TRUE(StartShown());

  Pick("cbSinif", "11. sınıf");
  EXPECT_EQ(Entries("cbDers"), (QStringList{"Coğrafya"}));
  EXPECT_EQ(Entries("cbKonu"), (QStringList{"İklim"}));

  Pick("cbSinif", "9. SINIF");
  EXPECT_EQ(Choice("lblsinif"), "9. SINIF");
  EXPECT_EQ(Entries("cbDers"), (QStringList{"Biyoloji", "Fizik"}));
  EXPECT_EQ(Choice("lblders"), "Biyoloji");
  EXPECT_EQ(Entries("cbKonu"), (QStringList{"Hücre"}));
  Pick("cbDers", "Fizik");
  EXPECT_EQ(Entries("cbKonu"), (QStringList{"Çembersel hareket", "Işık", "İş ve enerji", "Kuvvet"}));
  EXPECT_EQ(Choice("lblkonu"), "Çembersel hareket");
  Pick("cbKonu", "İş ve enerji");
  EXPECT_EQ(Choice("lblkonu"), "İş ve enerji");

  // A quoted topic is found like any other: values travel as parameters.
  Pick("cbSinif", "10. SINIF");
  Pick("cbDers", "Türkçe");
  EXPECT_EQ(Entries("cbKonu"), (QStringList{"\"Kip\" ekleri", "Şiir"}));
}

TEST_F(SelectionFormOverTheTable, AnEmptyTableLeavesTheListsEmptyAndTheStartHidden) {
  Show({});
  for (const char* list : {"cbSinif", "cbDers", "cbKonu"}) EXPECT_EQ(List(list)->count(), 0) << list;
  for (const char* label : {"lblsinif", "lblders", "lblkonu"}) EXPECT_EQ(Choice(label), "") << label;
  EXPECT_FALSE(StartShown());
}


// The form over the demo bank, reading it as the program does: "Velimora.eda" in the current
// folder, through the query component over the file. The form goes before the folder.
class SelectionFormOverTheDemoBank : public SelectionFormOverTheTable {
 protected:
  // Errors that reach the default error display are kept for the test to check.
  SelectionFormOverTheDemoBank() {
    platform::SetApplicationExceptionDisplay([this](const std::exception& error) { errors_ << error.what(); });
  }
  ~SelectionFormOverTheDemoBank() override {
    form_.reset();
    platform::SetApplicationExceptionDisplay({});
  }

  void Show() {
    form_ = std::make_unique<TfrmGiris>(std::make_unique<TSorguQuery>("DBVelimora"));
    form_->show();
  }

  platform::testing::DemoBankFolder folder_{VELIMORA_SETUP_BINARY};
  QStringList errors_;
};

TEST_F(SelectionFormOverTheDemoBank, FillsFromTheDemoBankThatVelimoraSetupMakes) {
  ASSERT_TRUE(folder_.Made());
  Show();
  EXPECT_EQ(Entries("cbSinif"), (QStringList{"10. SINIF", "11. SINIF", "9. SINIF"}));
  EXPECT_EQ(Entries("cbDers"), (QStringList{"FİZİK", "MATEMATİK", "TÜRKÇE"}));
  EXPECT_EQ(Entries("cbKonu"), (QStringList{"HIZ VE ZAMAN", "ÖZKÜTLE"}));
  EXPECT_TRUE(StartShown());
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();

  const QDir shots(KORVEL_SCREENSHOT_DIR);
  ASSERT_TRUE(shots.mkpath("."));
  EXPECT_TRUE(form_->grab().save(shots.filePath("velimora-selection-form-demo.png")));
}

// A whole test as a student takes it: the choice on the form, "TESTE BAŞLA", the modal test
// screen (driven from inside its event loop) with a right answer, a wrong one, a time-out,
// the end, a repeat and "BİTİR", the log entry, and the form back with its lists rebuilt.
TEST_F(SelectionFormOverTheDemoBank, ATestFromTheStartButtonToTheLogAndBackToTheForm) {
  ASSERT_TRUE(folder_.Made());
  testing::TTestScreenDriver student;
  Show();
  const QTemporaryDir logs;
  form_->Log() = TQuizLog({QDir(logs.path()).filePath("LOG")});

  const QString topic = "EŞ ANLAMLI SÖZCÜKLER ('ANLAMDAŞ')";
  Pick("cbSinif", "9. SINIF");
  Pick("cbDers", "TÜRKÇE");
  EXPECT_EQ(Entries("cbKonu"), (QStringList{topic, "ZIT ANLAMLI SÖZCÜKLER"}));
  Pick("cbKonu", topic);
  form_->findChild<QSpinBox*>("sure")->setValue(5);
  ASSERT_TRUE(StartShown());

  // The synonym questions of grade 9 in table order; the right answer is the second word.
  auto question = [](const char* word) {
    return QStringLiteral("\"%1\" sözcüğünün eş anlamlısı aşağıdakilerden hangisidir?").arg(QString::fromUtf8(word));
  };
  bool drove = false;
  QPointer<TfrmTest> screen;
  auto takeTheTest = [&] {
    screen = form_->frmTest();
    ASSERT_FALSE(screen.isNull());
    drove = true;
    TfrmTest& test = *screen;
    EXPECT_EQ(QApplication::activeModalWidget(), &test);
    EXPECT_TRUE(form_->isHidden());
    auto text = [&](const char* label) { return test.findChild<QLabel*>(label)->text(); };
    auto plain = [&](const char* edit) { return test.findChild<platform::TRichEdit*>(edit)->PlainText(); };
    EXPECT_EQ(text("lblsinif"), "9. SINIF");
    EXPECT_EQ(text("lblders"), "TÜRKÇE");
    EXPECT_EQ(text("lblkonu"), topic);
    EXPECT_EQ(text("lbladet"), "5");
    EXPECT_EQ(test.saat()->GetTimeText(), "05");
    EXPECT_EQ(plain("reSoru"), question("siyah"));
    EXPECT_EQ(plain("memDogru"), "kara");

    testing::TTestScreenDriver::Answer(test, 5);  // right
    EXPECT_EQ(text("lblDSay"), "1");
    EXPECT_EQ(text("lblSay"), "2");
    testing::TTestScreenDriver::Answer(test, 7);  // wrong
    EXPECT_EQ(text("lblYSay"), "1");
    EXPECT_EQ(text("lblSay"), "3");
    EXPECT_EQ(plain("reSoru"), question("kırmızı"));
    student.LetSecondsPass(test, 4);
    EXPECT_EQ(text("lblYSay"), "1");
    student.LetSecondsPass(test, 1);  // the fifth second: time is up
    EXPECT_EQ(text("lblYSay"), "2");
    EXPECT_EQ(text("lblSay"), "4");
    EXPECT_EQ(plain("memDogru"), "yanıt");
    testing::TTestScreenDriver::Answer(test, 5);
    testing::TTestScreenDriver::Answer(test, 5);
    EXPECT_EQ(plain("reSoru"), "Dadiriz Tamamlandı...");
    EXPECT_EQ(text("lblDSay"), "3");
    EXPECT_EQ(text("lblYSay"), "2");
    EXPECT_TRUE(test.findChild<QWidget*>("btnTekrar")->isVisibleTo(&test));

    testing::TTestScreenDriver::Press(test, "btnTekrar");
    EXPECT_EQ(text("lblSay"), "1");
    EXPECT_EQ(text("lblDSay"), "0");
    EXPECT_EQ(text("lblYSay"), "0");
    EXPECT_EQ(plain("memDogru"), "kara");
    testing::TTestScreenDriver::Answer(test, 6);
    EXPECT_EQ(text("lblYSay"), "1");

    student.SetLocalTime({2026, 12, 14, 10, 41, 7, 0});
    testing::TTestScreenDriver::Press(test, "dxfColorButton1");
  };
  // The test screen runs its own event loop; the test is taken from inside it. Should the
  // screen still be up afterwards, it is closed, so that a failure cannot hang the run.
  QTimer::singleShot(0, form_.get(), [&] {
    takeTheTest();
    if (!screen.isNull() && screen->isVisible()) screen->reject();
  });
  testing::TTestScreenDriver::Press(*form_, "Button1");

  EXPECT_TRUE(drove);
  EXPECT_TRUE(screen.isNull()) << "the test screen is freed when it closes";
  EXPECT_EQ(form_->frmTest(), nullptr);
  EXPECT_TRUE(form_->isVisible());
  // Back on the form, the lists are rebuilt and the first entries chosen again.
  EXPECT_EQ(Choice("lblsinif"), "10. SINIF");
  EXPECT_EQ(Choice("lblders"), "FİZİK");
  EXPECT_EQ(Choice("lblkonu"), "HIZ VE ZAMAN");
  EXPECT_EQ(Entries("cbKonu"), (QStringList{"HIZ VE ZAMAN", "ÖZKÜTLE"}));
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();

  const QString dashes(58, u'-');
  QFile log(QDir(logs.path()).filePath("LOG/202612.LOG"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(log.readAll()), "14 10:41:07 Test :           "
                                               "  9. SINIF / TÜRKÇE / " +
                                                   topic + "\r\n* " + question("beyaz") + "\r\n* " +
                                                   question("kırmızı") + "\r\nTEKRAR " + dashes + " \r\n* " +
                                                   question("siyah") + "\r\nBİTTİ  " + dashes + " \r\n");
}
// A topic whose questions went away while the lists showed it (another program edited the
// table) starts no test: the form stays, no test screen is shown.
TEST_F(SelectionFormOverTheDemoBank, ATopicThatLostItsQuestionsStartsNoTest) {
  ASSERT_TRUE(folder_.Made());
  Show();
  Pick("cbSinif", "11. SINIF");
  Pick("cbDers", "FİZİK");
  Pick("cbKonu", "ÖZKÜTLE");
  korvel::TKRVQuery editor;
  editor.SetDatabaseName("DBVelimora");
  editor.SQL().Add("Delete from Velimora Where (SINIF=:snf) AND (DERS=:drs) AND (KONU=:kn)");
  editor.ParamByName("snf").SetAsString("11. SINIF");
  editor.ParamByName("drs").SetAsString("FİZİK");
  editor.ParamByName("kn").SetAsString("ÖZKÜTLE");
  editor.ExecSQL();
  ASSERT_EQ(editor.RowsAffected(), 5);

  bool modalShown = false;
  QTimer::singleShot(0, form_.get(), [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      modalShown = true;
      modal->close();
    }
  });
  testing::TTestScreenDriver::Press(*form_, "Button1");
  QCoreApplication::processEvents();
  EXPECT_FALSE(modalShown);
  EXPECT_TRUE(form_->isVisible());
  EXPECT_EQ(Choice("lbladet"), "0");
  EXPECT_EQ(Choice("lblkonu"), "ÖZKÜTLE");
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}
}  // namespace
}  // namespace velimora
