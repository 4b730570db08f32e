#include "engine/core/memory_page_manager.h"

#include <algorithm>
#include <cstring>

#include "engine/common/exception.h"
#include "engine/common/memory_manager.h"

namespace korvel {

namespace {

uint8_t* NewPageBuffer() {
  return static_cast<uint8_t*>(TKRVMemoryManager::Instance().GetMem(TKRVMemoryPageManager::kMemoryPageSize));
}

void FreePageBuffers(std::vector<uint8_t*>& pages) noexcept {
  for (uint8_t* p : pages) {
    void* block = p;
    TKRVMemoryManager::Instance().FreeMemNoThrow(block);
  }
  pages.clear();
}

}  // namespace

TKRVMemoryPageManager::TKRVMemoryPageManager() { SetPageSizes(kMemoryPageSize, 0); }

TKRVMemoryPageManager::~TKRVMemoryPageManager() {
  FreeStorage();
}

void TKRVMemoryPageManager::FreeStorage() noexcept {
  FreePageBuffers(pages_);
}

void TKRVMemoryPageManager::AllocatePage(TKRVPage& page) {
  // The lowest free number; when every number is in use, the first one past the capacity.
  int32_t pageNo = usedPages_.FindFirstClear(0);
  if (pageNo < 0) {
    pageNo = usedPages_.BitCount();
    Grow(kGrowth);
  }
  usedPages_.SetBit(pageNo, true);
  usedPageCount_ = usedPages_.SetCount();
  maxPageNo_ = std::max(maxPageNo_, pageNo);
  page.PageNo = pageNo;
  page.UseStoredBuffer(pages_[static_cast<size_t>(pageNo)]);
}

void TKRVMemoryPageManager::Grow(int32_t count) {
  // The buffers grow first and the used-page bits only then, so a failed growth never
  // leaves a number without its buffer; buffers it added wait for the next growth.
  const size_t capacity = static_cast<size_t>(usedPages_.BitCount()) + static_cast<size_t>(count);
  pages_.reserve(capacity);
  while (pages_.size() < capacity) pages_.push_back(NewPageBuffer());
  usedPages_.SetBitCount(static_cast<int32_t>(capacity));
}

void TKRVMemoryPageManager::ReserveFreePages(int32_t count) {
  const int32_t free = Capacity() - usedPages_.SetCount();
  if (free < count) Grow(std::max(count - free, kGrowth));
}

void TKRVMemoryPageManager::FreePage(int32_t pageNo) {
  if (!IsPageUsed(pageNo)) throw KRVError(20064);
  usedPages_.SetBit(pageNo, false);
  usedPageCount_ = usedPages_.SetCount();
}

void TKRVMemoryPageManager::ReadPage(TKRVPage& page) {
  if (!IsPageUsed(page.PageNo)) throw KRVError(10392);
  page.UseStoredBuffer(pages_[static_cast<size_t>(page.PageNo)]);
}

void TKRVMemoryPageManager::WritePage(TKRVPage& page) {
  if (!IsPageUsed(page.PageNo)) throw KRVError(10393);
  uint8_t* stored = pages_[static_cast<size_t>(page.PageNo)];
  if (page.Buffer != stored) {
    std::memcpy(stored, page.Buffer, kMemoryPageSize);
    // The copy now equals the stored page: use that in place from here on.
    page.UseStoredBuffer(stored);
  }
}

void TKRVMemoryPageManager::SaveToStream(TKRVStream& stream) {
  stream.WriteInt32(Capacity());
  stream.WriteInt32(maxPageNo_);
  stream.WriteInt32(kGrowth);
  uint8_t sizes[4];
  sizes[0] = static_cast<uint8_t>(PageSize() & 0xFF);
  sizes[1] = static_cast<uint8_t>(PageSize() >> 8);
  sizes[2] = static_cast<uint8_t>(PageHeaderSize() & 0xFF);
  sizes[3] = static_cast<uint8_t>(PageHeaderSize() >> 8);
  stream.WriteBuffer(sizes, 4);
  stream.WriteInt32(usedPages_.SetCount());
  usedPages_.SaveToStream(stream);
  for (int32_t i = 0; i < Capacity(); ++i) stream.WriteBuffer(pages_[static_cast<size_t>(i)], kMemoryPageSize);
}

void TKRVMemoryPageManager::LoadFromStream(TKRVStream& stream) {
  CheckCanFree();
  CheckNoCachedPins();
  const int32_t capacity = stream.ReadInt32();
  const int32_t maxPageNo = stream.ReadInt32();
  stream.ReadInt32();  // growth: always 50
  uint8_t sizes[4];
  stream.ReadBuffer(sizes, 4);
  const int32_t pageSize = sizes[0] | (sizes[1] << 8);
  const int32_t headerSize = sizes[2] | (sizes[3] << 8);
  const int32_t usedPageCount = stream.ReadInt32();
  TKRVBitsArray used;
  used.LoadFromStream(stream);
  if (capacity < 0 || maxPageNo < -1 || maxPageNo >= capacity ||
      pageSize != kMemoryPageSize || headerSize != 0 || used.BitCount() != capacity ||
      usedPageCount != used.SetCount() || (maxPageNo < 0 && capacity > 0 && used.SetCount() > 0) ||
      !stream.CanHold(capacity, kMemoryPageSize)) {
    throw KRVError(40202, capacity, maxPageNo, usedPageCount);
  }
  for (int32_t i = maxPageNo + 1; i < capacity; ++i)
    if (used.GetBit(i)) throw KRVError(40202, capacity, maxPageNo, usedPageCount);
  std::vector<uint8_t*> pages;
  pages.reserve(static_cast<size_t>(capacity));
  try {
    for (int32_t i = 0; i < capacity; ++i) {
      pages.push_back(NewPageBuffer());
      stream.ReadBuffer(pages.back(), kMemoryPageSize);
    }
  } catch (...) {
    FreePageBuffers(pages);
    throw;
  }
  // Everything is read: only now is the old content replaced.
  DropCachedPages();
  FreeStorage();
  pages_ = std::move(pages);
  maxPageNo_ = maxPageNo;
  usedPages_.SetBitCount(0);
  usedPages_.SetBitCount(capacity);
  for (int32_t i = 0; i <= maxPageNo; ++i)
    if (used.GetBit(i)) usedPages_.SetBit(i, true);
  usedPageCount_ = usedPages_.SetCount();
}

}  // namespace korvel
