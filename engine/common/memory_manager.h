// TKRVMemoryManager: the one allocator of engine buffers (pages, records, keys, BLOB data,
// streams, owned value bytes). Every block is zero-filled and framed by guards:
//
//   [size: 8][method: 1][reserved: 3][start guard 0xACCACCAC: 4][caller's bytes][end guard 0xACCEACCE: 4]
//
// The prefix is padded to 16 bytes so that the caller's bytes keep the platform's
// alignment; the guards sit right next to the caller's bytes as always. The manager keeps
// the set of blocks it has handed out and not yet freed (under its lock): a pointer that is
// not in it (never a block, or a block already freed) is refused without reading the
// memory it points to. Freeing a block then checks both guards, so a write past the end is
// reported instead of corrupting the heap. Running totals and an optional limit on the
// total are kept for the whole process; the limit (or, without one, the free physical
// memory) sizes the page cache and the in-memory share of temporary tables.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace korvel {

class TKRVMemoryManager {
 public:
  static TKRVMemoryManager& Instance() noexcept;

  // A zero-filled block of `size` bytes. 30286 for 0 bytes, 30004 beyond the limit,
  // 30015 when the system refuses.
  void* GetMem(size_t size);
  // Resizes a block (nullptr: allocates). Copies the smaller of the old and new size and
  // zero-fills the grown part when `zeroGrown`. 30002 for a pointer that is not a block
  // (or whose start guard is damaged), 30286 for 0 bytes, 30004 beyond the limit, 30014
  // when the system refuses.
  void* ReallocMem(void* block, size_t newSize, bool zeroGrown = true);
  // Frees a block and empties the pointer; nullptr is ignored. 30001 for a pointer that is
  // not a block (never handed out, or freed already) or whose start guard is damaged, 30137
  // when the end guard was overwritten, 30340 for an unknown method.
  void FreeMem(void*& block);
  // FreeMem for destructors and other paths that cannot raise: a block whose guards or
  // method are damaged is leaked rather than freed into a corrupted heap, and a pointer
  // that is not a block is left alone (false). The pointer is emptied either way.
  bool FreeMemNoThrow(void*& block) noexcept;
  template <class T>
  void FreeAndNil(T*& block) {
    void* p = block;
    block = nullptr;
    FreeMem(p);
  }

  // The caller's size of a block; 30005 for a pointer that is not a block (or whose start
  // guard is damaged).
  size_t BlockSize(const void* block) const;

  int64_t AllocatedBytes() const noexcept { return allocatedBytes_.load(std::memory_order_relaxed); }
  int64_t AllocatedBlocks() const noexcept { return allocatedBlocks_.load(std::memory_order_relaxed); }
  // Blocks handed out by GetMem since the process started, freed or not: a count that shows
  // whether a piece of work allocates at all.
  int64_t BlocksHandedOut() const noexcept { return blocksHandedOut_.load(std::memory_order_relaxed); }
  // 0 = no limit.
  int64_t Limit() const noexcept { return limit_.load(std::memory_order_relaxed); }
  void SetLimit(int64_t bytes) noexcept { limit_.store(bytes < 0 ? 0 : bytes, std::memory_order_relaxed); }

 private:
  TKRVMemoryManager() = default;
  // Adds `bytes` to the total only when the new total stays within the limit (30004
  // otherwise), so a refused request never shows in the total another thread sees.
  void Reserve(int64_t bytes);
  // Frees a block that passed its checks and has left the live set.
  void FreeChecked(void*& block) noexcept;
  void Release(int64_t bytes) noexcept;

  // The live set: an open-addressing table of the addresses of the blocks handed out and
  // not freed, used under liveLock_. An address is kept as its complement, so that a leak
  // checker scanning memory does not take the table for references to the blocks.
  bool IsLive(const void* block) const noexcept;
  // Adds a block; may allocate (std::bad_alloc) to grow the table.
  void AddLive(const void* block);
  void RemoveLive(const void* block) noexcept;
  size_t LiveSlotOf(uintptr_t key) const noexcept;

  std::atomic<int64_t> allocatedBytes_{0};
  std::atomic<int64_t> allocatedBlocks_{0};
  std::atomic<int64_t> blocksHandedOut_{0};
  std::atomic<int64_t> limit_{0};
  mutable std::mutex liveLock_;
  std::vector<uintptr_t> liveSlots_;  // 0 = empty; a power-of-two size, at most half full
  size_t liveCount_ = 0;
};

// A buffer from the engine memory manager, freed by its destructor.
class KRVBuffer {
 public:
  KRVBuffer() = default;
  explicit KRVBuffer(size_t size) : data_(static_cast<uint8_t*>(TKRVMemoryManager::Instance().GetMem(size))), size_(size) {}
  KRVBuffer(const KRVBuffer&) = delete;
  KRVBuffer& operator=(const KRVBuffer&) = delete;
  KRVBuffer(KRVBuffer&& o) noexcept : data_(o.data_), size_(o.size_) {
    o.data_ = nullptr;
    o.size_ = 0;
  }
  KRVBuffer& operator=(KRVBuffer&& o) noexcept {
    if (this != &o) {
      Reset();
      data_ = o.data_;
      size_ = o.size_;
      o.data_ = nullptr;
      o.size_ = 0;
    }
    return *this;
  }
  ~KRVBuffer() { Reset(); }

  // Grows or shrinks, keeping the common bytes; new bytes are zero.
  void Resize(size_t size) {
    data_ = static_cast<uint8_t*>(TKRVMemoryManager::Instance().ReallocMem(data_, size, true));
    size_ = size;
  }
  // Hands the block over to the caller, who frees it through the memory manager.
  uint8_t* Release() noexcept {
    uint8_t* p = data_;
    data_ = nullptr;
    size_ = 0;
    return p;
  }
  void Reset() noexcept;

  uint8_t* data() noexcept { return data_; }
  const uint8_t* data() const noexcept { return data_; }
  size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return data_ == nullptr; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace korvel
