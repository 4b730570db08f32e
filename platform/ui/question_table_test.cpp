// The shared question table: its columns in the runner's order, the editor's persistent
// fields binding to them, and creation refusing to replace an existing table.
#include "platform/ui/question_table.h"

#include "engine/common/exception.h"
#include "platform/db/blob_fields.h"
#include "platform/db/numeric_fields.h"
#include "platform/db/string_fields.h"
#include "platform/ui/ui_test_support.h"

namespace platform {
namespace {

using QuestionTable = testing::QuestionTableTest;

TEST_F(QuestionTable, ColumnsAreInTheOrderTheRunnerReadsThem) {
  table_->Open();
  ASSERT_EQ(table_->FieldCount(), 9);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(table_->Fields()[i]->FieldName(), kQuestionColumnNames[i]);
  EXPECT_EQ(fields_->Sira->DataType(), ftAutoInc);
  EXPECT_EQ(fields_->KONU->Size(), 50);
  EXPECT_EQ(fields_->A->DataType(), ftFmtMemo);
  EXPECT_EQ(fields_->D->Name(), "TsoruD");
  AddQuestion("Kümeler", "{\\rtf1 x}");
  EXPECT_EQ(fields_->Sira->AsInteger(), 1);
}

TEST_F(QuestionTable, CreatingItAgainIsRefusedAndKeepsTheRows) {
  AddQuestion("Kümeler", "{\\rtf1 x}");
  table_->Close();
  try {
    CreateQuestionTable(*database_);
    FAIL() << "an existing question table was replaced";
  } catch (const korvel::EKRVException& error) {
    EXPECT_EQ(error.NativeError(), 40700);
  }
  table_->Open();
  EXPECT_EQ(table_->RecordCount(), 1);
}

}  // namespace
}  // namespace platform
