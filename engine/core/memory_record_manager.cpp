#include "engine/core/memory_record_manager.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "engine/common/exception.h"

namespace korvel {

namespace {

constexpr int32_t kMaxSlots = std::numeric_limits<int32_t>::max();

// Bytes of the free bits of `capacity` slots, rounded up to whole 64-bit words so that
// they can be read a word at a time.
size_t FreeBitsBytes(int64_t capacity) { return static_cast<size_t>((capacity + 63) / 64 * 8); }

uint64_t LoadWord(const uint8_t* bits, int32_t word) noexcept {
  uint64_t w = 0;
  std::memcpy(&w, bits + static_cast<size_t>(word) * 8, 8);
  return w;
}

// The lowest bit at or after `from` and at most `last` whose value is `set`, or -1.
int32_t FindBit(const uint8_t* bits, int32_t from, int32_t last, bool set) noexcept {
  if (from > last) return -1;
  for (int32_t word = from / 64; word <= last / 64; ++word) {
    uint64_t w = LoadWord(bits, word);
    if (!set) w = ~w;
    if (word == from / 64) w &= ~uint64_t{0} << (from % 64);
    if (w == 0) continue;
    const int32_t bit = word * 64 + std::countr_zero(w);
    return bit <= last ? bit : -1;
  }
  return -1;
}

// The highest bit at or before `from` and at least `first` whose value is `set`, or -1.
int32_t FindBitBack(const uint8_t* bits, int32_t from, int32_t first, bool set) noexcept {
  if (from < first) return -1;
  for (int32_t word = from / 64; word >= first / 64; --word) {
    uint64_t w = LoadWord(bits, word);
    if (!set) w = ~w;
    if (word == from / 64 && from % 64 != 63) w &= (uint64_t{1} << (from % 64 + 1)) - 1;
    if (w == 0) continue;
    const int32_t bit = word * 64 + 63 - std::countl_zero(w);
    return bit >= first ? bit : -1;
  }
  return -1;
}

}  // namespace

TKRVMemoryRecordManager::TKRVMemoryRecordManager(int32_t recordSize, int32_t growth)
    : TKRVBaseRecordManager(recordSize), FRecordSize(recordSize), FGrowth(growth > 0 ? growth : kDefaultGrowth) {
  if (recordSize <= 0) throw KRVError(10011);
}

bool TKRVMemoryRecordManager::IsLive(int32_t slot) const noexcept {
  if (FRecordCount == 0 || slot < FMinSlot || slot > FMaxSlot) return false;
  return ((FDeletedBits.data()[slot >> 3] >> (slot & 7)) & 1) == 0;
}

const uint8_t* TKRVMemoryRecordManager::RecordAt(int32_t slot) const noexcept {
  return IsLive(slot) ? FSlots.data() + static_cast<size_t>(slot) * static_cast<size_t>(FRecordSize) : nullptr;
}

void TKRVMemoryRecordManager::SetFree(int32_t slot, bool free) noexcept {
  uint8_t& byte = FDeletedBits.data()[slot >> 3];
  const auto bit = static_cast<uint8_t>(1u << (slot & 7));
  byte = free ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
}

bool TKRVMemoryRecordManager::EnsureCapacity(int32_t slot) noexcept {
  if (slot < FCapacity) return true;
  const int64_t step = std::max<int64_t>(FGrowth, FCapacity);
  const int64_t capacity = std::min<int64_t>(static_cast<int64_t>(FCapacity) + step, kMaxSlots);
  if (slot >= capacity) return false;
  try {
    // Both blocks keep their content when a resize is refused, so a failure changes nothing
    // that counts: the capacity grows only once both have grown.
    FSlots.Resize(static_cast<size_t>(capacity) * static_cast<size_t>(FRecordSize));
    FDeletedBits.Resize(FreeBitsBytes(capacity));
  } catch (...) {
    return false;
  }
  FCapacity = static_cast<int32_t>(capacity);
  return true;
}

int32_t TKRVMemoryRecordManager::ReusableSlot() noexcept {
  if (!slotReusable_ || FRecordCount == 0 || FRecordCount > FMaxSlot) return -1;
  // Free slots below MaxSlot exist; try them from the lowest on, skipping those a cursor
  // can still see.
  int32_t slot = FindBit(FDeletedBits.data(), firstFreeHint_, FMaxSlot - 1, true);
  // Nothing below the first free slot is free.
  if (slot >= 0) firstFreeHint_ = slot;
  for (; slot >= 0; slot = FindBit(FDeletedBits.data(), slot + 1, FMaxSlot - 1, true))
    if (slotReusable_(slot)) return slot;
  return -1;
}

bool TKRVMemoryRecordManager::InsertRecord(int32_t, const uint8_t* buffer, TKRVRecordID& recordID) {
  if (buffer == nullptr) return false;
  const int32_t hintBefore = firstFreeHint_;
  int32_t slot = ReusableSlot();
  if (slot < 0) {
    if (FRecordCount > 0 && FMaxSlot == kMaxSlots - 1) return false;
    slot = FRecordCount == 0 ? 0 : FMaxSlot + 1;
  }
  if (!EnsureCapacity(slot)) return false;
  lastInsert_ = TInsertUndo{slot, FMinSlot, FMaxSlot, hintBefore, FVersion, FNoDeletions};
  std::memcpy(FSlots.data() + static_cast<size_t>(slot) * static_cast<size_t>(FRecordSize), buffer,
              static_cast<size_t>(FRecordSize));
  SetFree(slot, false);
  if (FRecordCount == 0) {
    FMinSlot = FMaxSlot = slot;
  } else {
    FMinSlot = std::min(FMinSlot, slot);
    FMaxSlot = std::max(FMaxSlot, slot);
  }
  if (slot == firstFreeHint_) firstFreeHint_ = slot + 1;
  ++FRecordCount;
  Changed();
  recordID = TKRVRecordID{slot, 0};
  return true;
}

void TKRVMemoryRecordManager::UndoInsert(int32_t, const TKRVRecordID& recordID) {
  if (recordID.Number != lastInsert_.Slot || !IsLive(recordID.Number)) return;
  SetFree(recordID.Number, true);
  --FRecordCount;
  FMinSlot = lastInsert_.MinSlot;
  FMaxSlot = lastInsert_.MaxSlot;
  firstFreeHint_ = lastInsert_.FirstFreeHint;
  FNoDeletions = lastInsert_.NoDeletions;
  FVersion = lastInsert_.Version;
  lastInsert_.Slot = -1;
}

bool TKRVMemoryRecordManager::RestoreRecord(const uint8_t* buffer, const TKRVRecordID& recordID) {
  const int32_t slot = recordID.Number;
  if (buffer == nullptr || slot < 0 || IsLive(slot) || !EnsureCapacity(slot)) return false;
  std::memcpy(FSlots.data() + static_cast<size_t>(slot) * static_cast<size_t>(FRecordSize), buffer,
              static_cast<size_t>(FRecordSize));
  // Slots beyond MaxSlot may carry any bit (a cleared table has none set): those the live
  // range now takes in besides this one, and every slot below it, are marked free.
  if (FRecordCount == 0) {
    for (int32_t gap = 0; gap < slot; ++gap) SetFree(gap, true);
    firstFreeHint_ = 0;
    FMinSlot = FMaxSlot = slot;
  } else {
    for (int32_t gap = FMaxSlot + 1; gap < slot; ++gap) SetFree(gap, true);
    for (int32_t gap = slot + 1; gap < FMinSlot; ++gap) SetFree(gap, true);
    if (slot > FMaxSlot + 1) firstFreeHint_ = std::min(firstFreeHint_, FMaxSlot + 1);
    if (slot + 1 < FMinSlot) firstFreeHint_ = std::min(firstFreeHint_, slot + 1);
    FMinSlot = std::min(FMinSlot, slot);
    FMaxSlot = std::max(FMaxSlot, slot);
  }
  SetFree(slot, false);
  if (slot == firstFreeHint_) firstFreeHint_ = slot + 1;
  FNoDeletions = false;
  ++FRecordCount;
  lastInsert_.Slot = -1;
  Changed();
  return true;
}

bool TKRVMemoryRecordManager::UpdateRecord(int32_t, const uint8_t* buffer, const TKRVRecordID& recordID) {
  // A freed slot inside MinSlot .. MaxSlot holds no record: writing it would report a
  // record that does not exist as updated.
  if (buffer == nullptr || !IsLive(recordID.Number)) return false;
  std::memcpy(FSlots.data() + static_cast<size_t>(recordID.Number) * static_cast<size_t>(FRecordSize), buffer,
              static_cast<size_t>(FRecordSize));
  lastInsert_.Slot = -1;
  Changed();
  return true;
}

bool TKRVMemoryRecordManager::DeleteRecord(int32_t, TKRVRecordID& recordID) {
  const int32_t slot = recordID.Number;
  if (!IsLive(slot)) return false;
  SetFree(slot, true);
  --FRecordCount;
  if (FRecordCount == 0) {
    FMinSlot = FMaxSlot = 0;
    firstFreeHint_ = 0;
  } else {
    if (slot == FMinSlot) FMinSlot = FindBit(FDeletedBits.data(), slot + 1, FMaxSlot, false);
    if (slot == FMaxSlot) {
      FMaxSlot = FindBitBack(FDeletedBits.data(), slot - 1, FMinSlot, false);
      recordID = TKRVRecordID{FMaxSlot, 0};
    }
    firstFreeHint_ = std::min(firstFreeHint_, slot);
  }
  FNoDeletions = false;
  lastInsert_.Slot = -1;
  Changed();
  return true;
}

void TKRVMemoryRecordManager::Clear(int32_t) {
  FSlots.Reset();
  FDeletedBits.Reset();
  FCapacity = 0;
  FRecordCount = 0;
  FMinSlot = FMaxSlot = 0;
  FNoDeletions = true;
  firstFreeHint_ = 0;
  lastInsert_.Slot = -1;
  Changed();
}

int32_t TKRVMemoryRecordManager::NextLive(int32_t slot) const noexcept {
  const int32_t from = slot < FMinSlot ? FMinSlot : slot + 1;
  return FindBit(FDeletedBits.data(), from, FMaxSlot, false);
}

int32_t TKRVMemoryRecordManager::PriorLive(int32_t slot) const noexcept {
  const int32_t from = slot > FMaxSlot ? FMaxSlot : slot - 1;
  return FindBitBack(FDeletedBits.data(), from, FMinSlot, false);
}

void TKRVMemoryRecordManager::GetRecord(int32_t, TKRVRecordRequest& request) {
  if (FRecordCount == 0) {
    request.Result = grrEOF;
    return;
  }
  int32_t slot = -1;
  if (request.AtBOF) {
    if (request.Mode == grmNext) {
      slot = FMinSlot;
    } else {
      request.Result = request.Mode == grmPrior ? grrBOF : grrError;
      return;
    }
  } else if (request.AtEOF) {
    if (request.Mode == grmPrior) {
      slot = FMaxSlot;
    } else {
      request.Result = request.Mode == grmNext ? grrEOF : grrError;
      return;
    }
  } else {
    const int32_t from = request.RecordID.Number;
    switch (request.Mode) {
      case grmCurrent:
        slot = IsLive(from) ? from : -1;
        if (slot < 0) {
          request.Result = grrError;
          return;
        }
        break;
      case grmNext:
        slot = NextLive(from);
        if (slot < 0) {
          request.Result = grrEOF;
          request.AtEOF = true;
          return;
        }
        break;
      default:
        slot = PriorLive(from);
        if (slot < 0) {
          request.Result = grrBOF;
          request.AtBOF = true;
          return;
        }
        break;
    }
  }
  if (request.Buffer == nullptr) throw KRVError(10019);
  std::memcpy(request.Buffer, FSlots.data() + static_cast<size_t>(slot) * static_cast<size_t>(FRecordSize),
              static_cast<size_t>(FRecordSize));
  request.AtBOF = false;
  request.AtEOF = false;
  request.RecordID = TKRVRecordID{slot, 0};
  request.Result = grrOK;
}

int TKRVMemoryRecordManager::CompareRecordIDs(const TKRVRecordID& a, const TKRVRecordID& b) {
  return a.Number < b.Number ? -1 : (a.Number > b.Number ? 1 : 0);
}

int64_t TKRVMemoryRecordManager::LiveBefore(int32_t count) const noexcept {
  if (FNoDeletions) return count;
  int64_t live = 0;
  const int32_t words = count / 64;
  for (int32_t word = 0; word < words; ++word) live += 64 - std::popcount(LoadWord(FDeletedBits.data(), word));
  const int32_t rest = count % 64;
  if (rest > 0) {
    const uint64_t mask = (uint64_t{1} << rest) - 1;
    live += rest - std::popcount(LoadWord(FDeletedBits.data(), words) & mask);
  }
  return live;
}

int64_t TKRVMemoryRecordManager::NumberOfSlot(int32_t slot) const noexcept {
  if (!IsLive(slot)) return -1;
  return LiveBefore(slot) + 1;
}

int32_t TKRVMemoryRecordManager::SlotOfNumber(int64_t number) const noexcept {
  if (number < 1 || number > FRecordCount) return -1;
  if (FNoDeletions) return static_cast<int32_t>(number - 1);
  int64_t remaining = number;
  const int32_t lastWord = FMaxSlot / 64;
  for (int32_t word = 0; word <= lastWord; ++word) {
    uint64_t live = ~LoadWord(FDeletedBits.data(), word);
    if (word == lastWord && FMaxSlot % 64 != 63) live &= (uint64_t{1} << (FMaxSlot % 64 + 1)) - 1;
    const int count = std::popcount(live);
    if (remaining > count) {
      remaining -= count;
      continue;
    }
    for (; remaining > 1; --remaining) live &= live - 1;
    return word * 64 + std::countr_zero(live);
  }
  return -1;
}

int64_t TKRVMemoryRecordManager::GetApproximateRecNo(int32_t, const TKRVRecordID& recordID) {
  if (FRecordCount == 0 || recordID.Number < FMinSlot || recordID.Number > FMaxSlot) return -1;
  if (FRecordCount == 1) return 1;
  // The exact number: the live slots up to this one (a freed slot counts as the live one
  // before it).
  return std::clamp<int64_t>(LiveBefore(recordID.Number + 1), 1, FRecordCount);
}

void TKRVMemoryRecordManager::ForEachLiveSlot(const std::function<void(int32_t, const uint8_t*)>& visit) const {
  if (FRecordCount == 0) return;
  for (int32_t slot = FindBit(FDeletedBits.data(), FMinSlot, FMaxSlot, false); slot >= 0;
       slot = FindBit(FDeletedBits.data(), slot + 1, FMaxSlot, false))
    visit(slot, FSlots.data() + static_cast<size_t>(slot) * static_cast<size_t>(FRecordSize));
}

}  // namespace korvel
