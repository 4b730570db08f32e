// TKRVTableData: one open table, shared by every cursor (of every session) on it. It owns
// the field, index and constraint managers and a record manager supplied by the concrete
// table (memory, temporary, disk), and uses a page manager for its index pages.
//
// The base implements what every kind of table does the same way: navigation in physical
// or index order through the cursor's range, filter and filter bitmap; record numbers both
// ways; key searches and locates through search conditions; and the shared steps of an
// insert, update and delete with their index maintenance. Every operation that touches
// records, indexes or definitions runs under the owning database's lock.
//
// A failed insert, update or delete leaves the table as it was: its records, the entries
// of every index, its BLOB values, its autoincrement counters and its record manager's
// Version. The steps that can fail come first (the record manager's insert, every index's
// key change, each undone when a later one fails), the ones that cannot fail last (an
// update or delete of the record once it is known to exist, the freeing of BLOB values).
//
// Search conditions: a key search or a locate builds a list of conditions (the cursor's
// key, its range, expression entries), lets the expressions offer index conditions,
// intersects the conditions of each index into one range (two bounds that cannot both hold
// find nothing without reading), and reads the range of the index that costs least: an
// equality on a one-column unique or primary index at once, else the cursor's current
// index when it has the only condition, else the index whose range (estimated from the
// index) costs fewer page reads than reading every record. Every record the range yields
// is still tested against every condition, the cursor's range and its filter; the first in
// the cursor's order becomes current.
//
// Error codes: 20017 / 10150 when a table with attached cursors is deleted or renamed,
// 30343 / 30344 for a field rename, 20258 for a key search without an index, 10421 for a
// BLOB field whose block size is 0, 30058 for an unknown constraint type; the managers'
// and indexes' own codes pass on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/constraint_manager.h"
#include "engine/core/field_blob_stream.h"
#include "engine/core/field_manager.h"
#include "engine/core/index_manager.h"
#include "engine/core/record_manager.h"
#include "engine/core/search_condition.h"
#include "engine/core/table_cursor.h"
#include "platform/os/recursive_lock.h"

namespace korvel {

class TKRVBaseSession;
class TKRVDatabaseData;
class TKRVPageManager;

// What a table tells a cursor about its record buffers.
struct TKRVRecordLayout {
  int32_t RecordSize = 0;
  int32_t FirstFieldOffset = 0;
};

class TKRVTableData {
 public:
  TKRVTableData(TKRVDatabaseData& database, std::string_view tableName);
  TKRVTableData(const TKRVTableData&) = delete;
  TKRVTableData& operator=(const TKRVTableData&) = delete;
  virtual ~TKRVTableData();

