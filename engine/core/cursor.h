// TKRVCursor: the base of engine cursors. It carries the cursor's copies of its table's
// definitions, the visible (projected) field list, the current record buffer and position,
// and helpers that move field values between record buffers, platform field buffers and
// engine values. The operations that touch a table are implemented by the local cursor;
// the base implements RenameField, GetIndexDefs and FreeRecordBuffer.
//
// FieldDefs is the visible field list: each entry is a copy of a table field whose
// TableFieldNo names it in TableFieldDefs. Record buffers are in the in-memory layout of
// TableFieldDefs (record_layout.h).
//
// A position (SavePosition/RestorePosition) is 8 bytes: BOF (byte), EOF (byte), the 32-bit
// part of RecordID, the 16-bit part of RecordID.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/common/stream.h"
#include "engine/core/constraint_def.h"
#include "engine/core/field_def.h"
#include "engine/core/index_def.h"
#include "engine/core/record_id.h"
#include "engine/core/variant.h"

namespace korvel {

class TKRVBaseSession;

// Record reading modes of GetRecord.
enum TKRVGetRecordMode : uint8_t { grmCurrent = 0, grmNext = 1, grmPrior = 2 };
// Results of GetRecord.
enum TKRVGetRecordResult : int { grrOK = 0, grrBOF = 1, grrEOF = 2, grrError = 3 };
// Modes of an engine BLOB stream.
enum TKRVBlobMode : uint8_t { bmWrite = 0, bmRead = 1, bmReadWrite = 2 };
// What the dataset is doing when it opens a BLOB.
enum class TKRVDatasetEditState : uint8_t { Browse, Edit, Insert };

using TKRVCursorPosition = std::array<uint8_t, 8>;

class TKRVCursor {
 public:
  TKRVCursor() = default;
  TKRVCursor(const TKRVCursor&) = delete;
  TKRVCursor& operator=(const TKRVCursor&) = delete;
  virtual ~TKRVCursor();

  // The cursor operations. Row changes (Edit, Cancel, Post, Delete) answer 0
  // or a negative outcome code.
  virtual void CreateTable() = 0;
  virtual void DeleteTable() = 0;
  virtual void EmptyTable() = 0;
  virtual void RenameTable(std::string_view newName) = 0;
  virtual void InitFieldDefs() = 0;
  virtual void OpenTable() = 0;
  virtual void CloseTable() = 0;
  virtual void BeginAccess() = 0;
  virtual void EndAccess() = 0;
  virtual bool LockTable(int lockKind, int tries, int pause, bool upgrade) = 0;
  virtual bool UnlockTable(int lockKind, bool flag) = 0;
  // Renames a visible field. 30345 "Field '%s' not found" when `oldName` is missing,
  // 30346 "Cannot rename field '%s'. Field '%s' already exists" when `newName` is taken.
  virtual void RenameField(std::string_view oldName, std::string_view newName);
  // The cursor's index definitions.
  virtual TKRVIndexDefs& GetIndexDefs();
  virtual void AddIndex(const TKRVIndexDef& indexDef) = 0;
  virtual void DeleteIndex(std::string_view indexName) = 0;
  virtual void DeleteAllIndexes() = 0;
  // Answers the name of the (found or new) temporary index.
  virtual std::string CreateTemporaryIndex(std::span<const std::string> fieldNames,
                                           std::span<const std::string> directions,
                                           std::span<const std::string> caseOptions) = 0;
  virtual bool HasIndex(std::span<const std::string> fieldNames, std::span<const std::string> directions,
                        std::span<const std::string> caseOptions) = 0;
  virtual void CopyFieldValue(int fieldNo, bool fromTable, TKRVCursor& target, int targetFieldNo) = 0;
  virtual void InitRecord(uint8_t* buffer, bool withDefaults) = 0;
  // Frees a record buffer through the engine memory manager and empties the pointer; when it
  // is the cursor's current record buffer, the cursor is left without one.
  virtual void FreeRecordBuffer(uint8_t*& buffer);
  virtual int64_t GetRecordCount() = 0;
  virtual int GetRecord(TKRVGetRecordMode mode) = 0;
  virtual void SetRecNo(int64_t recNo) = 0;
  virtual int64_t GetRecNo() = 0;
  virtual void First() = 0;
  virtual void Last() = 0;
  virtual void PrepareInsert() = 0;
  virtual int Edit() = 0;
  virtual int Cancel(bool wasInserting) = 0;
  virtual int Post(bool isInsert) = 0;
  virtual int Delete() = 0;
  virtual void SortByFields(std::span<const std::string> fieldNames, std::span<const std::string> directions,
                            std::span<const std::string> caseOptions) = 0;
  virtual void SetFilter(std::string_view text, bool caseInsensitive, bool partialCompare) = 0;
  virtual void ClearFilter() = 0;
  virtual bool Locate(std::span<const std::string> fieldNames, std::span<const TKRVVariant> values,
                      bool caseInsensitive, bool partialKey) = 0;
  virtual bool FindKey(bool nearest) = 0;
  // `comparison` is a search-condition operator (1 =, 2 <, 3 >, 4 <=, 5 >=).
  virtual bool LocateValue(std::string_view fieldName, int comparison, const TKRVVariant& value) = 0;
  // The engine BLOB stream of a field, owned by the cursor, or nullptr when the row is
  // gone.
  virtual TKRVStream* OpenBlob(int fieldNo, TKRVDatasetEditState state, TKRVBlobMode mode) = 0;
  virtual void CloseBlob(int fieldNo) = 0;
  virtual void FreeBlobs(bool writingOnly) = 0;
  virtual int64_t GetLastAutoincValue(int fieldNo) = 0;
  virtual void BeginBatch() = 0;
  virtual void EndBatch() = 0;
  virtual void AbortBatch() = 0;
  virtual bool CheckConstraints(bool isInsert) = 0;

