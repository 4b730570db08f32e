// The selection form as built: its controls and their settings, and the timed/untimed
// choice. Filling its lists needs the engine's query component.
#include "apps/quiz/ANA.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include "apps/quiz/dxfColorButton.h"
#include "engine/access/engine.h"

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

}  // namespace
}  // namespace velimora
