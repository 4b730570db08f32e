// TKRVBaseRecordManager: the storage of a table's records, supplied by each kind of table
// (memory, temporary, disk). Records are in-memory record buffers of RecordBufferSize
// bytes; a record is addressed by its TKRVRecordID, whose parts the manager defines.
//
// Version counts the changes: every successful insert, update and delete, and emptying,
// increases it, so that position caches, filter bitmaps and temporary indexes notice that
// the table changed since they were taken.
//
// Inserts, updates and deletes answer false instead of raising when they cannot store the
// change, and then change nothing. UndoInsert takes back the last successful insert
// exactly (counts, Version, the place of the record), for a table operation that failed
// after the record was stored.
#pragma once

#include <cstdint>

#include "engine/core/record_id.h"
#include "engine/core/record_request.h"

namespace korvel {

class TKRVBaseRecordManager {
 public:
  explicit TKRVBaseRecordManager(int32_t recordBufferSize) noexcept : FRecordBufferSize(recordBufferSize) {}
  TKRVBaseRecordManager(const TKRVBaseRecordManager&) = delete;
  TKRVBaseRecordManager& operator=(const TKRVBaseRecordManager&) = delete;
  virtual ~TKRVBaseRecordManager() = default;

  // --- virtual operations, in slot order ---
  // Removes every record.
  virtual void Clear(int32_t sessionID) = 0;
  // Stores a copy of `buffer` as a new record and answers its id.
  virtual bool InsertRecord(int32_t sessionID, const uint8_t* buffer, TKRVRecordID& recordID) = 0;
  // Writes `buffer` over the record; false when there is no such record.
  virtual bool UpdateRecord(int32_t sessionID, const uint8_t* buffer, const TKRVRecordID& recordID) = 0;
  // Removes the record; false when there is no such record.
  virtual bool DeleteRecord(int32_t sessionID, TKRVRecordID& recordID) = 0;
  // Answers a record request (record_request.h) in physical order.
  virtual void GetRecord(int32_t sessionID, TKRVRecordRequest& request) = 0;
  // -1, 0, +1 in physical order.
  virtual int CompareRecordIDs(const TKRVRecordID& a, const TKRVRecordID& b) = 0;
  // An estimate of the 1-based position of the record in physical order; -1 when there is
  // none.
  virtual int64_t GetApproximateRecNo(int32_t sessionID, const TKRVRecordID& recordID) = 0;

  // Takes back the insert that answered `recordID`, which must be the last change.
  virtual void UndoInsert(int32_t sessionID, const TKRVRecordID& recordID) = 0;

  int64_t RecordCount() const noexcept { return FRecordCount; }
  int32_t Version() const noexcept { return FVersion; }
  int32_t RecordBufferSize() const noexcept { return FRecordBufferSize; }

 protected:
  void Changed() noexcept { FVersion = static_cast<int32_t>(static_cast<uint32_t>(FVersion) + 1u); }

  int64_t FRecordCount = 0;
  int32_t FVersion = 0;
  int32_t FRecordBufferSize = 0;
};

}  // namespace korvel