  // Rebuilds the visible list: for each name a copy of the table field (10323 "Cannot find
  // field %s") with TableFieldNo set, renamed to its alias when one is given; a name already
  // taken in the visible list gets "_1", "_2", ... appended. The lists must have equal
  // length (10321) and not be empty (10322).
  void SetProjection(std::span<const std::string> fieldNames, std::span<const std::string> aliasNames);

  // Platform field buffers of visible field `fieldNo` (10005 get, 10006 set for a bad
  // number) on RecordBuffer.
  bool GetFieldData(int fieldNo, void* buffer);
  void SetFieldData(int fieldNo, const void* buffer);

  // Reads field `fieldNo` of RecordBuffer (of the table list when `fromTable`, else of the
  // visible list) into `value`: NULL when the null bit is set, else a copy of the slot with
  // the field's storage type. 20191 (table list) or 20192 (visible list) for a bad number.
  void GetFieldValue(TKRVVariant& value, int fieldNo, bool fromTable);
  // Writes `value` into field `fieldNo` of `buffer` (RecordBuffer when null): a NULL value
  // sets the null bit; otherwise the value is converted in place to the field's storage
  // type and copied into the slot (20056 when larger than the slot). 20193 (table list) or
  // 10317 (visible list) for a bad number.
  void SetFieldValue(TKRVVariant& value, int fieldNo, uint8_t* buffer, bool fromTable);

  // Zeroes the bytes after every text's terminator (record_layout.h) of `buffer`.
  void ClearStringTails(uint8_t* buffer) const;

  TKRVCursorPosition SavePosition() const noexcept;
  void RestorePosition(const TKRVCursorPosition& position) noexcept;

  // RecordBufferSize or MemoryRecordSize bytes from the engine memory manager, zero-filled.
  uint8_t* AllocRecordBuffer() const;
  uint8_t* AllocMemoryRecordBuffer() const;
  // Zero-fills a memory record and initialises it without default values.
  void InitRecordBuffer(uint8_t* buffer);

  const std::string& TableName() const noexcept { return FTableName; }
  void SetTableName(std::string_view name) { FTableName = name; }
  const std::string& IndexName() const noexcept { return FIndexName; }
  // Looks the name up in the index definitions; IndexID becomes its object id, or -1.
  void SetIndexName(std::string_view name);
  int32_t IndexID() const noexcept { return FIndexID; }
  TKRVBaseSession* Session() const noexcept { return FSession; }
  void SetSession(TKRVBaseSession* session) noexcept { FSession = session; }
  uint8_t* RecordBuffer() const noexcept { return FRecordBuffer; }
  void SetRecordBuffer(uint8_t* buffer) noexcept { FRecordBuffer = buffer; }
  int32_t RecordBufferSize() const noexcept { return FRecordBufferSize; }
  void SetRecordBufferSize(int32_t size) noexcept { FRecordBufferSize = size; }
  bool Bof() const noexcept { return FBOF; }
  void SetBof(bool v) noexcept { FBOF = v; }
  bool Eof() const noexcept { return FEOF; }
  void SetEof(bool v) noexcept { FEOF = v; }
  const TKRVRecordID& RecordID() const noexcept { return FRecordID; }
  void SetRecordID(const TKRVRecordID& id) noexcept { FRecordID = id; }

  TKRVConstraintDefs& ConstraintDefs() noexcept { return FConstraintDefs; }
  TKRVIndexDefs& IndexDefs() noexcept { return FIndexDefs; }
  TKRVFieldDefs& TableFieldDefs() noexcept { return FTableFieldDefs; }
  TKRVFieldDefs& FieldDefs() noexcept { return FFieldDefs; }
  const TKRVFieldDefs& TableFieldDefs() const noexcept { return FTableFieldDefs; }
  const TKRVFieldDefs& FieldDefs() const noexcept { return FFieldDefs; }

 private:
  const TKRVFieldDef& FieldOf(int fieldNo, bool fromTable, int errorCode) const;

  std::string FTableName;
  std::string FIndexName;
  int32_t FIndexID = -1;
  TKRVBaseSession* FSession = nullptr;
  uint8_t* FRecordBuffer = nullptr;
  TKRVConstraintDefs FConstraintDefs;
  TKRVIndexDefs FIndexDefs;
  TKRVFieldDefs FTableFieldDefs;
  TKRVFieldDefs FFieldDefs;
  int32_t FRecordBufferSize = 0;
  bool FBOF = false;
  bool FEOF = false;
  TKRVRecordID FRecordID;
};

}  // namespace korvel