  // --- virtual operations, in slot order ---
  virtual void CreateRecordManager() = 0;
  // The definitions get new object ids from the database and go to the field manager,
  // which lays them out and resets the autoincrement counters.
  virtual void SetFieldDefs(const TKRVFieldDefs& fieldDefs);
  // New object ids; the index manager takes the definitions.
  virtual void SetIndexDefs(const TKRVIndexDefs& indexDefs);
  // New object ids; every Reference2 names the table; the constraint manager resolves and
  // names them (30058 for an unknown type).
  virtual void SetConstraintDefs(const TKRVConstraintDefs& constraintDefs);
  virtual TKRVRecordLayout GetRecordLayout() const;
  // Applies (or discards) the session's page changes unless it is inside a transaction.
  virtual void CommitChanges(int32_t sessionID, bool inTransaction);
  virtual void RollbackChanges(int32_t sessionID, bool inTransaction);
  virtual void CreateTable(TKRVTableCursor& cursor, const TKRVFieldDefs& fieldDefs, const TKRVIndexDefs& indexDefs,
                           const TKRVConstraintDefs& constraintDefs) = 0;
  // 20017 while cursors are attached, unless Force.
  virtual void DeleteTable(int32_t sessionID, bool force);
  // Resets the autoincrement counters and empties every index.
  virtual void EmptyTable(TKRVTableCursor& cursor);
  // 10150 while cursors are attached.
  virtual void RenameTable(std::string_view newName);
  virtual void AttachCursor(TKRVTableCursor& cursor);
  virtual void DetachCursor(TKRVTableCursor& cursor);
  virtual void RenameField(std::string_view oldName, std::string_view newName);
  // Adds and builds the index (the cursor's position is kept); a unique or primary
  // persistent index added by a cursor that may write adds its constraint; the page changes
  // are applied unless the cursor is inside a transaction. Answers its id.
  virtual int32_t AddIndex(const TKRVIndexDef& indexDef, TKRVTableCursor& cursor);
  // A persistent index's constraint is dropped with it; changes applied as for AddIndex.
  virtual void DeleteIndex(int32_t indexID, TKRVTableCursor& cursor);
  virtual int64_t GetRecordCount(int32_t sessionID) = 0;
  virtual int64_t RecordIDToNumber(const TKRVRecordID& recordID) = 0;
  virtual TKRVRecordID NumberToRecordID(int64_t number) = 0;
  // Moves the cursor (Mode current rereads its record) and reads the record into its
  // buffer; answers 0 found, 1 beginning passed, 2 end passed or empty, 3 no such record.
  virtual int GetRecord(TKRVTableCursor& cursor, TKRVGetRecordMode mode);
  // The first record in the cursor's order that satisfies every condition becomes current;
  // false (position kept) when none does.
  virtual bool LocateRecord(TKRVTableCursor& cursor, TKRVScanSearchConditionArray& conditions);
  // LocateRecord with the cursor's key search on its current index (20258 without one);
  // Exclusive turns "greater or equal" into "greater" and "less or equal" into "less".
  virtual bool FindKey(TKRVTableCursor& cursor, bool exclusive);
  // Stores a finished BLOB stream into the cursor's record buffer (nothing unless the
  // stream was written to).
  virtual void WriteBlob(TKRVTableCursor& cursor, int fieldNo, TKRVFieldBlobStream& stream) = 0;
  // Frees what the field of `recordBuffer` holds; nothing by default.
  virtual void FreeBlob(uint8_t* recordBuffer, int fieldNo);
  // FreeBlob for every BLOB field (10421 for a field whose block size is 0).
  virtual void FreeRecordBlobs(uint8_t* recordBuffer);
  virtual std::unique_ptr<TKRVFieldBlobStream> OpenBlobStream(TKRVTableCursor& cursor, bool forWriting, bool loadData,
                                                              int fieldNo) = 0;
  // A copy of the stored bytes of a field of `recordBuffer` (an empty one for NULL).
  virtual TKRVBlobData GetBlobData(TKRVTableCursor& cursor, int fieldNo, const uint8_t* recordBuffer) = 0;
  // Stores given bytes as the field's value in `recordBuffer`.
  virtual void SetBlobData(TKRVTableCursor& cursor, int fieldNo, const TKRVBlobData& data, uint8_t* recordBuffer) = 0;
  // Frees what GetBlobData answered.
  virtual void ReleaseBlobData(TKRVTableCursor& cursor, int fieldNo, TKRVBlobData& data);
  // Inserts the cursor's record buffer; the new id becomes the cursor's. False when the
  // record manager refuses.
  virtual bool InsertRecord(TKRVTableCursor& cursor) = 0;
  // Deletes the cursor's record and moves the cursor to its neighbour in its order.
  virtual bool DeleteRecord(TKRVTableCursor& cursor) = 0;
  // Writes the cursor's record buffer over its record.
  virtual bool UpdateRecord(TKRVTableCursor& cursor) = 0;
  // Moves to the N-th record of the cursor's order (N kept within 1 .. the count; an empty
  // result leaves the cursor at BOF).
  virtual void SetRecNo(TKRVTableCursor& cursor, int64_t recNo);
  // The cursor's record number in its order, -1 at BOF or EOF or in an empty table.
  virtual int64_t GetRecNo(TKRVTableCursor& cursor);
  virtual void SetPhysicalRecNo(TKRVTableCursor& cursor, int64_t recNo) = 0;
  virtual int64_t GetPhysicalRecNo(TKRVTableCursor& cursor) = 0;
  // The filter bitmap's count when a filter applies, else the table's count.
  virtual int64_t GetCursorRecordCount(TKRVTableCursor& cursor);
  // The session's last value of the field's sequence (the field manager's rule).
  virtual int64_t GetLastAutoincValue(int fieldNo, const TKRVBaseSession& session);
  // Rebuilds the stale temporary indexes of the session's attached cursors.
  virtual void AfterRollback(int32_t sessionID);

