// The selection form: its controls and their settings, the timed/untimed choice, and its
// three lists filled through the engine's query component from the question table.
#include "apps/quiz/ANA.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <string>

#include "apps/quiz/dxfColorButton.h"
#include "apps/quiz/quiz_test_support.h"
#include "apps/quiz/sorgu_query.h"
#include "engine/access/engine.h"
#include "engine/sql/sql_services.h"
#include "platform/ui/demo_bank_folder.h"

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


// The demo bank that velimora-setup makes, read by the form as the program reads it:
// "Velimora.eda" in the current folder, through the query component over the file.
TEST_F(SelectionFormOverTheTable, FillsFromTheDemoBankThatVelimoraSetupMakes) {
  QStringList grades, subjects, topics;
  bool started = false;
  {
    const platform::testing::DemoBankFolder folder(VELIMORA_SETUP_BINARY);
    ASSERT_TRUE(folder.Made());
    form_ = std::make_unique<TfrmGiris>(std::make_unique<TSorguQuery>("DBVelimora"));
    form_->show();
    grades = Entries("cbSinif");
    subjects = Entries("cbDers");
    topics = Entries("cbKonu");
    started = StartShown();
    form_.reset();
  }
  EXPECT_EQ(grades, (QStringList{"10. SINIF", "11. SINIF", "9. SINIF"}));
  EXPECT_EQ(subjects, (QStringList{"FİZİK", "MATEMATİK", "TÜRKÇE"}));
  EXPECT_EQ(topics.size(), 2);
  EXPECT_TRUE(started);
}
}  // namespace
}  // namespace velimora
