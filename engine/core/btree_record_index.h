// TKRVBTreeRecordIndex: the index object of one index definition of a table: a B+-tree
// whose leaf entries are (key of a record, the record's id), over the pages of the table's
// page manager (or of the temporary-index manager). It moves through records in index
// order, turns positions into record numbers and back, finds records by key, scans ranges,
// estimates range sizes, tests uniqueness and removes duplicates.
//
// Records are read through the table data (never calling back into an index); a new index
// is filled from the table's records in physical order. Record numbers and the bits of a
// record bitmap in index order are ranks: a record's 0-based position in index order (its
// record number minus one).
//
// No lock is taken; one operation at a time per index object.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/btree.h"
#include "engine/core/record_index.h"
#include "engine/core/record_key_ref.h"

namespace korvel {

class TKRVTableData;

class TKRVBTreeRecordIndex : public TKRVIndex {
 public:
  TKRVBTreeRecordIndex(TKRVPageManager& pageManager, TKRVTableData& tableData);

  // Operations that need the root raise "Invalid page number"
  // with their code when RootPageNo is -1: Free 20119, Empty 20120, GetRecord 20123,
  // FindRecordPath 20124, EstimateRangeCount 20125, IsKeyUnique 20126, InsertKey and
  // DeleteKey and UpdateKey 20127, GetNearestRecord 20293; the others 20123.
  void Create(int32_t sessionID, TKRVIndexDef& indexDef, bool fillFromRecords) override;
  void Free(int32_t sessionID) override;
  void Empty(int32_t sessionID) override;
  void Open(const TKRVIndexDef& indexDef) override;
  void Rebuild(int32_t sessionID) override;
  // Mode current raises 20053. From AtBOF, mode next gives the first record and mode prior
  // answers 1; from AtEOF, mode prior gives the last and mode next answers 2; from a record,
  // one step in the mode's direction (3 when the record is not in the index).
  void GetRecord(int32_t sessionID, TKRVRecordRequest& request, int32_t version,
                 TKRVIndexPositionCache* positionCache) override;
  // From the key of the request's buffer (a record no longer in the index): the first
  // greater entry (mode next) or the last smaller one (mode prior).
  void GetNearestRecord(int32_t sessionID, TKRVRecordRequest& request, int32_t version,
                        TKRVIndexPositionCache* positionCache) override;
  std::unique_ptr<TKRVKeyPath> CreatePath() override { return std::make_unique<TKRVKeyPath>(); }
  void FreePath(std::unique_ptr<TKRVKeyPath>& path) override { path.reset(); }
  bool FindRecordPath(int32_t sessionID, const TKRVRecordID& recordID, TKRVKeyPath& path,
                      const uint8_t* buffer) override;
  // 10384 / 10385 when a path is missing.
  int ComparePaths(const TKRVKeyPath* a, const TKRVKeyPath* b) override;
  // 1-based; -1 when the record is not in the index.
  int64_t GetRecNo(int32_t sessionID, const TKRVRecordID& recordID, const uint8_t* buffer) override;
  // 20074 on an empty index, 20075 for a number outside 1 .. entry count.
  void GetRecordIDByRecNo(int32_t sessionID, TKRVRecordID& recordID, int64_t recNo) override;
  // Bits are ranks in index order; of every run of set bits with equal keys (on the first
  // ColumnCount columns) the first stays. 20076 without a bitmap.
  void RemoveDuplicates(int32_t sessionID, TKRVBitsArray* bitmap, int32_t columnCount) override;
  std::unique_ptr<TKRVScanState> CreateScanState() override { return std::make_unique<TKRVScanState>(); }
  void FreeScanState(std::unique_ptr<TKRVScanState>& state) override { state.reset(); }
  // One step of a range scan. 20077 without a state, 20078 for Restart on a started scan.
  // A range whose end bound matches nothing is empty.
  bool ScanNext(int32_t sessionID, bool restart, TKRVScanState* state, TKRVRecordID& recordID, const uint8_t* buffer,
                const TKRVScanSearchCondition* endCondition, const TKRVScanSearchCondition* startCondition,
                bool ascending) override;
  int CompareRecordKeys(const uint8_t* a, const uint8_t* b, int32_t columnCount) override;
  int ConditionDirection(const TKRVScanSearchCondition& condition) override;
  // The share of the key order between the first entry of the lower condition and the last
  // of the upper one (either may be missing: the tree's end), times `total`, rounded half
  // to even and kept within 0..total; 0 when a condition finds no entry.
  int64_t EstimateRangeCount(int32_t sessionID, const TKRVScanSearchCondition* a, const TKRVScanSearchCondition* b,
                             int64_t total) override;
  // True for an index that is neither unique nor primary; otherwise whether no entry has
  // the full key of `buffer`.
  bool IsKeyUnique(int32_t sessionID, const uint8_t* buffer) override;
  bool CheckUniqueOnUpdate(int32_t sessionID, const uint8_t* oldBuffer, const uint8_t* newBuffer) override;
  void InsertKey(const TKRVIndexRow& row) override;
  // 20027 when the entry is missing.
  void DeleteKey(const TKRVIndexRow& row) override;
  // 20250 when the old entry is missing in the delete phase.
  void UpdateKey(const TKRVIndexRow& row, bool deletePhase) override;
  int32_t GetMaxEntriesPerPage() override { return tree_.MaxEntriesPerPage(); }
  // 20068 for a path that does not lead to an entry.
  void GetRecordIDAtPath(int32_t sessionID, const TKRVKeyPath& path, TKRVRecordID& recordID) override;

