// BLOB values of memory and temporary tables.
#include <gtest/gtest.h>

#include <random>

#include "engine/common/error_code_test_support.h"
#include "engine/common/memory_manager.h"
#include "engine/core/memory_database.h"
#include "engine/core/memory_table_data.h"
#include "engine/core/table_test_support.h"
#include "engine/core/temporary_database.h"
#include "engine/core/temporary_table_data.h"

namespace korvel {
namespace {

using namespace korvel::testing;

enum { kId = 0, kMemo = 1 };

TKRVFieldDefs MemoFields(uint8_t algorithm, int32_t blockSize) {
  TKRVFieldDefs fields = MakeFields({{"ID", dtInteger}, {"MEMO", dtBlob}});
  fields.GetItem(kMemo).SetBlobCompressionAlgorithm(algorithm);
  fields.GetItem(kMemo).SetBlobBlockSize(blockSize);
  return fields;
}

std::string Value(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string text;
  text.reserve(size);
  // Text that compresses, with some noise.
  while (text.size() < size) text += (rng() % 4 == 0) ? static_cast<char>('a' + rng() % 26) : 'x';
  return text;
}

// Writes `value` into the cursor's record buffer through a BLOB stream, in pieces.
void WriteValue(TKRVTableData& table, TableCursor& cursor, const std::string& value, size_t piece = 4096) {
  auto stream = table.OpenBlobStream(cursor, true, false, kMemo);
  for (size_t at = 0; at < value.size(); at += piece) {
    const auto n = static_cast<int64_t>(std::min(piece, value.size() - at));
    ASSERT_EQ(stream->Write(value.data() + at, n), n);
  }
  if (value.empty()) stream->SetSize(0);
  table.WriteBlob(cursor, kMemo, *stream);
}

std::string ReadValue(TKRVTableData& table, TableCursor& cursor) {
  auto stream = table.OpenBlobStream(cursor, false, true, kMemo);
  std::string text(static_cast<size_t>(stream->Size()), '\0');
  EXPECT_EQ(stream->Read(text.data(), stream->Size()), stream->Size());
  return text;
}

struct AnyTable {
  std::unique_ptr<TKRVDatabaseData> database;
  TableCursor cursor;
  TKRVTableData* table = nullptr;

