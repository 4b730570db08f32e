// TKRVLocalCursor: the engine cursor of one table of a local session's database. A dataset
// owns one (or borrows one from a query); the SQL layer makes its own. Every storage
// operation is the table's (TKRVTableData); the cursor decides what it passes on, in which
// order it locks, and which result it reports.
//
// Record buffers. The dataset's buffers have this layout, with the offsets below:
//   engine record   RecordSize() bytes: the null bitmap and the slots of the table's fields
//   record id       6 bytes at RecordSize() (the bookmark)
//   bookmark flag   1 byte at FlagOffset(): 0 current, 1 before the first, 2 after the
//                   last row, 3 inserted
//   calculated area from CalcFieldsOffset(); BufferSize() is the whole allocation, which
//                   the dataset grows by its calculated fields' size
// The cursor reads a row straight into the buffer it is given (SetRecordBuffer), once.
//
// Opening. Options (TableName, Exclusive, ReadOnly, InMemory, temporary database, keep
// temporary data in memory, create if missing, repair) are set first; OpenTable finds the
// table in the session's database: a missing table raises 10028 "Table not found, table
// name = %s" unless CreateIfMissing, when it is created from the cursor's definitions.
// CloseTable detaches; a table of the temporary database whose last cursor leaves is
// dropped (tables of the in-memory database live until deleted).
//
// Row changes (Edit, Post, Delete, Cancel) answer 0 or an outcome code -1 ... -13 and leave
// it in ResultCode (ResultText holds the failed check's message for -8):
//   Edit    -9 on a temporary table; multi-user disk tables lock the table (kind 3 in a
//           transaction, else 2; 900 tries, -13) and the row (15 tries, -12), then re-read
//           it: gone -6, changed -4.
//   Post    multi-user: lock kind 3 or 4 (2250 tries, the database lock given up between
//           them, -13); autoincrement values and the constraint check (a failed check -8
//           with its message); writing BLOB streams freed (their data is in the row); an
//           insert: refused -1, else the new id in the buffer and flag 3; an update: gone -6,
//           the stored row no longer equal to OldBuffer -4, refused -2.
//   Delete  multi-user locks as for Post (900 tries, -13; row -12); -10 on a temporary
//           table; gone -7, changed (record, id and flag) -5, refused -3.
//   Cancel  writing BLOB streams freed; BLOB values the buffer holds that the stored row
//           does not are freed; multi-user edit locks released.
// Single-user sessions take no locks, so -12 and -13 never occur there.
//
// Filters: a compiled expression (the registered filter compiler for a text, or one the
// SQL layer hands over) and the dataset's callback; a row passes when both accept it. A
// filter or a range keeps a bitmap of the passing rows for counts and record numbers.
//
// BLOBs: OpenBlob makes a TKRVLocalBLOBStream over the table's BLOB stream of a field of
// the current buffer, kept in the cursor's list; CloseBlobStream stores a written stream
// into the row it was opened on and frees it; CloseBlob does that for every stream of a
// field; FreeBlobs frees them without storing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/common/memory_manager.h"
#include "engine/common/stream.h"
#include "engine/core/field_blob_stream.h"
#include "engine/core/table_cursor.h"

namespace korvel {

class IKRVDiskDatabase;
class TKRVDatabaseData;
class TKRVLocalSession;
class TKRVTableData;

inline constexpr int32_t kRecordIDSize = 6;

// A stream over one BLOB field of a row buffer: the table's BLOB stream, the field, the
// row and the mode. In read mode writing or resizing raises 10115 / 10116 "Cannot write to
// read only stream".
class TKRVLocalBLOBStream : public TKRVStream {
 public:
  TKRVLocalBLOBStream(std::unique_ptr<TKRVFieldBlobStream> stream, int fieldNo, uint8_t* row, TKRVBlobMode mode);
  ~TKRVLocalBLOBStream() override;

  int64_t Read(void* buffer, int64_t count) override { return stream_->Read(buffer, count); }
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TKRVSeekOrigin origin) override { return stream_->Seek(offset, origin); }
  int64_t Size() override { return stream_->Size(); }
  void SetSize(int64_t newSize) override;

  int FieldNo() const noexcept { return fieldNo_; }
  uint8_t* Row() const noexcept { return row_; }
  TKRVBlobMode Mode() const noexcept { return mode_; }
  bool Writing() const noexcept { return mode_ != bmRead; }
  TKRVFieldBlobStream& Stream() noexcept { return *stream_; }

