// TKRVDiskTableData: a table of a database file. Its definitions live in its metadata file
// (transacted, page type 8, compressed with ZLIB mode 1): field definitions, persistent
// index definitions with their roots, constraint definitions, the record page index root
// (i32) and the BLOB page index root (i32). Its counters live in its most-updated file
// (transacted, page type 9): N (i32, one per field), the N autoincrement counters (i64),
// the record manager's Version (i32) and RecordCount (i32), rewritten after every insert,
// update and delete so that a record change rewrites a few bytes. Its locks file (direct,
// page type 7, 12 bytes per session slot) is the target of the table locks of multi-user
// access. Records live in a TKRVDiskRecordManager, BLOB values in a TKRVDiskBlobManager,
// persistent index pages in the file, temporary index pages in a temporary page manager
// of the table.
//
// Creating a table writes its three files, its empty page indexes and indexes, and its
// table list entry in the system session (-2) and commits it, under the tables lock; any
// failure rolls the whole creation back. Creating does not leave the table open: the
// first cursor that attaches reads the metadata and the counters, the last one to detach
// closes it (nothing is written). Dropping, emptying and renaming run as the comments of
// the operations say. Every record change writes the most-updated file and, outside a
// transaction, commits the session's pages through the journal; a change that fails
// outside a transaction leaves the session's pages as they were before it.
//
// Repair: with the free-space manager in repair mode (or when the counters cannot be
// read, or do not agree with the record page index) the first open rebuilds the record
// page index from a scan of the file's pages and writes the counters again.
//
// Cursors: a cursor that asks for the table to itself (Exclusive) is refused while another
// cursor of the process has it open, and shuts every other cursor out while it has it
// (20242). The last cursor to leave closes the table; BLOB values still cached then for
// record buffers nobody released are dropped and reported (20150) after the close.
//
// Codes: 20128 for a table without fields, 20174 when no record fits a page, 20164 for a
// most-updated file that is not whole, 20135..20139 without a record manager or buffer;
// the file's codes for the table list (30395, 30396, 40405) and the tables lock (20210).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "engine/core/table_data.h"
#include "engine/core/temporary_page_manager.h"
#include "engine/disk/disk_blob_manager.h"
#include "engine/disk/disk_record_manager.h"
#include "engine/disk/internal_direct_file.h"
#include "engine/disk/internal_transacted_file.h"

namespace korvel {

class TKRVDiskDatabaseData;
class TKRVDiskDatabase;

class TKRVDiskTableData : public TKRVTableData {
 public:
  // Bytes of the locks file per session slot.
  static constexpr int32_t kLockBytesPerSlot = 12;

  TKRVDiskTableData(TKRVDiskDatabaseData& database, std::string_view tableName);
  ~TKRVDiskTableData() override;

  void CreateRecordManager() override;
  void CommitChanges(int32_t sessionID, bool inTransaction) override;
  void RollbackChanges(int32_t sessionID, bool inTransaction) override;
  void CreateTable(TKRVTableCursor& cursor, const TKRVFieldDefs& fieldDefs, const TKRVIndexDefs& indexDefs,
                   const TKRVConstraintDefs& constraintDefs) override;
  // Drops every page of the table and its entry, commits, and frees this object (unless
  // Force left cursors attached): the object is gone when this returns. When a step fails
  // after the table was opened, the entry is still removed and the failure passed on.
  void DeleteTable(int32_t sessionID, bool force) override;
  void EmptyTable(TKRVTableCursor& cursor) override;
  void RenameTable(std::string_view newName) override;
  void AttachCursor(TKRVTableCursor& cursor) override;
  void DetachCursor(TKRVTableCursor& cursor) override;
  void RenameField(std::string_view oldName, std::string_view newName) override;
  int32_t AddIndex(const TKRVIndexDef& indexDef, TKRVTableCursor& cursor) override;
  void DeleteIndex(int32_t indexID, TKRVTableCursor& cursor) override;
  // The table's record count (the counters' RecordCount).
  int64_t GetRecordCount(int32_t sessionID) override;
  int64_t RecordIDToNumber(const TKRVRecordID& recordID) override;
  TKRVRecordID NumberToRecordID(int64_t number) override;
  void WriteBlob(TKRVTableCursor& cursor, int fieldNo, TKRVFieldBlobStream& stream) override;
  void FreeBlob(uint8_t* recordBuffer, int fieldNo) override;
  std::unique_ptr<TKRVFieldBlobStream> OpenBlobStream(TKRVTableCursor& cursor, bool forWriting, bool loadData,
                                                      int fieldNo) override;
  TKRVBlobData GetBlobData(TKRVTableCursor& cursor, int fieldNo, const uint8_t* recordBuffer) override;
  void SetBlobData(TKRVTableCursor& cursor, int fieldNo, const TKRVBlobData& data, uint8_t* recordBuffer) override;
  bool InsertRecord(TKRVTableCursor& cursor) override;
  bool DeleteRecord(TKRVTableCursor& cursor) override;
  bool UpdateRecord(TKRVTableCursor& cursor) override;
  // Physical record numbers are 1-based ordinals in page and slot order.
  void SetPhysicalRecNo(TKRVTableCursor& cursor, int64_t recNo) override;
  int64_t GetPhysicalRecNo(TKRVTableCursor& cursor) override;
  void AfterRollback(int32_t sessionID) override;
  void DiscardRecordBlobs(TKRVTableCursor& cursor) override;
  int64_t PhysicalPositionCount() override;