  AnyTable(bool temporary, const TKRVFieldDefs& fields) {
    if (temporary)
      database = std::make_unique<TKRVTemporaryDatabaseData>();
    else
      database = std::make_unique<TKRVMemoryDatabaseData>();
    table = database->GetTableData(cursor);
    table->CreateTable(cursor, fields, TKRVIndexDefs(), TKRVConstraintDefs());
    cursor.Open(*table);
  }
};

TEST(TableBlobs, ValuesOfEverySizeComeBackWhole) {
  constexpr int32_t kBlock = 65536;
  const size_t sizes[] = {0, 5, kBlock - 1, kBlock, kBlock + 1, 3 * 1024 * 1024 + 17};
  for (bool temporary : {false, true}) {
    for (uint8_t algorithm : {uint8_t{0}, uint8_t{1}}) {
      AnyTable t(temporary, MemoFields(algorithm, kBlock));
      std::vector<TKRVRecordID> ids;
      for (size_t size : sizes) {
        t.cursor.NewRecord();
        SetInt(t.table->FieldDefs(), t.cursor.RecordBuffer(), kId, static_cast<int32_t>(size));
        WriteValue(*t.table, t.cursor, Value(size, static_cast<uint32_t>(size)));
        // An empty value is NULL and holds nothing.
        EXPECT_EQ(IsFieldNull(t.cursor.RecordBuffer(), kMemo), size == 0) << size;
        ASSERT_TRUE(t.table->InsertRecord(t.cursor));
        ids.push_back(t.cursor.RecordID());
      }
      for (size_t i = 0; i < ids.size(); ++i) {
        t.cursor.SetRecordID(ids[i]);
        t.cursor.SetBof(false);
        ASSERT_EQ(t.table->GetRecord(t.cursor, grmCurrent), grrOK);
        EXPECT_EQ(ReadValue(*t.table, t.cursor), Value(sizes[i], static_cast<uint32_t>(sizes[i])))
            << sizes[i] << (temporary ? " temporary" : " memory") << " algorithm " << int{algorithm};
      }
    }
  }
}

TEST(TableBlobs, CompressedValuesGoToTheirStreamAWholeBlockAtATime) {
  TKRVFieldDef field;
  field.SetName("MEMO");
  field.SetDataType(dtBlob, 0);
  field.SetBlobCompressionAlgorithm(1);
  field.SetBlobBlockSize(1000);
  TKRVFieldBlobStream stream(0, field, true);
  const std::string piece(300, 'q');
  std::vector<int64_t> stored;
  for (int i = 0; i < 7; ++i) {
    stream.Write(piece.data(), 300);
    stored.push_back(stream.StoredBytes().Size());
  }
  // 300 .. 2100 bytes written: a block is stored once 1000 and 2000 are reached, and
  // nothing in between, so no block is compressed twice.
  EXPECT_EQ(stored[0], 0);
  EXPECT_EQ(stored[2], 0);
  EXPECT_GT(stored[3], 0);
  EXPECT_EQ(stored[5], stored[3]);
  EXPECT_GT(stored[6], stored[5]);
  EXPECT_EQ(stream.Size(), 2100);
  const TKRVBlobHeader header = stream.Finish();
  EXPECT_EQ(header.UncompressedSize, 2100);
  EXPECT_EQ(header.BlockCount, 3);
  std::string back(2100, '\0');
  stream.SetPosition(0);
  EXPECT_EQ(stream.Read(back.data(), 2100), 2100);
  EXPECT_EQ(back, std::string(2100, 'q'));
}

TEST(TableBlobs, AMemoryRecordKeepsItsValueUntilAnUpdateReplacesIt) {
  TKRVMemoryManager& memory = TKRVMemoryManager::Instance();
  const int64_t blocksAtStart = memory.AllocatedBlocks();
  {
    MemoryFixture fx(MemoFields(0, 1024));
    fx.cursor.NewRecord();
    WriteValue(*fx.table, fx.cursor, "eski not");
    ASSERT_TRUE(fx.table->InsertRecord(fx.cursor));
    const TKRVRecordID id = fx.cursor.RecordID();
    TableCursor reader;
    reader.Open(*fx.table);
    const int64_t blocks = memory.AllocatedBlocks();
    auto readBack = [&] {
      reader.SetRecordID(id);
      reader.SetBof(false);
      EXPECT_EQ(fx.table->GetRecord(reader, grmCurrent), grrOK);
      return ReadValue(*fx.table, reader);
    };
    // An edit writes a new value into the cursor's buffer; the stored record keeps the old
    // one, readable from another cursor, and a cancel frees only the new block.
    fx.Position(id);
    WriteValue(*fx.table, fx.cursor, "yeni not");
    WriteValue(*fx.table, fx.cursor, "daha yeni not");  // the unstored block written before goes
    EXPECT_EQ(readBack(), "eski not");
    fx.table->DiscardRecordBlobs(fx.cursor);
    EXPECT_EQ(memory.AllocatedBlocks(), blocks);
    EXPECT_EQ(readBack(), "eski not");
    // A refused post keeps both; the update frees the old block once it is stored.
    fx.Position(id);
    WriteValue(*fx.table, fx.cursor, "yeni not");
    ASSERT_TRUE(fx.table->UpdateRecord(fx.cursor));
    EXPECT_EQ(readBack(), "yeni not");
    EXPECT_EQ(memory.AllocatedBlocks(), blocks);
    // Writing an empty value makes the field NULL and frees the stored block with the update.
    fx.Position(id);
    WriteValue(*fx.table, fx.cursor, "");
    EXPECT_TRUE(IsFieldNull(fx.cursor.RecordBuffer(), kMemo));
    ASSERT_TRUE(fx.table->UpdateRecord(fx.cursor));
    EXPECT_EQ(memory.AllocatedBlocks(), blocks - 1);
    // Emptying the table and destroying it free every block.
    const int64_t beforeInserts = memory.AllocatedBlocks();
    for (int i = 0; i < 5; ++i) {
      fx.cursor.NewRecord();
      WriteValue(*fx.table, fx.cursor, Value(100, i));
      ASSERT_TRUE(fx.table->InsertRecord(fx.cursor));
    }
    EXPECT_EQ(memory.AllocatedBlocks(), beforeInserts + 5);
    fx.table->EmptyTable(fx.cursor);
    // The five values go, and with the records the slot block and its free bits.
    EXPECT_EQ(memory.AllocatedBlocks(), beforeInserts - 2);
    fx.cursor.NewRecord();
    WriteValue(*fx.table, fx.cursor, Value(100, 9));
    ASSERT_TRUE(fx.table->InsertRecord(fx.cursor));
  }
  EXPECT_EQ(memory.AllocatedBlocks(), blocksAtStart);
}

TEST(TableBlobs, StoredBytesCopyBetweenTables) {
  MemoryFixture memory(MemoFields(1, 512));
  AnyTable temp(true, MemoFields(1, 512));
  memory.cursor.NewRecord();
  WriteValue(*memory.table, memory.cursor, Value(5000, 3));
  TKRVBlobData data = memory.table->GetBlobData(memory.cursor, kMemo, memory.cursor.RecordBuffer());
  EXPECT_EQ(data.Header.UncompressedSize, 5000);
  EXPECT_EQ(data.Header.BlockCount, 10);
  temp.cursor.NewRecord();
  temp.table->SetBlobData(temp.cursor, kMemo, data, temp.cursor.RecordBuffer());
  memory.table->ReleaseBlobData(memory.cursor, kMemo, data);
  EXPECT_TRUE(data.Data.empty());
  ASSERT_TRUE(temp.table->InsertRecord(temp.cursor));
  EXPECT_EQ(ReadValue(*temp.table, temp.cursor), Value(5000, 3));
  memory.table->DiscardRecordBlobs(memory.cursor);
  EXPECT_EQ(ErrorCode([&] { memory.table->OpenBlobStream(memory.cursor, false, true, kId); }), 40301);
  EXPECT_EQ(ErrorCode([&] { memory.table->OpenBlobStream(memory.cursor, false, true, 7); }), 10110);
}

TEST(TableBlobs, DamagedTemporaryEntriesEndInEngineErrors) {
  AnyTable t(true, MemoFields(1, 256));
  t.cursor.NewRecord();
  WriteValue(*t.table, t.cursor, Value(1000, 1));
  ASSERT_TRUE(t.table->InsertRecord(t.cursor));
  auto& temp = static_cast<TKRVTemporaryTableData&>(*t.table);
  TKRVStream& entries = *temp.BlobStream();
  const int64_t position = LoadI64(t.cursor.RecordBuffer() + t.table->FieldDefs().GetItem(kMemo).MemoryOffset());
  // A stored size beyond the stream.
  entries.SetPosition(position + 12);
  entries.WriteInt64(int64_t{1} << 40);
  EXPECT_EQ(ErrorCode([&] { ReadValue(*t.table, t.cursor); }), 40300);
  // A negative block count.
  entries.SetPosition(position);
  entries.WriteInt32(-5);
  EXPECT_EQ(ErrorCode([&] { t.table->GetBlobData(t.cursor, kMemo, t.cursor.RecordBuffer()); }), 40300);
  // A position outside the stream.
  StoreI64(t.cursor.RecordBuffer() + t.table->FieldDefs().GetItem(kMemo).MemoryOffset(), entries.Size() + 3);
  EXPECT_EQ(ErrorCode([&] { ReadValue(*t.table, t.cursor); }), 40302);
  // Damaged stored bytes: the compressed stream's own checks.
  t.cursor.NewRecord();
  WriteValue(*t.table, t.cursor, Value(1000, 2));
  const int64_t second = LoadI64(t.cursor.RecordBuffer() + t.table->FieldDefs().GetItem(kMemo).MemoryOffset());
  entries.SetPosition(second + 20 + 12);
  entries.WriteInt64(7);  // the first block's distance to the next header
  EXPECT_NE(ErrorCode([&] { ReadValue(*t.table, t.cursor); }), 0);
  // An emptied temporary table takes BLOB values again.
  t.table->EmptyTable(t.cursor);
  t.cursor.NewRecord();
  WriteValue(*t.table, t.cursor, "yine");
  ASSERT_TRUE(t.table->InsertRecord(t.cursor));
  EXPECT_EQ(ReadValue(*t.table, t.cursor), "yine");
}

}  // namespace
}  // namespace korvel
