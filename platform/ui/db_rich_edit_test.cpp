// The data-aware rich edit over the question table: loading on a move, starting an edit by
// typing, writing back on post, formatting marking the row modified, Escape, and input
// dropped where the dataset cannot be edited.
#include "platform/ui/db_rich_edit.h"

#include <QTest>

#include "platform/ui/ui_test_support.h"

namespace platform {
namespace {

class DBRichEditTest : public testing::QuestionTableTest {
 protected:
  DBRichEditTest() {
    edit_.SetDataSource(source_);
    edit_.SetDataField("SORU");
  }
  TDBRichEdit edit_;
};

TEST_F(DBRichEditTest, LoadsTheFieldOnEveryMoveAndClearsWhenClosed) {
  AddQuestion("K1", "{\\rtf1\\ansi\\ansicpg1254 Birinci \\'fe\\'fd\\par}");
  AddQuestion("K1", "ikinci d\xfcz metin");  // not RTF: code page 1254 text
  table_->First();
  EXPECT_EQ(edit_.PlainText(), QStringLiteral("Birinci şı"));
  table_->Next();
  EXPECT_EQ(edit_.PlainText(), QStringLiteral("ikinci düz metin"));
  EXPECT_FALSE(edit_.Modified());
  table_->Close();
  EXPECT_EQ(edit_.PlainText(), QString());
}

TEST_F(DBRichEditTest, TypingEditsTheRowAndPostWritesItsRtf) {
  AddQuestion("K1", "{\\rtf1 Soru\\par}");
  table_->First();
  edit_.moveCursor(QTextCursor::End);
  testing::TypeText(&edit_, QStringLiteral(" çğ"));
  EXPECT_EQ(table_->State(), dsEdit);
  EXPECT_TRUE(edit_.Modified());
  table_->Post();
  const std::string stored = fields_->SORU->AsString();
  EXPECT_EQ(stored.rfind("{\\rtf1\\ansi\\ansicpg1254", 0), 0u) << stored;
  EXPECT_NE(stored.find("Soru \\'e7\\'f0"), std::string::npos) << stored;
}

TEST_F(DBRichEditTest, UnderlineMarksTheRowModifiedSoAMovePostsIt) {
  AddQuestion("K1", "{\\rtf1 Alt\\par}");
  AddQuestion("K1", "{\\rtf1 Diger\\par}");
  table_->First();
  edit_.selectAll();
  edit_.SetSelectionUnderline(true);
  EXPECT_EQ(table_->State(), dsEdit);
  table_->Next();  // a move posts a modified row, it does not cancel it
  table_->First();
  EXPECT_NE(fields_->SORU->AsString().find("\\ul"), std::string::npos) << fields_->SORU->AsString();
}

TEST_F(DBRichEditTest, AnUntouchedEditLeavesTheFieldAsItWas) {
  const std::string original = "{\\rtf1 Kendi bi\\'e7imi\\par}";
  AddQuestion("K1", original);
  table_->First();
  table_->Edit();
  fields_->KONU->SetAsString("K2");
  table_->Post();
  EXPECT_EQ(fields_->SORU->AsString(), original);
}

TEST_F(DBRichEditTest, EscapeDropsThePendingTextAndReloads) {
  AddQuestion("K1", "{\\rtf1 Asil\\par}");
  table_->First();
  testing::TypeText(&edit_, QStringLiteral("xyz"));
  ASSERT_NE(edit_.PlainText(), QStringLiteral("Asil"));
  QTest::keyClick(&edit_, Qt::Key_Escape);
  EXPECT_EQ(edit_.PlainText(), QStringLiteral("Asil"));
}

TEST_F(DBRichEditTest, InputIsDroppedWhenTheDatasetCannotBeEdited) {
  // Closed dataset: nothing to edit.
  testing::TypeText(&edit_, QStringLiteral("abc"));
  EXPECT_EQ(edit_.PlainText(), QString());
  // A read-only table component refuses too, and the row stays as stored.
  AddQuestion("K1", "{\\rtf1 Sabit\\par}");
  table_->Close();
  table_->SetReadOnly(true);
  table_->Open();
  testing::TypeText(&edit_, QStringLiteral("abc"));
  EXPECT_EQ(edit_.PlainText(), QStringLiteral("Sabit"));
  EXPECT_EQ(table_->State(), dsBrowse);
}

}  // namespace
}  // namespace platform
