// TKRVTableCursor: the engine cursor as the table layer sees it. Every table operation
// that reads or changes records takes one: the table reads the cursor's session, current
// index, record buffer and position, and, where they apply, the buffer of the row before
// an edit, the cursor's range on its index, its filter and the bitmap of the records that
// pass them, its index position cache and the key of a key search; it leaves the new
// position (RecordID, BOF, EOF) and the record read in the cursor.
//
// The local cursor derives from this class and supplies the filter (an expression of the
// SQL layer, or the dataset's callback) and the transaction state of its session; the
// defaults are no filter and no transaction.
#pragma once

#include <cstdint>

#include "engine/core/cursor.h"
#include "engine/core/record_bitmap.h"
#include "engine/core/record_index.h"
#include "engine/core/search_condition.h"

namespace korvel {

// The part of its index order a cursor is limited to: records whose key compares with the
// start key greater (StartExclusive) or greater or equal, and with the end key less
// (EndExclusive) or less or equal, on the leading StartKeyFieldCount / EndKeyFieldCount
// columns. The keys are in-memory records of the table holding the key values, owned by
// the cursor; a missing key leaves that end open. A range needs a current index.
struct TKRVCursorRange {
  const uint8_t* StartKey = nullptr;
  int32_t StartKeyFieldCount = 0;
  bool StartExclusive = false;
  const uint8_t* EndKey = nullptr;
  int32_t EndKeyFieldCount = 0;
  bool EndExclusive = false;

  bool Active() const noexcept { return StartKey != nullptr || EndKey != nullptr; }
};

class TKRVTableCursor : public TKRVCursor {
 public:
  TKRVTableCursor();
  ~TKRVTableCursor() override;

  // The session id under which the table changes pages for this cursor: its session's id,
  // or the system session's (-2) for a cursor without a session.
  int32_t SessionID() const noexcept;
  // Whether the cursor's page changes wait for a commit (a transaction or a change batch
  // of its session).
  virtual bool InTransaction() const { return false; }
  // Whether the cursor has a filter, and whether an in-memory record passes it.
  virtual bool HasFilter() const { return false; }
  virtual bool RecordPassesFilter(const uint8_t* record);

  // The row as it was when editing began (the cursor's own buffer), or nullptr.
  const uint8_t* OldRecordBuffer() const noexcept { return oldRecordBuffer_; }
  void SetOldRecordBuffer(const uint8_t* buffer) noexcept { oldRecordBuffer_ = buffer; }
  TKRVCursorRange& Range() noexcept { return range_; }
  const TKRVCursorRange& Range() const noexcept { return range_; }
  TKRVRecordBitmap& FilterBitmap() noexcept { return filterBitmap_; }
  TKRVIndexPositionCache& PositionCache() noexcept { return positionCache_; }
  // The key of a key search on the current index: operator (equal, or greater or equal for
  // the nearest key), key record, number of key fields and prefix flag.
  TKRVScanSearchCondition& KeySearch() noexcept { return keySearch_; }

  bool ReadOnly() const noexcept { return readOnly_; }
  void SetReadOnly(bool v) noexcept { readOnly_ = v; }
  // For temporary tables the cursor creates: keep records, pages and BLOBs in memory.
  bool KeepInMemory() const noexcept { return keepInMemory_; }
  void SetKeepInMemory(bool v) noexcept { keepInMemory_ = v; }
  // Whether the cursor asks for its table to itself: while it has the table open no other
  // cursor of the process may open it, and it cannot open a table another cursor has open.
  bool Exclusive() const noexcept { return exclusive_; }
  void SetExclusive(bool v) noexcept { exclusive_ = v; }

 private:
  const uint8_t* oldRecordBuffer_ = nullptr;
  TKRVCursorRange range_;
  TKRVRecordBitmap filterBitmap_;
  TKRVIndexPositionCache positionCache_;
  TKRVScanSearchCondition keySearch_;
  bool readOnly_ = false;
  bool keepInMemory_ = false;
  bool exclusive_ = false;
};

}  // namespace korvel
