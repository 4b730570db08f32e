/*
 * Tests the cursor base through a cursor whose table operations throw, plus the session's named
 * objects. The fixture declares four table fields (an autoinc, two 4-character strings and a small
 * integer) and computes their offsets. It then projects all four, allocates and initialises a
 * record buffer and makes it current. TearDown frees that buffer through the cursor. Error cases
 * are checked by native code, and for a few by their full message.
 */
#include "engine/core/cursor.h"

#include <gtest/gtest.h>


#include "engine/common/little_endian.h"
#include "engine/core/record_layout.h"
#include "engine/core/cursor_test_support.h"
#include "engine/core/test_util.h"
#include "engine/core/test_session.h"

namespace korvel {
namespace {

using namespace korvel::testing;
using Names = std::vector<std::string>;

// The base's own behaviour only; table operations belong to the local cursor.
class BaseCursor : public OperationsRefused<TKRVCursor> {
 public:
  int initRecordCalls = 0;

  void InitRecord(uint8_t* buffer, bool withDefaults) override {
    ++initRecordCalls;
    EXPECT_FALSE(withDefaults);
    // Every byte of the null bitmap is set, so each field starts NULL; the first GetFieldValue
    // therefore reads NULL.
    std::memset(buffer, 0xFF, static_cast<size_t>(TableFieldDefs().NullBitmapSize()));
  }
};

struct CursorFixture : ::testing::Test {
  BaseCursor cursor;
  uint8_t* record = nullptr;

  void SetUp() override {
    const std::pair<const char*, TKRVDeclaredType> fields[] = {
        {"Sira", dtAutoInc}, {"SINIF", dtString}, {"DERS", dtString}, {"N", dtSmallInt}};
    for (const auto& [name, type] : fields) {
      TKRVFieldDef& f = cursor.TableFieldDefs().AddCreated();
      f.SetName(name);
      // A string of length 4 holds four characters, so "abcde" overflows the slot and raises
      // 20056.
      f.SetDataType(type, type == dtString ? 4 : 0);
    }
    cursor.TableFieldDefs().ComputeOffsets();
    // Names(4) gives four empty aliases, so each visible name and number equals the table's.
    cursor.SetProjection(Names{"Sira", "SINIF", "DERS", "N"}, Names(4));
    // The extra 7 bytes make the record buffer larger than the memory record that InitRecordBuffer
    // clears.
    cursor.SetRecordBufferSize(cursor.TableFieldDefs().MemoryRecordSize() + 7);
    record = cursor.AllocRecordBuffer();
    cursor.InitRecordBuffer(record);
    cursor.SetRecordBuffer(record);
  }
  void TearDown() override {
    // The record is also the current buffer, so freeing it also leaves the cursor without one.
    cursor.FreeRecordBuffer(record);
    EXPECT_EQ(record, nullptr);
  }
};

TEST_F(CursorFixture, ProjectionNamesAreUnique) {
  // Trace: SINIF aliased X gives "X"; the second X is taken and becomes "X_1"; DERS without an
  // alias gives "DERS", then "DERS_1", whose TableFieldNo is 2.
  cursor.SetProjection(Names{"SINIF", "SINIF", "DERS", "DERS"}, Names{"X", "X", "", ""});
  ASSERT_EQ(cursor.FieldDefs().Count(), 4);
  EXPECT_EQ(cursor.FieldDefs().GetItem(0).Name(), "X");
  EXPECT_EQ(cursor.FieldDefs().GetItem(1).Name(), "X_1");
  EXPECT_EQ(cursor.FieldDefs().GetItem(2).Name(), "DERS");
  EXPECT_EQ(cursor.FieldDefs().GetItem(3).Name(), "DERS_1");  // also without an alias
  EXPECT_EQ(cursor.FieldDefs().GetItem(3).TableFieldNo(), 2);
  EXPECT_EQ(ErrorCode([&] { cursor.SetProjection(Names{"SINIF"}, Names{}); }), 10321);
  EXPECT_EQ(ErrorCode([&] { cursor.SetProjection(Names{}, Names{}); }), 10322);
  try {
    cursor.SetProjection(Names{"YOK"}, Names{""});
    FAIL();
  } catch (const EKRVException& e) {
    EXPECT_EQ(e.Message(), "Cannot find field YOK - Native error: 10323");
  }
  // The list still has the four entries from the call at the start of this test, because the
  // failing call built its entries aside.
  EXPECT_EQ(cursor.FieldDefs().Count(), 4);  // a failed projection keeps the old list
}

TEST_F(CursorFixture, RenameFieldAndIndexName) {
  cursor.RenameField("sinif", "Grade");
  EXPECT_EQ(cursor.FieldDefs().GetItem(1).Name(), "Grade");
  cursor.RenameField("Grade", "GRADE");  // a change of case alone
  EXPECT_EQ(ErrorCode([&] { cursor.RenameField("none", "x"); }), 30345);
  try {
    cursor.RenameField("GRADE", "ders");
    FAIL();
  } catch (const EKRVException& e) {
    EXPECT_EQ(e.Message(), "Cannot rename field 'GRADE'. Field 'ders' already exists - Native error: 30346");
  }
  TKRVIndexDef& ix = cursor.GetIndexDefs().AddCreated();
  ix.SetName("IX");
  ix.SetObjectID(12);
  cursor.SetIndexName("ix");
  EXPECT_EQ(cursor.IndexID(), 12);
  cursor.SetIndexName("other");
  EXPECT_EQ(cursor.IndexID(), -1);
}

TEST_F(CursorFixture, FieldValuesAndBuffers) {
  EXPECT_EQ(cursor.initRecordCalls, 1);
  TKRVVariant v;
  cursor.GetFieldValue(v, 1, false);
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.DataType(), stString);