  // --- beyond the slots ---
  // The whole post of a new or changed row: autoincrement values (inserts), the constraint
  // check (not for temporary tables) and the insert or update. A refusal or error leaves
  // the table, its indexes and its autoincrement counters (the session's last values
  // included) as they were.
  bool PostInsert(TKRVTableCursor& cursor);
  bool PostUpdate(TKRVTableCursor& cursor);
  // Checks the cursor's buffer against every constraint (the constraint manager's rules);
  // for an update the stored record keeps its own keys.
  bool CheckConstraints(TKRVTableCursor& cursor, bool isInsert, bool raiseErrors);
  // Frees the BLOB values the cursor's buffer holds that its stored record does not (a
  // cancelled edit or insert, a refused post) and makes those fields NULL. Nothing by
  // default.
  virtual void DiscardRecordBlobs(TKRVTableCursor& cursor);
  // Applies the field defaults to a new record (the field manager's rule).
  void ApplyDefaults(TKRVTableCursor& cursor, uint8_t* recordBuffer);
  // Whether cursors must keep away from the table's temporary data (a temporary table).
  virtual bool IsTemporary() const { return false; }

  // For record indexes and managers: reads a record by id (false when there is none) and
  // walks every record in physical order. They never call back into an index.
  virtual bool ReadRecord(int32_t sessionID, const TKRVRecordID& recordID, uint8_t* buffer);
  void ForEachRecord(int32_t sessionID, const std::function<void(const TKRVRecordID&, const uint8_t*)>& visit);
  // How many positions a physical-order filter bitmap needs (one more than the highest
  // record number RecordIDToNumber can answer).
  virtual int64_t PhysicalPositionCount() = 0;

  // LockTable and UnlockTable hold the owning database's lock.
  void LockTable();
  void UnlockTable();

  TKRVDatabaseData& Database() const noexcept { return FDatabase; }
  const std::string& TableName() const noexcept { return FTableName; }
  TKRVPageManager& PageManager() const noexcept { return *FPageManager; }
  TKRVBaseFieldManager& FieldManager() const noexcept { return *FFieldManager; }
  TKRVBaseIndexManager& IndexManager() const noexcept { return *FIndexManager; }
  TKRVBaseConstraintManager& ConstraintManager() const noexcept { return *FConstraintManager; }
  TKRVBaseRecordManager& RecordManager() const noexcept { return *FRecordManager; }
  bool HasRecordManager() const noexcept { return FRecordManager != nullptr; }
  const TKRVFieldDefs& FieldDefs() const noexcept { return FFieldManager->FieldDefs(); }
  const std::vector<TKRVTableCursor*>& Cursors() const noexcept { return FCursors; }
  uint8_t TemporaryFlag() const noexcept { return FTemporaryFlag; }

 protected:
  // Holds the database lock for a scope.
  class TAccess {
   public:
    explicit TAccess(TKRVTableData& table) : table_(table) { table_.LockTable(); }
    ~TAccess() { table_.UnlockTable(); }
    TAccess(const TAccess&) = delete;
    TAccess& operator=(const TAccess&) = delete;

   private:
    TKRVTableData& table_;
  };

  // The shared steps of the record operations. The concrete operation checks its managers
  // and buffers, then calls these.
  bool InsertRecordSteps(TKRVTableCursor& cursor);
  bool UpdateRecordSteps(TKRVTableCursor& cursor);
  bool DeleteRecordSteps(TKRVTableCursor& cursor);

  // Called before a change touches any record or page; a refusal raised here changes
  // nothing. Nothing by default.
  virtual void PrepareChange(TKRVTableCursor& cursor);
  // After a change (done or undone): commits the session's page changes unless it is inside
  // a transaction.
  virtual void FinishChange(TKRVTableCursor& cursor);
  // After an update was stored: `oldRecord` is the record as it was. Nothing by default.
  virtual void RecordUpdated(const uint8_t* oldRecord, const uint8_t* newRecord);
  // After a delete was stored: frees the record's BLOB values.
  virtual void RecordDeleted(uint8_t* oldRecord);

  // Runs CreateTable's common part: the definitions (field, index, constraint), the record
  // manager, the index trees. The concrete table made its page manager first.
  void CreateStructures(TKRVTableCursor& cursor, const TKRVFieldDefs& fieldDefs, const TKRVIndexDefs& indexDefs,
                        const TKRVConstraintDefs& constraintDefs, int unknownConstraintCode);
  // DeleteTable of the base, then, unless Force left cursors attached, the table object is
  // freed through its database: the object is gone when this returns.
  void DeleteAndFreeSelf(int32_t sessionID, bool force);
  // The page manager of temporary indexes: the table's own by default.
  virtual TKRVPageManager& TemporaryIndexPageManager() { return *FPageManager; }

