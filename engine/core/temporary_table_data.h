// TKRVTemporaryTableData: a result table of the temporary database, built by query
// execution. Records are only appended (updates and deletes answer false); records, index
// pages and BLOB values stay in memory up to a share of the available memory and then go
// to unlinked temporary files, unless the creating cursor asks to keep temporary data in
// memory (KeepInMemory).
//
// BLOB values are appended to one BlobStream (a memory stream with KeepInMemory, else a
// temporary stream that moves to a file beyond 1 MB) as entries of a 20-byte header (block
// count int32, uncompressed size int64, stored size int64) and the stored bytes; the first
// 8 bytes of a BLOB field's slot hold the entry's position. Entries are never reused or
// freed; emptying the table starts an empty BlobStream.
//
// Page changes are applied at the end of every operation (the table is not transactional).
//
// Codes: 10132 "Error creating table - no fields were specified", 10133 / 10134 without a
// record manager, 10135 without a record buffer, 10140 / 10144 / 10506 without a
// BlobStream; 10141 / 10509 when an entry's position cannot be reached, 10142 / 10510 for a
// short read, 10145 / 10508 for a short write; 40300 / 40302 for an entry whose header or
// position does not fit the stream.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/core/table_data.h"
#include "engine/core/temporary_page_manager.h"
#include "engine/core/temporary_record_manager.h"

namespace korvel {

class TKRVTemporaryTableData : public TKRVTableData {
 public:
  static constexpr int32_t kGrowth = 1000;
  static constexpr int32_t kBufferRecords = 10;
  static constexpr int32_t kBlobEntryHeaderSize = 20;

  TKRVTemporaryTableData(TKRVDatabaseData& database, std::string_view tableName, int32_t growth = kGrowth,
                         int32_t bufferRecords = kBufferRecords);
  ~TKRVTemporaryTableData() override;

  void CreateRecordManager() override;
  void CreateTable(TKRVTableCursor& cursor, const TKRVFieldDefs& fieldDefs, const TKRVIndexDefs& indexDefs,
                   const TKRVConstraintDefs& constraintDefs) override;
  // Base, then the table frees itself (unless Force left cursors attached).
  void DeleteTable(int32_t sessionID, bool force) override;
  void EmptyTable(TKRVTableCursor& cursor) override;
  int64_t GetRecordCount(int32_t sessionID) override;
  int64_t RecordIDToNumber(const TKRVRecordID& recordID) override {
    return TKRVTemporaryRecordManager::NumberOfId(recordID);
  }
  TKRVRecordID NumberToRecordID(int64_t number) override { return TKRVTemporaryRecordManager::IdOfNumber(number); }
  void WriteBlob(TKRVTableCursor& cursor, int fieldNo, TKRVFieldBlobStream& stream) override;
  std::unique_ptr<TKRVFieldBlobStream> OpenBlobStream(TKRVTableCursor& cursor, bool forWriting, bool loadData,
                                                      int fieldNo) override;
  TKRVBlobData GetBlobData(TKRVTableCursor& cursor, int fieldNo, const uint8_t* recordBuffer) override;
  void SetBlobData(TKRVTableCursor& cursor, int fieldNo, const TKRVBlobData& data, uint8_t* recordBuffer) override;
  bool InsertRecord(TKRVTableCursor& cursor) override;
  bool DeleteRecord(TKRVTableCursor&) override { return false; }
  bool UpdateRecord(TKRVTableCursor&) override { return false; }
  void SetPhysicalRecNo(TKRVTableCursor& cursor, int64_t recNo) override;
  int64_t GetPhysicalRecNo(TKRVTableCursor& cursor) override;
  int64_t GetCursorRecordCount(TKRVTableCursor& cursor) override;
  bool IsTemporary() const override { return true; }
  int64_t PhysicalPositionCount() override;

  bool KeepInMemory() const noexcept { return FKeepInMemory; }
  TKRVTemporaryPageManager& TemporaryPageManager() const;
  TKRVTemporaryRecordManager& TemporaryRecordManager() const;
  // The stream of BLOB entries, or nullptr for a table without BLOB fields.
  TKRVStream* BlobStream() const noexcept { return FBlobStream.get(); }

 protected:
  void PrepareChange(TKRVTableCursor& cursor) override;
  void FinishChange(TKRVTableCursor& cursor) override;

 private:
  void NewBlobStream();
  // Appends an entry (header, then `header.StoredSize` bytes from `source` or `bytes`) and
  // answers its position; `seekCode` / `writeCode` name a failure.
  int64_t AppendEntry(const TKRVBlobHeader& header, TKRVStream* source, const uint8_t* bytes, int writeCode);
  // Reads the entry at `position` (header and stored bytes) with the stream position kept.
  TKRVBlobData ReadEntry(int64_t position, int seekCode, int readCode);
  int64_t EntryPosition(const uint8_t* record, const TKRVFieldDef& field) const noexcept;

  std::unique_ptr<TKRVTemporaryPageManager> FPageManager;
  std::unique_ptr<TKRVStream> FBlobStream;
  int32_t FGrowth;
  int32_t FBufferRecords;
  bool FKeepInMemory = false;
};

}  // namespace korvel
