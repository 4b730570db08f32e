/*
 * Allocates framed, zero-filled blocks from the C heap and checks them on the way back. GetMem
 * charges the bytes against the process-wide total through Reserve, calls calloc, records the
 * block in the live table under liveLock_ and only then writes the frame. The free paths look the
 * pointer up in that table before reading its header, check the guards, drop it from the table
 * under the lock and free the memory outside it. The table's slots and count are touched only
 * while liveLock_ is held, while the byte and block totals are relaxed atomics shared by all
 * threads.
 */
#include "engine/common/memory_manager.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/common/exception.h"
#include "engine/common/little_endian.h"

namespace korvel {

namespace {

// The size sits at offset 0, the method byte at 8 and the start guard at 12, so the guard ends
// exactly at the 16-byte boundary: for a block p it covers p - 4 .. p - 1.
constexpr size_t kPrefixSize = 16;
constexpr size_t kSizeOffset = 0;
constexpr size_t kMethodOffset = 8;
constexpr size_t kStartGuardOffset = 12;
constexpr size_t kEndGuardSize = 4;
constexpr uint32_t kStartGuard = 0xACCACCAC;
constexpr uint32_t kEndGuard = 0xACCEACCE;
constexpr uint8_t kMethodHeap = 1;
// Bytes the manager adds around every block; counted in the totals like the caller's bytes.
constexpr size_t kOverhead = kPrefixSize + kEndGuardSize;
// Refusing larger sizes keeps size + kOverhead from wrapping and keeps the int64_t amounts handed
// to Reserve and Release positive.
constexpr size_t kMaxBlock = (size_t(1) << 62);

uint8_t* BaseOf(const void* block) { return static_cast<uint8_t*>(const_cast<void*>(block)) - kPrefixSize; }

// A 16-byte aligned address is never all ones, so its complement is never 0, the value that marks
// an empty slot.
uintptr_t LiveKey(const void* block) { return ~reinterpret_cast<uintptr_t>(block); }

size_t HashLiveKey(uintptr_t key) {
  // Blocks are 16-byte aligned: the low bits carry nothing. Fibonacci hashing spreads the rest.
  return static_cast<size_t>(((key >> 4) * 0x9E3779B97F4A7C15ull) >> 16);
}

bool HasStartGuard(const void* block) { return LoadU32(BaseOf(block) + kStartGuardOffset) == kStartGuard; }

size_t StoredSize(const void* block) { return static_cast<size_t>(LoadU64(BaseOf(block) + kSizeOffset)); }

// What stops a live block from being freed: 0 for a sound block, 30001 without the start
// guard, 30137 when the end guard was overwritten, 30340 for an unknown method.
int Damage(const void* block) noexcept {
  // The start guard is checked first because the end guard is found through the stored size, which
  // cannot be relied on once the prefix is damaged.
  if (!HasStartGuard(block)) return 30001;
  const uint8_t* base = BaseOf(block);
  if (LoadU32(base + kPrefixSize + StoredSize(block)) != kEndGuard) return 30137;
  if (LoadU8(base + kMethodOffset) != kMethodHeap) return 30340;
  return 0;
}

void Frame(uint8_t* base, size_t size) {
  StoreU64(base + kSizeOffset, size);
  StoreU8(base + kMethodOffset, kMethodHeap);
  StoreU32(base + kStartGuardOffset, kStartGuard);
  StoreU32(base + kPrefixSize + size, kEndGuard);
}

}  // namespace

TKRVMemoryManager& TKRVMemoryManager::Instance() noexcept {
  // Never destroyed: engine buffers may still be freed while the process shuts down.
  static TKRVMemoryManager* const manager = new TKRVMemoryManager();
  return *manager;
}

// Returns the slot holding key or the first empty slot where it would go; the probe ends because
// AddLive keeps the table at most half full. The table must already have slots, since an empty
// vector would give a mask of SIZE_MAX.
size_t TKRVMemoryManager::LiveSlotOf(uintptr_t key) const noexcept {
  const size_t mask = liveSlots_.size() - 1;
  size_t i = HashLiveKey(key) & mask;
  while (liveSlots_[i] != 0 && liveSlots_[i] != key) i = (i + 1) & mask;
  return i;
}

bool TKRVMemoryManager::IsLive(const void* block) const noexcept {
  return liveCount_ > 0 && liveSlots_[LiveSlotOf(LiveKey(block))] != 0;
}

void TKRVMemoryManager::AddLive(const void* block) {
  // With 32 keys in 64 slots the 33rd gives 66 > 64, so the table doubles to 128. The new vector
  // is built before the swap, so a bad_alloc leaves the old table whole.
  if ((liveCount_ + 1) * 2 > liveSlots_.size()) {
    std::vector<uintptr_t> old(std::max<size_t>(64, liveSlots_.size() * 2), 0);
    old.swap(liveSlots_);
    for (uintptr_t key : old)
      if (key != 0) liveSlots_[LiveSlotOf(key)] = key;
  }
  const uintptr_t key = LiveKey(block);
  const size_t i = LiveSlotOf(key);
  assert(liveSlots_[i] == 0);
  liveSlots_[i] = key;
  ++liveCount_;
}

void TKRVMemoryManager::RemoveLive(const void* block) noexcept {
  const size_t mask = liveSlots_.size() - 1;
  size_t i = LiveSlotOf(LiveKey(block));
  assert(liveSlots_[i] != 0);
  // Backward-shift deletion keeps every remaining key reachable from its home slot.
  for (size_t j = i;;) {
    j = (j + 1) & mask;
    if (liveSlots_[j] == 0) break;
    const size_t home = HashLiveKey(liveSlots_[j]) & mask;
    // Entry j stays only if its home lies in the cyclic range (i, j]; otherwise it moves into the
    // hole. With mask 63, i = 62 and j = 1, a home of 63 stays, while a home of 60 moves to 62.
    const bool homeInRange = i <= j ? (home > i && home <= j) : (home > i || home <= j);
    if (!homeInRange) {
      liveSlots_[i] = liveSlots_[j];
      i = j;
    }
  }
  liveSlots_[i] = 0;
  --liveCount_;
}

void TKRVMemoryManager::Reserve(int64_t bytes) {
  const int64_t limit = limit_.load(std::memory_order_relaxed);
  int64_t current = allocatedBytes_.load(std::memory_order_relaxed);
  int64_t now = 0;
  // A failed compare_exchange_weak reloads current and retries. With limit 1000, total 500 and a
  // request of 600, now is 1100 and the call throws with the total still 500. A limit of 0 skips
  // the check.
  do {
    now = current + bytes;
    if (limit > 0 && now > limit) throw KRVError(30004, limit);
  } while (!allocatedBytes_.compare_exchange_weak(current, now, std::memory_order_relaxed));
}

void TKRVMemoryManager::Release(int64_t bytes) noexcept {
  allocatedBytes_.fetch_sub(bytes, std::memory_order_relaxed);
}

void* TKRVMemoryManager::GetMem(size_t size) {
  if (size == 0) throw KRVError(30286);
  if (size > kMaxBlock) throw KRVError(30015, "Out of memory");
  Reserve(static_cast<int64_t>(size + kOverhead));
  auto* base = static_cast<uint8_t*>(std::calloc(1, size + kOverhead));
  if (base != nullptr) {
    // AddLive can throw std::bad_alloc while growing the table; the block then goes back and the
    // call fails like a refused calloc.
    try {
      const std::lock_guard lock(liveLock_);
      AddLive(base + kPrefixSize);
    } catch (const std::bad_alloc&) {
      std::free(base);
      base = nullptr;
    }
  }
  if (base == nullptr) {
    Release(static_cast<int64_t>(size + kOverhead));
    throw KRVError(30015, "Out of memory");
  }
  Frame(base, size);
  allocatedBlocks_.fetch_add(1, std::memory_order_relaxed);
  blocksHandedOut_.fetch_add(1, std::memory_order_relaxed);
  return base + kPrefixSize;
}

void* TKRVMemoryManager::ReallocMem(void* block, size_t newSize, bool zeroGrown) {
  // Handled before taking liveLock_, since GetMem locks the same non-recursive mutex itself.
  if (block == nullptr) return GetMem(newSize);
  const std::lock_guard lock(liveLock_);
  // The live test comes first, so a stray or freed pointer is refused without its header being
  // read.
  if (!IsLive(block) || !HasStartGuard(block)) throw KRVError(30002);
  if (newSize == 0) throw KRVError(30286);
  if (newSize > kMaxBlock) throw KRVError(30014, "Out of memory");
  size_t oldSize = StoredSize(block);
  if (LoadU32(BaseOf(block) + kPrefixSize + oldSize) != kEndGuard) throw KRVError(30137);
  // Only growth is charged up front; a shrink is released after realloc succeeds, so a failed call
  // leaves the total as it was.
  if (newSize > oldSize) Reserve(static_cast<int64_t>(newSize - oldSize));
  auto* base = static_cast<uint8_t*>(std::realloc(BaseOf(block), newSize + kOverhead));
  if (base == nullptr) {
    if (newSize > oldSize) Release(static_cast<int64_t>(newSize - oldSize));
    throw KRVError(30014, "Out of memory");
  }
  if (base + kPrefixSize != block) {
    // The same number of blocks: the table has room, so this allocates nothing.
    RemoveLive(block);
    AddLive(base + kPrefixSize);
  }
  if (newSize < oldSize) Release(static_cast<int64_t>(oldSize - newSize));
  // realloc leaves grown bytes unset, and the old end guard now lies inside them: growing 8 to
  // 4000 clears bytes 8 .. 3999, guard included.
  if (newSize > oldSize && zeroGrown) std::memset(base + kPrefixSize + oldSize, 0, newSize - oldSize);
  Frame(base, newSize);
  return base + kPrefixSize;
}

void TKRVMemoryManager::FreeMem(void*& block) {
  if (block == nullptr) return;
  {
    const std::lock_guard lock(liveLock_);
    // A refused free throws before anything changes, so the caller's pointer stays set. Removing
    // the block while the lock is held means a second free of the same pointer finds it gone.
    if (!IsLive(block)) throw KRVError(30001);
    switch (const int code = Damage(block)) {
      case 0: break;
      case 30340: throw KRVError(30340, static_cast<int>(LoadU8(BaseOf(block) + kMethodOffset)));
      default: throw KRVError(code);
    }
    RemoveLive(block);
  }
  FreeChecked(block);
}

bool TKRVMemoryManager::FreeMemNoThrow(void*& block) noexcept {
  if (block == nullptr) return true;
  {
    const std::lock_guard lock(liveLock_);
    // A damaged block stays in the live set and stays allocated, so both totals keep counting it.
    if (!IsLive(block) || Damage(block) != 0) {
      block = nullptr;
      return false;
    }
    RemoveLive(block);
  }
  FreeChecked(block);
  return true;
}

void TKRVMemoryManager::FreeChecked(void*& block) noexcept {
  uint8_t* base = BaseOf(block);
  const size_t size = StoredSize(block);
  block = nullptr;
  std::free(base);
  Release(static_cast<int64_t>(size + kOverhead));
  allocatedBlocks_.fetch_sub(1, std::memory_order_relaxed);
}

size_t TKRVMemoryManager::BlockSize(const void* block) const {
  const std::lock_guard lock(liveLock_);
  if (block == nullptr || !IsLive(block) || !HasStartGuard(block)) throw KRVError(30005);
  return StoredSize(block);
}

void KRVBuffer::Reset() noexcept {
  // The members are cleared before the free, so the buffer is empty even when FreeMemNoThrow
  // refuses the block.
  if (data_ == nullptr) return;
  void* p = data_;
  data_ = nullptr;
  size_ = 0;
  TKRVMemoryManager::Instance().FreeMemNoThrow(p);
}

}  // namespace korvel