  void SetPageManager(TKRVPageManager* pageManager) noexcept { FPageManager = pageManager; }
  void SetRecordManager(std::unique_ptr<TKRVBaseRecordManager> recordManager);
  void SetTableName(std::string_view name) { FTableName = name; }
  void SetTemporaryFlag(uint8_t flag) noexcept { FTemporaryFlag = flag; }
  // A scratch record buffer of the table's size (zeroed).
  KRVBuffer NewRecordBuffer() const;

 private:
  // --- navigation ---
  // The index a cursor reads in (nullptr for physical order).
  TKRVBTreeRecordIndex* CursorIndex(TKRVTableCursor& cursor);
  // Whether a record passes the cursor's range (in `index`'s order) and filter.
  bool PassesRange(TKRVTableCursor& cursor, TKRVBTreeRecordIndex* index, const uint8_t* record);
  bool PassesCursor(TKRVTableCursor& cursor, TKRVBTreeRecordIndex* index, const uint8_t* record);
  // Whether, in index order, a record lies beyond the range's end in the direction.
  bool BeyondRange(TKRVTableCursor& cursor, TKRVBTreeRecordIndex& index, const uint8_t* record, bool forward);
  // One step of the underlying order (index or physical) into `request`.
  void StepOrder(TKRVTableCursor& cursor, TKRVBTreeRecordIndex* index, TKRVRecordRequest& request);
  int StepThroughBitmap(TKRVTableCursor& cursor, TKRVGetRecordMode mode);
  int GetRecordUnlocked(TKRVTableCursor& cursor, TKRVGetRecordMode mode);
  // Brings the cursor's filter bitmap up to date when it is active and stale.
  void RefreshBitmap(TKRVTableCursor& cursor);
  bool BitmapApplies(TKRVTableCursor& cursor) const;
  // The bitmap position of a record in the cursor's order.
  int64_t BitmapPosition(TKRVTableCursor& cursor, TKRVBTreeRecordIndex* index, const TKRVRecordID& id,
                         const uint8_t* record);
  TKRVRecordID RecordAtBitmapPosition(TKRVTableCursor& cursor, TKRVBTreeRecordIndex* index, int64_t position);
  // Keeps the cursor's bitmap in step with a change of one record (see record_bitmap.h).
  void UpdateBitmapBit(TKRVTableCursor& cursor, const TKRVRecordID& id, const uint8_t* record, bool present,
                       int32_t versionBefore);
  // Reads record `id` into the cursor's buffer and makes it current.
  bool MoveTo(TKRVTableCursor& cursor, const TKRVRecordID& id);
  int64_t CursorCountUnlocked(TKRVTableCursor& cursor);

  // --- search conditions ---
  bool LocateUnlocked(TKRVTableCursor& cursor, TKRVScanSearchConditionArray& conditions);
  // A key search with nothing else to test: one condition (equal, greater, greater or
  // equal) on the cursor's own index, read straight from the index.
  bool SeekOnCursorIndex(TKRVTableCursor& cursor, const TKRVScanSearchCondition& condition);
  // Leaves the index position of a found record in the cursor's position cache, so that
  // the next step from it needs no search.
  void RememberPosition(TKRVTableCursor& cursor, const TKRVScanState& state, const TKRVRecordID& id);
  // Whether a record satisfies one condition.
  bool Satisfies(const TKRVScanSearchCondition& condition, const uint8_t* record);

  TKRVDatabaseData& FDatabase;
  std::string FTableName;
  TKRVPageManager* FPageManager = nullptr;
  std::unique_ptr<TKRVBaseFieldManager> FFieldManager;
  std::unique_ptr<TKRVBaseConstraintManager> FConstraintManager;
  std::unique_ptr<TKRVBaseIndexManager> FIndexManager;
  std::unique_ptr<TKRVBaseRecordManager> FRecordManager;
  std::vector<TKRVTableCursor*> FCursors;
  uint8_t FTemporaryFlag = 0;
  // A record buffer for key searches (operations run one at a time under the lock).
  KRVBuffer searchRecord_;
};

}  // namespace korvel