  v.SetAsString("9");
  // The text "9" is converted inside `v` itself, so `v` is a small integer afterwards.
  cursor.SetFieldValue(v, 3, nullptr, false);  // converted in place to the field's type
  EXPECT_EQ(v.DataType(), stSmallInt);
  uint8_t buffer[8] = {};
  ASSERT_TRUE(cursor.GetFieldData(3, buffer));
  EXPECT_EQ(LoadI16(buffer), 9);

  TKRVVariant text;
  text.SetAsString("abcd");
  cursor.SetFieldValue(text, 1, nullptr, true);
  TKRVVariant back;
  cursor.GetFieldValue(back, 1, true);
  EXPECT_EQ(back.AsString(), "abcd");
  text.SetAsString("abcde");  // one character more than the slot holds
  EXPECT_EQ(ErrorCode([&] { cursor.SetFieldValue(text, 1, nullptr, true); }), 20056);
  text.SetAsString("x");
  cursor.SetFieldValue(text, 1, nullptr, true);
  // Visible field 1 maps to table field 1, so the text written through the table list reads back
  // here.
  cursor.GetFieldValue(back, 1, false);
  EXPECT_EQ(back.AsString(), "x");  // no stale characters after the shorter text
  TKRVVariant null(stInteger);
  cursor.SetFieldValue(null, 1, nullptr, true);
  EXPECT_TRUE(IsFieldNull(record, 1));

  const char ab[5] = "ab";  // a platform buffer of the slot's size
  cursor.SetFieldData(2, ab);
  ASSERT_TRUE(cursor.GetFieldData(2, buffer));
  EXPECT_STREQ(reinterpret_cast<char*>(buffer), "ab");

  // Number 4 is one past the last of the four fields.
  EXPECT_EQ(ErrorCode([&] { cursor.GetFieldValue(v, 4, true); }), 20191);
  EXPECT_EQ(ErrorCode([&] { cursor.GetFieldValue(v, 4, false); }), 20192);
  EXPECT_EQ(ErrorCode([&] { cursor.SetFieldValue(v, 4, nullptr, true); }), 20193);
  EXPECT_EQ(ErrorCode([&] { cursor.SetFieldValue(v, -1, nullptr, false); }), 10317);
  EXPECT_EQ(ErrorCode([&] { cursor.GetFieldData(4, buffer); }), 10005);
  EXPECT_EQ(ErrorCode([&] { cursor.SetFieldData(4, buffer); }), 10006);
}

TEST_F(CursorFixture, Positions) {
  cursor.SetBof(true);
  cursor.SetRecordID({0x01020304, 0x0506});
  const TKRVCursorPosition p = cursor.SavePosition();
  // Byte 0 is BOF 1 and byte 1 is EOF 0; the 32-bit part follows low byte first (4,3,2,1), then
  // the 16-bit part (6,5).
  EXPECT_EQ(p, (TKRVCursorPosition{1, 0, 4, 3, 2, 1, 6, 5}));
  cursor.SetBof(false);
  cursor.SetEof(true);
  cursor.SetRecordID({});
  cursor.RestorePosition(p);
  EXPECT_TRUE(cursor.Bof());
  EXPECT_FALSE(cursor.Eof());
  EXPECT_EQ(cursor.RecordID(), (TKRVRecordID{0x01020304, 0x0506}));
}

TEST(Session, NamedObjects) {
  TestSession session;
  EXPECT_EQ(session.SessionID(), -1);
  session.AddNamedObject(std::make_unique<TKRVSessionNamedObjectSequenceValue>("Sira", 5, 10));
  session.AddNamedObject(std::make_unique<TKRVSessionNamedObjectSequenceValue>("Other", 5, 11));  // same id
  // A second object with id 5 replaces the first, so one remains and it carries the newer name.
  EXPECT_EQ(session.NamedObjectCount(), 1);
  EXPECT_EQ(session.FindNamedObjectByID(5)->Name(), "Other");
  session.AddNamedObject(std::make_unique<TKRVSessionNamedObject>("gen", -1));
  session.AddNamedObject(std::make_unique<TKRVSessionNamedObject>("GEN", -1));  // same name
  // Names match without regard to case, so "GEN" replaces "gen".
  EXPECT_EQ(session.NamedObjectCount(), 2);
  EXPECT_EQ(session.FindNamedObjectByName("Gen")->Name(), "GEN");
  int64_t value = 0;
  session.SetSequenceLastValue(5, "Other", 12);
  // With an id other than -1, the id alone finds the value, even with an empty name.
  ASSERT_TRUE(session.FindSequenceLastValue(5, "", value));
  EXPECT_EQ(value, 12);
  EXPECT_FALSE(session.FindSequenceLastValue(6, "x", value));
  // The object "gen" is a plain named object, so no sequence value is found.
  EXPECT_FALSE(session.FindSequenceLastValue(-1, "gen", value));  // not a sequence value
}

// An object addressed by name (-1) never stands for one with an id, nor the other way round.
TEST(Session, SequenceValuesByNameAndByIDAreApart) {
  TestSession session;
  session.SetSequenceLastValue(7, "ID", 10);
  session.SetSequenceLastValue(-1, "ID", 3);
  int64_t value = 0;
  ASSERT_TRUE(session.FindSequenceLastValue(7, "ID", value));
  EXPECT_EQ(value, 10);
  ASSERT_TRUE(session.FindSequenceLastValue(-1, "id", value));
  EXPECT_EQ(value, 3);
  // The id-addressed and the name-addressed entries for "ID" are kept as two objects.
  EXPECT_EQ(session.NamedObjectCount(), 2);
}

}  // namespace
}  // namespace korvel
