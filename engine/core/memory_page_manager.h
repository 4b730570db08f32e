// TKRVMemoryPageManager: a page manager whose pages live in memory: 4096-byte pages without
// a header, used in place (reading a page hands out the stored buffer; only a changed copy
// with a buffer of its own is copied back when written). Freed page numbers are reused,
// lowest first; a freed page keeps its bytes.
//
// Stream form (little-endian): Capacity int32, MaxPageNo int32, Growth int32, PageSize
// int16, PageHeaderSize int16, UsedPageCount int32, the used-page bits (bits array form),
// then Capacity pages of PageSize bytes in page-number order.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/bits_array.h"
#include "engine/core/page_manager.h"

namespace korvel {

class TKRVMemoryPageManager : public TKRVPageManager {
 public:
  static constexpr uint16_t kMemoryPageSize = 4096;
  static constexpr int32_t kGrowth = 50;

  TKRVMemoryPageManager();
  ~TKRVMemoryPageManager() override;

  // Replaces every page; refused (20097, 20152) while pages are changed or pinned.
  // 40202 for a stream whose numbers do not fit together or that cannot hold its pages;
  // nothing is allocated for the pages before that is checked.
  void LoadFromStream(TKRVStream& stream) override;
  void SaveToStream(TKRVStream& stream) override;
  // The lowest free number; the capacity grows by kGrowth when every number is in use.
  void AllocatePage(TKRVPage& page) override;
  // 20064 for a number that is not in use.
  void FreePage(int32_t pageNo) override;
  // 10392 for a page that is not in use.
  void ReadPage(TKRVPage& page) override;
  // 10393 for a page that is not in use.
  void WritePage(TKRVPage& page) override;

  // Makes sure that at least `count` page numbers are free with their buffers, so that the
  // next `count` allocations allocate no memory (and so cannot fail for want of it).
  void ReserveFreePages(int32_t count);

  const TKRVBitsArray& UsedPages() const { return usedPages_; }
  // The page numbers there is room for: the used-page bits.
  int32_t Capacity() const { return usedPages_.BitCount(); }
  int32_t MaxPageNo() const { return maxPageNo_; }
  bool IsPageUsed(int32_t pageNo) const {
    return pageNo >= 0 && pageNo < usedPages_.BitCount() && usedPages_.GetBit(pageNo);
  }
  // The stored bytes of a page (nullptr beyond the allocated buffers).
  const uint8_t* StoredPage(int32_t pageNo) const {
    return pageNo >= 0 && static_cast<size_t>(pageNo) < pages_.size() ? pages_[static_cast<size_t>(pageNo)] : nullptr;
  }

 private:
  void FreeStorage() noexcept;
  // Adds `count` page numbers with their buffers beyond the capacity.
  void Grow(int32_t count);

  // One bit per page number; its set count is the base's used page count.
  TKRVBitsArray usedPages_;
  int32_t maxPageNo_ = -1;
  // A buffer for each page number (at least Capacity of them).
  std::vector<uint8_t*> pages_;
};

}  // namespace korvel