  // Reading operations of a read-only process run inside the database's reads.
  int GetRecord(TKRVTableCursor& cursor, TKRVGetRecordMode mode) override;
  bool LocateRecord(TKRVTableCursor& cursor, TKRVScanSearchConditionArray& conditions) override;
  bool FindKey(TKRVTableCursor& cursor, bool exclusive) override;
  void SetRecNo(TKRVTableCursor& cursor, int64_t recNo) override;
  int64_t GetRecNo(TKRVTableCursor& cursor) override;
  int64_t GetCursorRecordCount(TKRVTableCursor& cursor) override;

  // Reads the definitions and counters of an open table again (another process committed).
  void Reload(int32_t sessionID);
  // Commits the session's temporary index pages (they are outside its transaction).
  void ApplyTemporaryPages(int32_t sessionID) { temporaryPages_.ApplyChanges(sessionID); }
  bool IsOpen() const noexcept { return HasRecordManager(); }
  int32_t TableID() const noexcept { return tableID_; }
  TKRVDiskRecordManager& DiskRecordManager() const;
  TKRVDiskBlobManager& BlobManager() const;

 protected:
  void FinishChange(TKRVTableCursor& cursor) override;
  void RecordUpdated(const uint8_t* oldRecord, const uint8_t* newRecord) override;
  void RecordDeleted(uint8_t* oldRecord) override;
  TKRVPageManager& TemporaryIndexPageManager() override { return temporaryPages_; }

 private:
  TKRVDiskDatabase& File() const;
  TKRVDiskDatabaseData& DiskDatabase() const;
  TKRVDiskPageManager& Pages() const;
  // Reads the table's entry, metadata and counters; rebuilds the record page index when
  // repairing or when the counters do not hold.
  void Open(int32_t sessionID);
  void Close() noexcept;
  void ReadMetadata(int32_t sessionID);
  void WriteMetadata(int32_t sessionID);
  void ReadMostUpdated(int32_t sessionID);
  void WriteMostUpdated(int32_t sessionID);
  // Frees the BLOB values `record` holds (its stored values, in the session).
  void DeleteBlobsOf(int32_t sessionID, const uint8_t* record);
  // After a record change raised: outside a transaction every page the change touched is
  // dropped (its commit may be what failed, and a later commit must not write half of it);
  // inside one, `takeBack` (when given) removes what the change stored, the counters are
  // written, and the transaction goes on.
  void AbandonChange(TKRVTableCursor& cursor, const std::function<void()>& takeBack) noexcept;

  TKRVTemporaryPageManager temporaryPages_;
  TKRVInternalDBTransactedAccessFile metadata_;
  TKRVInternalDBTransactedAccessFile mostUpdated_;
  TKRVInternalDBDirectAccessFile locks_;
  std::unique_ptr<TKRVDiskBlobManager> blobs_;
  int32_t tableID_ = -1;
  // Set while the table drops, empties or renames itself (its nested open takes no tables
  // lock of its own).
  bool busy_ = false;
  // Set while CreateTable runs, so that the object counts as the table before its entry.
  bool creating_ = false;
  // The session of the record change in progress (for the steps the base calls back).
  int32_t changeSession_ = 0;
};

}  // namespace korvel