 private:
  std::unique_ptr<TKRVFieldBlobStream> stream_;
  int fieldNo_;
  uint8_t* row_;
  TKRVBlobMode mode_;
};

struct TKRVLocalCursorOptions {
  std::string TableName;
  bool Exclusive = false;
  bool ReadOnly = false;
  bool InMemory = false;
  bool TemporaryDatabase = false;
  bool KeepTemporaryInMemory = false;
  bool CreateIfMissing = false;
  bool Repair = false;
};

class TKRVLocalCursor : public TKRVTableCursor {
 public:
  explicit TKRVLocalCursor(TKRVLocalSession& session);
  ~TKRVLocalCursor() override;

  const TKRVLocalCursorOptions& Options() const noexcept { return options_; }
  // Only while the table is closed.
  void SetOptions(const TKRVLocalCursorOptions& options);
  TKRVLocalSession& LocalSession() const noexcept { return session_; }

  // --- the cursor operations ---
  void CreateTable() override;
  void DeleteTable() override;
  void EmptyTable() override;
  void RenameTable(std::string_view newName) override;
  void InitFieldDefs() override;
  void OpenTable() override;
  void CloseTable() override;
  void BeginAccess() override;
  void EndAccess() override;
  bool LockTable(int lockKind, int tries, int pause, bool upgrade) override;
  bool UnlockTable(int lockKind, bool flag) override;
  void RenameField(std::string_view oldName, std::string_view newName) override;
  TKRVIndexDefs& GetIndexDefs() override;
  void AddIndex(const TKRVIndexDef& indexDef) override;
  void DeleteIndex(std::string_view indexName) override;
  void DeleteAllIndexes() override;
  std::string CreateTemporaryIndex(std::span<const std::string> fieldNames, std::span<const std::string> directions,
                                   std::span<const std::string> caseOptions) override;
  bool HasIndex(std::span<const std::string> fieldNames, std::span<const std::string> directions,
                std::span<const std::string> caseOptions) override;
  void CopyFieldValue(int fieldNo, bool fromTable, TKRVCursor& target, int targetFieldNo) override;
  void InitRecord(uint8_t* buffer, bool withDefaults) override;
  int64_t GetRecordCount() override;
  int GetRecord(TKRVGetRecordMode mode) override;
  void SetRecNo(int64_t recNo) override;
  int64_t GetRecNo() override;
  void First() override;
  void Last() override;
  void PrepareInsert() override {}
  int Edit() override;
  int Cancel(bool wasInserting) override;
  int Post(bool isInsert) override;
  int Delete() override;
  void SortByFields(std::span<const std::string> fieldNames, std::span<const std::string> directions,
                    std::span<const std::string> caseOptions) override;
  void SetFilter(std::string_view text, bool caseInsensitive, bool partialCompare) override;
  void ClearFilter() override;
  bool Locate(std::span<const std::string> fieldNames, std::span<const TKRVVariant> values, bool caseInsensitive,
              bool partialKey) override;
  bool FindKey(bool nearest) override;
  bool LocateValue(std::string_view fieldName, int comparison, const TKRVVariant& value) override;
  TKRVStream* OpenBlob(int fieldNo, TKRVDatasetEditState state, TKRVBlobMode mode) override;
  void CloseBlob(int fieldNo) override;
  void FreeBlobs(bool writingOnly) override;
  int64_t GetLastAutoincValue(int fieldNo) override;
  void BeginBatch() override;
  void EndBatch() override;
  void AbortBatch() override;
  bool CheckConstraints(bool isInsert) override;

  // --- beyond the operations ---
  bool IsOpen() const noexcept { return table_ != nullptr; }
  TKRVTableData* Table() const noexcept { return table_; }
  TKRVDatabaseData* Database() const noexcept { return database_; }
  bool InTransaction() const override;
  bool HasFilter() const override { return filterExpression_ != nullptr || static_cast<bool>(filterCallback_); }
  bool RecordPassesFilter(const uint8_t* record) override;

  // The filter the SQL layer compiled itself (replaces a text filter); position reset.
  void SetFilterExpression(std::unique_ptr<ISearchExpression> expression);
  // The dataset's filter callback (empty for none); position reset.
  void SetFilterCallback(std::function<bool(const uint8_t* record)> callback);
  // Makes a filter callback's bitmap stale, so that the next count asks it again.
  void RefreshFilter();

