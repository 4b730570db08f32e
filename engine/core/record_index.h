// TKRVIndex: the base of the index objects of a table, and the state objects they hand
// out: the position cache of a cursor or scan, and the state of a range scan.
//
// Operations that change or read an index for a record take a TKRVIndexRow: the session,
// the record's current buffer, for updates its buffer before the change, and its id (the
// table data fills it from the cursor).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/core/bits_array.h"
#include "engine/core/index_def.h"
#include "engine/core/key_path.h"
#include "engine/core/record_request.h"

namespace korvel {

struct TKRVIndexRow {
  int32_t SessionID = 0;
  const uint8_t* RecordBuffer = nullptr;
  const uint8_t* OldRecordBuffer = nullptr;
  TKRVRecordID RecordID;
};

// The last position of a cursor or scan in an index; valid while the record manager's
// Version equals the one stored with it.
struct TKRVIndexPositionCache {
  TKRVKeyPath Path;
  int32_t IndexID = -1;
  TKRVRecordID RecordID;
  int32_t Version = -1;
};

// The state of one range scan, from its restart to its end. Reset makes it serve a new
// scan, so that a caller running many scans needs one state and no allocation per scan.
struct TKRVScanState {
  uint8_t Direction = 0;  // 1 ascending, 2 descending, once started
  bool Started = false;
  // The last entry in range, once it has been searched.
  std::optional<TKRVKeyPath> EndPath;
  TKRVKeyPath CurrentPath;
  // When the start condition is also the end bound, the end is searched only once the
  // scan steps beyond its first entry (a point lookup needs one descent).
  bool EndPending = false;
  TKRVScanSearchCondition PendingEnd;

  // Forgets the scan, so that the next ScanNext (with Restart) starts a new one.
  void Reset() {
    Direction = 0;
    Started = false;
    EndPath.reset();
    CurrentPath.Clear();
    EndPending = false;
    PendingEnd = TKRVScanSearchCondition();
  }
};

class TKRVIndex {
 public:
  virtual ~TKRVIndex() = default;

  // --- virtual operations ---
  // A new index: a copy of IndexDef, a new empty root page (its number goes into both
  // definitions) and, when FillFromRecords, the key of every record of the table.
  virtual void Create(int32_t sessionID, TKRVIndexDef& indexDef, bool fillFromRecords) = 0;
  virtual void Free(int32_t sessionID) = 0;
  virtual void Empty(int32_t sessionID) = 0;
  virtual void Open(const TKRVIndexDef& indexDef) = 0;
  virtual void Rebuild(int32_t sessionID) = 0;
  virtual void GetRecord(int32_t sessionID, TKRVRecordRequest& request, int32_t version,
                         TKRVIndexPositionCache* positionCache) = 0;
  virtual void GetNearestRecord(int32_t sessionID, TKRVRecordRequest& request, int32_t version,
                                TKRVIndexPositionCache* positionCache) = 0;
  virtual std::unique_ptr<TKRVKeyPath> CreatePath() = 0;
  virtual void FreePath(std::unique_ptr<TKRVKeyPath>& path) = 0;
  virtual bool FindRecordPath(int32_t sessionID, const TKRVRecordID& recordID, TKRVKeyPath& path,
                              const uint8_t* buffer) = 0;
  virtual int ComparePaths(const TKRVKeyPath* a, const TKRVKeyPath* b) = 0;
  virtual int64_t GetRecNo(int32_t sessionID, const TKRVRecordID& recordID, const uint8_t* buffer) = 0;
  virtual void GetRecordIDByRecNo(int32_t sessionID, TKRVRecordID& recordID, int64_t recNo) = 0;
  virtual void RemoveDuplicates(int32_t sessionID, TKRVBitsArray* bitmap, int32_t columnCount) = 0;
  virtual std::unique_ptr<TKRVScanState> CreateScanState() = 0;
  virtual void FreeScanState(std::unique_ptr<TKRVScanState>& state) = 0;
  virtual bool ScanNext(int32_t sessionID, bool restart, TKRVScanState* state, TKRVRecordID& recordID,
                        const uint8_t* buffer, const TKRVScanSearchCondition* endCondition,
                        const TKRVScanSearchCondition* startCondition, bool ascending) = 0;
  virtual int CompareRecordKeys(const uint8_t* a, const uint8_t* b, int32_t columnCount) = 0;
  virtual int ConditionDirection(const TKRVScanSearchCondition& condition) = 0;
  virtual int64_t EstimateRangeCount(int32_t sessionID, const TKRVScanSearchCondition* a,
                                     const TKRVScanSearchCondition* b, int64_t total) = 0;
  virtual bool IsKeyUnique(int32_t sessionID, const uint8_t* buffer) = 0;
  virtual bool CheckUniqueOnUpdate(int32_t sessionID, const uint8_t* oldBuffer, const uint8_t* newBuffer) = 0;
  virtual void InsertKey(const TKRVIndexRow& row) = 0;
  virtual void DeleteKey(const TKRVIndexRow& row) = 0;
  virtual void UpdateKey(const TKRVIndexRow& row, bool deletePhase) = 0;
  virtual int32_t GetMaxEntriesPerPage() = 0;
  virtual void GetRecordIDAtPath(int32_t sessionID, const TKRVKeyPath& path, TKRVRecordID& recordID) = 0;

  const TKRVIndexDef& IndexDef() const { return indexDef_; }

 protected:
  TKRVIndexDef indexDef_;
};

}  // namespace korvel