  // The order of two in-memory records on the first `keyFieldCount` columns, full values
  // compared; with `partial`, a non-NULL string value of `key` counts as a prefix.
  int CompareRecordToKey(const uint8_t* record, const uint8_t* key, int32_t keyFieldCount, bool partial);
  // Whether an entry other than record `except` (when given) has the full key of `buffer`
  // on every column (values cut short in stored keys are compared from the records).
  bool HasKey(int32_t sessionID, const uint8_t* buffer, const TKRVRecordID* except);

  // The whole-tree integrity check (20028..20034, 20194).
  void CheckIntegrity(int32_t sessionID) { tree_.CheckIntegrity(sessionID); }
  int32_t RootPageNo() const { return tree_.RootPageNo(); }
  TKRVRecordKeyRef& KeyRef() { return keyRef_; }
  TKRVBTree& Tree() { return tree_; }

 private:
  void RequireRoot(int code) const;
  // Positions `path` by a condition (keys only); false when no entry satisfies it. The
  // entry's record id goes to `ref` (TKRVRecordID::kSize bytes) unless that is nullptr.
  bool FindByCondition(int32_t sessionID, bool ascending, TKRVKeyPath& path, const TKRVScanSearchCondition& condition,
                       uint8_t* ref = nullptr);
  // Reads the record at the path into the request and fills the position cache.
  // A step that found nothing: the end in the step's direction has been passed.
  static void PassEnd(TKRVRecordRequest& request, bool forward);
  void Answer(int32_t sessionID, TKRVRecordRequest& request, const TKRVKeyPath& path, int32_t version,
              TKRVIndexPositionCache* positionCache);

  // Inserts or deletes the entry (key of `record`, the row's id): the one step that
  // InsertKey, DeleteKey and UpdateKey share. A missing entry raises `missingCode`.
  void ChangeEntry(int32_t sessionID, const uint8_t* record, const TKRVRecordID& recordID, bool insert, int missingCode);

  TKRVPageManager& pageManager_;
  TKRVTableData& tableData_;
  TKRVRecordKeyRef keyRef_;
  TKRVBTree tree_;
  // Makes the key of a record buffer in searchKey_ and answers it. Callers are inside a
  // ConditionScope, since MakeKey notes the record as the key's source.
  const uint8_t* MakeSearchKey(const uint8_t* record);

  // The key of the operation in progress (one operation at a time). Searching, inserting
  // and deleting never start another key operation of this index while the key is in use:
  // the tree and the key reference read records through the record source, which does not
  // call back into its indexes.
  std::vector<uint8_t> searchKey_;
  // The full keys of the records a comparison of records is working on.
  std::vector<uint8_t> leftFull_;
  std::vector<uint8_t> rightFull_;
};

}  // namespace korvel