  // Switches to another index ("" for physical order): the range is dropped and the
  // position reset. 10325 "Cannot find index %s" for an unknown name.
  void SwitchToIndex(std::string_view indexName);
  int32_t KeyFieldCount() const noexcept { return keyFieldCount_; }
  // The cursor's range on its index (keys in the record layout, owned by the cursor), or
  // none; the position goes to the start.
  void SetRange(const uint8_t* startKey, int32_t startFields, bool startExclusive, const uint8_t* endKey,
                int32_t endFields, bool endExclusive);
  void ClearRange();
  // The key of FindKey: a key record with `fieldCount` index fields set (0: all).
  void SetSearchKey(const uint8_t* keyRecord, int32_t fieldCount);

  // Stores a written stream into the row it was opened on and frees it.
  void CloseBlobStream(TKRVLocalBLOBStream& stream);
  int OpenBlobCount() const noexcept { return static_cast<int>(blobs_.size()); }

  // Layout (see above).
  int32_t RecordSize() const noexcept { return recordSize_; }
  int32_t FlagOffset() const noexcept { return recordSize_ + kRecordIDSize; }
  int32_t CalcFieldsOffset() const noexcept { return recordSize_ + kRecordIDSize + 1; }
  int32_t SavedRowSize() const noexcept { return recordSize_ + kRecordIDSize + 1; }
  int32_t BufferSize() const noexcept { return RecordBufferSize(); }
  void SetBufferSize(int32_t size) noexcept { SetRecordBufferSize(size); }
  // A zeroed buffer of BufferSize() bytes from the engine memory manager.
  uint8_t* NewBuffer() const { return AllocRecordBuffer(); }

  // The record id and flag of a buffer.
  TKRVRecordID BufferRecordID(const uint8_t* buffer) const noexcept;
  void SetBufferRecordID(uint8_t* buffer, const TKRVRecordID& id) const noexcept;

  // The row before the edit (Post compares it with the stored row).
  uint8_t* OldBuffer() const noexcept { return oldBuffer_; }
  void SetOldBuffer(uint8_t* buffer) noexcept {
    oldBuffer_ = buffer;
    SetOldRecordBuffer(buffer);
  }

  int ResultCode() const noexcept { return resultCode_; }
  const std::string& ResultText() const noexcept { return resultText_; }
  // The engine error code of the failed check behind -8 (0 otherwise).
  int ResultNativeError() const noexcept { return resultNativeError_; }

 private:
  class TAccessScope;

  [[noreturn]] void ThrowNotOpen(int code) const;
  void CheckOpen(int code) const;
  IKRVDiskDatabase* Disk() const noexcept;
  bool MultiUserDisk() const noexcept;
  bool IsTemporaryTable() const noexcept;
  TKRVDatabaseData& SessionDatabase(int code) const;
  // The cursor's table in the database, without opening it (nullptr when there is none).
  TKRVTableData* FindTable() const;
  void ResetPosition() noexcept;
  void RefreshDefinitions();
  void ActivateBitmap() noexcept;
  // Reads the row of the cursor's id into `buffer`; false when it is gone.
  bool ReadStoredRow(uint8_t* buffer);
  int PostUnlocked(bool isInsert);
  int DeleteUnlocked();
  // Locks for Post and Delete of a multi-user disk table; false when refused.
  bool LockForChange(int tries, int pause, bool sleepUnlocked);
  void UnlockAfterChange(bool releaseRow) noexcept;
  void FreeBlobStreams(bool writingOnly, int fieldNo) noexcept;
  int VisibleToTableField(int fieldNo, bool fromTable, int code) const;
  void ClearFilterState() noexcept;

  TKRVLocalSession& session_;
  TKRVLocalCursorOptions options_;
  TKRVTableData* table_ = nullptr;
  TKRVDatabaseData* database_ = nullptr;
  bool projected_ = false;
  int32_t recordSize_ = 0;
  // The cursor's own buffer, used when no dataset buffer is given.
  KRVBuffer ownBuffer_;
  uint8_t* oldBuffer_ = nullptr;
  std::unique_ptr<ISearchExpression> filterExpression_;
  std::function<bool(const uint8_t*)> filterCallback_;
  KRVBuffer rangeStart_, rangeEnd_, searchKey_;
  int32_t keyFieldCount_ = 0;
  std::vector<std::unique_ptr<TKRVLocalBLOBStream>> blobs_;
  int resultCode_ = 0;
  std::string resultText_;
  int resultNativeError_ = 0;
  bool inBatch_ = false;
  bool rowLocked_ = false;
  bool editTableLocked_ = false;
};

}  // namespace korvel
