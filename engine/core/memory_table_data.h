// TKRVMemoryTableData: a table of the in-memory database. Its records live in a
// TKRVMemoryRecordManager, its index pages (persistent and temporary indexes alike) in its
// own TKRVMemoryPageManager, and its BLOB values in blocks of the engine memory manager.
// It lives until it is deleted or its database is destroyed.
//
// A BLOB field's in-memory slot holds, in its first 8 bytes, the address of a block: a
// 12-byte header (block count int32, uncompressed size int64) followed by the stored bytes
// of the value's compressed BLOB stream; a NULL field holds no block. A block belongs to
// the stored record that holds it, or else to the record buffer it was written into: a
// BLOB written into a cursor's buffer gets a new block and the stored record's block stays
// until an update that replaces it is done (or the record is deleted), so a cancelled or
// refused change never leaves the stored record without its value.
//
// Page changes are applied at the end of every operation, inside a transaction too: memory
// pages are changed in place, so there is nothing a page rollback could restore. Instead,
// while the cursor's session runs a transaction, every insert, update and delete (and the
// rows an empty-table removes) is recorded in the session's transaction journal, which
// the table reverses record by record on rollback (transaction_journal.h). Before a change
// touches any page, the page manager holds enough free pages and, under a memory limit, the
// limit leaves room for the pages the change may copy; otherwise the change is refused with
// 30004 before anything changed.
//
// Codes: 10025 "Error creating table - no fields were specified", 30040 for an unknown
// constraint type, 10009 / 10010 / 10013 / 10014 without a record manager, 10017 / 10018
// without a record buffer, 10117 when a BLOB's stored bytes cannot be read back, 10118 /
// 10112 / 10511 for a non-NULL BLOB field without a block.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/memory_page_manager.h"
#include "engine/core/memory_record_manager.h"
#include "engine/core/table_data.h"
#include "engine/core/transaction_journal.h"

namespace korvel {

class TKRVMemoryTableData : public TKRVTableData {
 public:
  static constexpr int32_t kGrowth = 1000;
  static constexpr int32_t kBlobBlockHeaderSize = 12;

  TKRVMemoryTableData(TKRVDatabaseData& database, std::string_view tableName, int32_t growth = kGrowth);
  ~TKRVMemoryTableData() override;

  void CreateRecordManager() override;
  void SetConstraintDefs(const TKRVConstraintDefs& constraintDefs) override;
  void CreateTable(TKRVTableCursor& cursor, const TKRVFieldDefs& fieldDefs, const TKRVIndexDefs& indexDefs,
                   const TKRVConstraintDefs& constraintDefs) override;
  // Base, then the table frees itself (unless Force left cursors attached): the object is
  // gone when this returns.
  void DeleteTable(int32_t sessionID, bool force) override;
  void EmptyTable(TKRVTableCursor& cursor) override;
  int64_t GetRecordCount(int32_t sessionID) override;
  int64_t RecordIDToNumber(const TKRVRecordID& recordID) override { return recordID.Number; }
  TKRVRecordID NumberToRecordID(int64_t number) override { return TKRVRecordID{static_cast<int32_t>(number), 0}; }
  void WriteBlob(TKRVTableCursor& cursor, int fieldNo, TKRVFieldBlobStream& stream) override;
  void FreeBlob(uint8_t* recordBuffer, int fieldNo) override;
  std::unique_ptr<TKRVFieldBlobStream> OpenBlobStream(TKRVTableCursor& cursor, bool forWriting, bool loadData,
                                                      int fieldNo) override;
  TKRVBlobData GetBlobData(TKRVTableCursor& cursor, int fieldNo, const uint8_t* recordBuffer) override;
  void SetBlobData(TKRVTableCursor& cursor, int fieldNo, const TKRVBlobData& data, uint8_t* recordBuffer) override;
  bool InsertRecord(TKRVTableCursor& cursor) override;
  bool DeleteRecord(TKRVTableCursor& cursor) override;
  bool UpdateRecord(TKRVTableCursor& cursor) override;
  void SetPhysicalRecNo(TKRVTableCursor& cursor, int64_t recNo) override;
  int64_t GetPhysicalRecNo(TKRVTableCursor& cursor) override;
  int64_t GetCursorRecordCount(TKRVTableCursor& cursor) override;
  void DiscardRecordBlobs(TKRVTableCursor& cursor) override;
  int64_t PhysicalPositionCount() override;

  TKRVMemoryPageManager& MemoryPageManager() noexcept { return FPageManager; }
  TKRVMemoryRecordManager& MemoryRecordManager() const;
  int32_t Growth() const noexcept { return FGrowth; }

  // The block a BLOB field of a record holds (nullptr for none).
  static uint8_t* BlobBlock(const uint8_t* record, const TKRVFieldDef& field) noexcept;

  // --- the transaction journal ---
  // A journal that holds entries of this table; it is told when the table goes away.
  void JoinJournal(TKRVTransactionJournal& journal);
  void LeaveJournal(TKRVTransactionJournal& journal) noexcept;
  // Reverse one journaled change of the session: the inserted record goes, the updated one
  // gets `oldRecord` back, the deleted one returns to its slot; the indexes follow and the
  // page changes are applied. 40204 when the record is not where the journal left it.
  void RevertInsert(int32_t sessionID, const TKRVRecordID& id);
  void RevertUpdate(int32_t sessionID, const TKRVRecordID& id, const uint8_t* oldRecord);
  void RevertDelete(int32_t sessionID, const TKRVRecordID& id, const uint8_t* oldRecord);

 protected:
  void PrepareChange(TKRVTableCursor& cursor) override;
  void FinishChange(TKRVTableCursor& cursor) override;
  void RecordUpdated(const uint8_t* oldRecord, const uint8_t* newRecord) override;
  void RecordDeleted(uint8_t* oldRecord) override;

 private:
  static void SetBlobBlock(uint8_t* record, const TKRVFieldDef& field, const uint8_t* block) noexcept;
  // The block the stored record under the cursor holds for the field, or nullptr.
  const uint8_t* StoredBlock(TKRVTableCursor& cursor, int fieldNo) const;
  // Frees the field's block in `record` unless the stored record under the cursor holds it.
  void DropUnstoredBlock(TKRVTableCursor& cursor, int fieldNo, uint8_t* record);
  // A block for a value: the header and `storedSize` bytes read from `source`.
  uint8_t* NewBlock(const TKRVBlobHeader& header, TKRVStream* source, const uint8_t* bytes);
  const TKRVFieldDef& BlobField(int fieldNo, int code) const;
  // Frees the blocks a stored record holds (without changing it).
  void FreeStoredBlocks(const uint8_t* record) noexcept;
  void FreeAllBlobs() noexcept;
  // The blocks `oldRecord` holds that `newRecord` (nullptr: no record) does not.
  std::vector<void*> ReplacedBlocks(const uint8_t* oldRecord, const uint8_t* newRecord) const;
  // The free pages and memory a change of every index may need (30004 when short).
  void ReserveForChange();
  // The journal of the cursor's session while it runs a transaction, else nullptr.
  static TKRVTransactionJournal* JournalOf(const TKRVTableCursor& cursor) noexcept;
  // A copy of a live record (40204 when the slot holds none).
  KRVBuffer CopyOfRecord(const TKRVRecordID& id) const;

  TKRVMemoryPageManager FPageManager;
  int32_t FGrowth;
  // Journals holding entries of this table.
  std::vector<TKRVTransactionJournal*> journals_;
  // While a journaled change runs: the blocks it replaces or deletes go to the journal
  // instead of being freed.
  bool journalKeepsBlocks_ = false;
};

}  // namespace korvel
