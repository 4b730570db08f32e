// The navigator: the enabled state of its ten buttons through the dataset's states, what
// each button does, the delete confirmation, and errors reaching the default display.
#include "platform/ui/db_navigator.h"

#include <QToolButton>

#include "platform/db/application_exception.h"
#include "platform/db/db_errors.h"
#include "platform/ui/ui_test_support.h"

namespace platform {
namespace {

class DBNavigatorTest : public testing::QuestionTableTest {
 protected:
  DBNavigatorTest() { navigator_.SetDataSource(source_); }

  // The enabled buttons as a string of ten 0/1 digits, in button order.
  std::string Enabled() const {
    std::string digits;
    for (int i = 0; i < kNavigatorButtonCount; ++i)
      digits += navigator_.Button(static_cast<TNavigateBtn>(i))->isEnabled() ? '1' : '0';
    return digits;
  }

  TDBNavigator navigator_;
};

TEST_F(DBNavigatorTest, ButtonsFollowTheDatasetsState) {
  //                                      F P N L I D E P C R
  EXPECT_EQ(Enabled(), "0000000000") << "closed";
  table_->Open();
  EXPECT_EQ(Enabled(), "0000101001") << "open and empty: insert, edit (which inserts) and refresh";
  AddQuestion("K", "{\\rtf1 1}");
  AddQuestion("K", "{\\rtf1 2}");
  AddQuestion("K", "{\\rtf1 3}");
  table_->First();
  EXPECT_EQ(Enabled(), "0011111001") << "on the first row";
  table_->Next();
  EXPECT_EQ(Enabled(), "1111111001") << "in the middle";
  table_->Last();
  EXPECT_EQ(Enabled(), "1100111001") << "on the last row";
  table_->Edit();
  EXPECT_EQ(Enabled(), "1100110111") << "editing";
  table_->Cancel();
  table_->Close();
  table_->SetReadOnly(true);
  table_->Open();
  EXPECT_EQ(Enabled(), "0011000000") << "read-only: no editing buttons";
}

TEST_F(DBNavigatorTest, EachButtonRunsItsAction) {
  for (const char* soru : {"{\\rtf1 1}", "{\\rtf1 2}", "{\\rtf1 3}"}) AddQuestion("K", soru);
  navigator_.SetConfirmDelete(false);
  struct Case {
    TNavigateBtn Button;
    int SiraAfter;  // 0: not checked
    TDataSetState StateAfter;
  };
  const Case cases[] = {{nbFirst, 1, dsBrowse}, {nbNext, 2, dsBrowse},   {nbLast, 3, dsBrowse},
                        {nbPrior, 2, dsBrowse}, {nbEdit, 2, dsEdit},     {nbCancel, 2, dsBrowse},
                        {nbInsert, 0, dsInsert}, {nbCancel, 0, dsBrowse}, {nbRefresh, 0, dsBrowse}};
  for (const Case& c : cases) {
    navigator_.Button(c.Button)->click();
    EXPECT_EQ(table_->State(), c.StateAfter) << c.Button;
    if (c.SiraAfter != 0) {
      EXPECT_EQ(fields_->Sira->AsInteger(), c.SiraAfter) << c.Button;
    }
  }
  navigator_.BtnClick(nbEdit);
  fields_->KONU->SetAsString("YENİ");
  navigator_.BtnClick(nbPost);
  EXPECT_EQ(table_->State(), dsBrowse);
  EXPECT_EQ(fields_->KONU->AsString(), "YENİ");
  navigator_.BtnClick(nbDelete);
  EXPECT_EQ(table_->RecordCount(), 2);
}

TEST_F(DBNavigatorTest, DeleteAsksFirstAndCancelKeepsTheRow) {
  AddQuestion("K", "{\\rtf1 1}");
  {
    testing::ModalAnswer answer(QMessageBox::Cancel);
    navigator_.BtnClick(nbDelete);
    EXPECT_EQ(answer.Text(), QStringLiteral("Delete record?"));
  }
  EXPECT_EQ(table_->RecordCount(), 1);
  {
    testing::ModalAnswer answer(QMessageBox::Ok);
    navigator_.BtnClick(nbDelete);
  }
  EXPECT_EQ(table_->RecordCount(), 0);
}

TEST_F(DBNavigatorTest, AnActionsErrorGoesToTheDefaultDisplayAndTheRowStaysInEdit) {
  AddQuestion("K", "{\\rtf1 1}");
  std::string shown;
  SetApplicationExceptionDisplay([&](const std::exception& error) { shown = error.what(); });
  table_->BeforePost = [](TDataSet*) { throw EConvertError("refused"); };
  navigator_.BtnClick(nbEdit);
  fields_->KONU->SetAsString("X");
  navigator_.BtnClick(nbPost);
  SetApplicationExceptionDisplay({});
  EXPECT_EQ(shown, "refused");
  EXPECT_EQ(table_->State(), dsEdit);
}

TEST_F(DBNavigatorTest, HintsAndNamesAreInButtonOrder) {
  const QStringList hints = {"İLK SORU",  "ÖNCEKİ SORU",    "SONRAKİ SORU",       "SON SORU",
                             "SORU EKLE", "SORU SİL",       "SORU DÜZENLEME",     "DEĞİŞİKLİĞİ ONAYLA",
                             "DEĞİŞİKLİĞİ İPTAL ET", "GÜNCELLE"};
  navigator_.SetHints(hints);
  const char* names[] = {"nbFirst", "nbPrior", "nbNext", "nbLast", "nbInsert",
                         "nbDelete", "nbEdit", "nbPost", "nbCancel", "nbRefresh"};
  for (int i = 0; i < kNavigatorButtonCount; ++i) {
    QToolButton* button = navigator_.findChild<QToolButton*>(QString::fromLatin1(names[i]));
    ASSERT_NE(button, nullptr) << names[i];
    EXPECT_EQ(button, navigator_.Button(static_cast<TNavigateBtn>(i)));
    EXPECT_EQ(button->toolTip(), hints[i]);
  }
}

}  // namespace
}  // namespace platform
