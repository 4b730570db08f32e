// TKRVRecordBitmap: a cursor's filter result, one bit per position of the cursor's order:
// in physical order a position is the record's number in the table's numbering
// (RecordIDToNumber: the slot of a memory record, the sequence number of a temporary one),
// in index order it is the record's rank (its 0-based place in the index). A set bit
// means the record passes the cursor's range and filter.
//
// The bitmap is current while Version equals the record manager's Version; any change of
// the table makes it stale, and the table rebuilds a stale bitmap before it uses it. A
// table operation that keeps the bitmap in step (an insert, update or delete in physical
// order through the bitmap's own cursor) sets the bit and moves Version along; in index
// order the ranks of other records shift, so there the bitmap is marked stale instead.
//
// The array grows when a bit beyond it is set, so that positions above the record count
// (slots freed below MaxSlot) never fall outside it. While Disabled, setting or clearing a
// bit empties the whole bitmap (and makes it stale) instead.
#pragma once

#include <cstdint>

#include "engine/core/bits_array.h"

namespace korvel {

class TKRVTableData;

class TKRVRecordBitmap {
 public:
  explicit TKRVRecordBitmap(TKRVTableData* tableData = nullptr) noexcept : FTableData(tableData) {}
  TKRVRecordBitmap(const TKRVRecordBitmap&) = delete;
  TKRVRecordBitmap& operator=(const TKRVRecordBitmap&) = delete;

  TKRVTableData* TableData() const noexcept { return FTableData; }
  void SetTableData(TKRVTableData* tableData) noexcept { FTableData = tableData; }
  bool Active() const noexcept { return FActive; }
  void SetActive(bool active) noexcept { FActive = active; }
  bool Disabled() const noexcept { return FDisabled; }
  void SetDisabled(bool disabled) noexcept { FDisabled = disabled; }
  int32_t Version() const noexcept { return FVersion; }
  void SetVersion(int32_t version) noexcept { FVersion = version; }
  // The index whose ranks the positions are, -1 for physical order.
  int32_t OrderIndexID() const noexcept { return orderIndexID_; }

  // Current for `orderIndexID` at record manager version `version`.
  bool IsCurrent(int32_t orderIndexID, int32_t version) const noexcept {
    return FVersion == version && orderIndexID_ == orderIndexID && FVersion != -1;
  }
  void MarkStale() noexcept { FVersion = -1; }

  // Empties the bitmap for a rebuild in `orderIndexID`'s order with `positions` positions.
  void Reset(int32_t orderIndexID, int64_t positions);
  // Sets or clears one position (see above). 10395 for a position below 0 or beyond the
  // 32-bit range.
  void SetPosition(int64_t position, bool value);
  bool Test(int64_t position) const noexcept;

  int64_t Count() const noexcept { return FBits.SetCount(); }
  // Set positions before `position`.
  int64_t CountBefore(int64_t position) const;
  // The first set position at or after `from`, the last at or before it, the n-th (1-based); -1 when none.
  int64_t NextSet(int64_t from) const;
  int64_t PriorSet(int64_t from) const;
  int64_t NthSet(int64_t n) const;
  const TKRVBitsArray& Bits() const noexcept { return FBits; }

 private:
  TKRVTableData* FTableData;
  TKRVBitsArray FBits;
  bool FActive = false;
  bool FDisabled = false;
  int32_t FVersion = -1;
  int32_t orderIndexID_ = -1;
};

}  // namespace korvel
