// TKRVMemoryRecordManager: the records of an in-memory table, in fixed-size slots of one
// block from the engine memory manager. Slot i holds the record whose id is (i, 0); a bit
// per slot (set = free, least significant bit first) marks the free slots. MinSlot and
// MaxSlot are the lowest and highest live slots (0 and 0 while empty).
//
// A new record goes to slot MaxSlot + 1 (0 in an empty table), except that a freed slot
// below MaxSlot is taken again when the owner says that no cursor can see it (so that a
// table that keeps deleting and inserting does not grow without bound). When the block is
// full it grows by at least Growth slots and otherwise doubles, so that filling a table
// costs linear time.
//
// Record numbers count live slots in slot order: while no record was ever deleted the
// number of slot i is i + 1; afterwards the free bits are counted, 64 slots at a time.
//
// 10011 "Invalid record size = 0" for a record size of 0; 10019 "Error retreiving record"
// when a found record cannot be copied out.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/common/memory_manager.h"
#include "engine/core/record_manager.h"

namespace korvel {

class TKRVMemoryRecordManager : public TKRVBaseRecordManager {
 public:
  static constexpr int32_t kDefaultGrowth = 1000;

  TKRVMemoryRecordManager(int32_t recordSize, int32_t growth = kDefaultGrowth);

  void Clear(int32_t sessionID) override;
  // False (nothing changed) when the block cannot grow.
  bool InsertRecord(int32_t sessionID, const uint8_t* buffer, TKRVRecordID& recordID) override;
  // False for a slot that is not live.
  bool UpdateRecord(int32_t sessionID, const uint8_t* buffer, const TKRVRecordID& recordID) override;
  // False in an empty table and for a slot that is not live. A deleted MaxSlot moves the
  // id to the new MaxSlot.
  bool DeleteRecord(int32_t sessionID, TKRVRecordID& recordID) override;
  void GetRecord(int32_t sessionID, TKRVRecordRequest& request) override;
  int CompareRecordIDs(const TKRVRecordID& a, const TKRVRecordID& b) override;
  // The record's number, kept within 1 .. RecordCount; -1 when empty or the slot lies
  // outside MinSlot .. MaxSlot.
  int64_t GetApproximateRecNo(int32_t sessionID, const TKRVRecordID& recordID) override;
  void UndoInsert(int32_t sessionID, const TKRVRecordID& recordID) override;
  // Puts a deleted record back into its own slot (a transaction's rollback). False (nothing
  // changed) when the slot is live or the block cannot hold it.
  bool RestoreRecord(const uint8_t* buffer, const TKRVRecordID& recordID);

  // Whether slot `slot` holds a record.
  bool IsLive(int32_t slot) const noexcept;
  // The record in a live slot (nullptr otherwise); valid until the next change.
  const uint8_t* RecordAt(int32_t slot) const noexcept;
  // The slot of record number `number` (1-based), or -1.
  int32_t SlotOfNumber(int64_t number) const noexcept;
  // The record number of a live slot, or -1.
  int64_t NumberOfSlot(int32_t slot) const noexcept;
  // Calls `visit` with every live slot in slot order.
  void ForEachLiveSlot(const std::function<void(int32_t slot, const uint8_t* record)>& visit) const;

  // Answers whether a freed slot may take a new record; without it freed slots below
  // MaxSlot are never taken again.
  void SetSlotReusable(std::function<bool(int32_t slot)> reusable) { slotReusable_ = std::move(reusable); }

  int32_t RecordSize() const noexcept { return FRecordSize; }
  int32_t Capacity() const noexcept { return FCapacity; }
  int32_t Growth() const noexcept { return FGrowth; }
  int32_t MinSlot() const noexcept { return FMinSlot; }
  int32_t MaxSlot() const noexcept { return FMaxSlot; }
  bool NoDeletions() const noexcept { return FNoDeletions; }

 private:
  bool EnsureCapacity(int32_t slot) noexcept;
  void SetFree(int32_t slot, bool free) noexcept;
  // The next live slot after `slot` (at most MaxSlot) or before it (at least MinSlot), -1 when none.
  int32_t NextLive(int32_t slot) const noexcept;
  int32_t PriorLive(int32_t slot) const noexcept;
  // The lowest freed slot below MaxSlot that may be taken again, or -1.
  int32_t ReusableSlot() noexcept;
  // Live slots among 0 .. count - 1.
  int64_t LiveBefore(int32_t count) const noexcept;

  KRVBuffer FSlots;
  KRVBuffer FDeletedBits;
  int32_t FRecordSize;
  int32_t FCapacity = 0;
  int32_t FGrowth;
  int32_t FMinSlot = 0;
  int32_t FMaxSlot = 0;
  bool FNoDeletions = true;
  // No slot below this one is free.
  int32_t firstFreeHint_ = 0;
  std::function<bool(int32_t)> slotReusable_;

  // What the last insert changed, for UndoInsert.
  struct TInsertUndo {
    int32_t Slot = -1;
    int32_t MinSlot = 0;
    int32_t MaxSlot = 0;
    int32_t FirstFreeHint = 0;
    int32_t Version = 0;
    bool NoDeletions = true;
  } lastInsert_;
};

}  // namespace korvel
