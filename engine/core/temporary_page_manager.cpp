/*
 * Keeps each index page of a temporary table either in an inner memory page manager or in a
 * temporary file, with a bit array recording which page numbers are in use. AllocatePage picks the
 * place by comparing FPageCount with MemoryPageLimit, and ReadPage, WritePage and FreePage route
 * by page number through InMemoryPart. A page must be allocated before it is read, written or
 * freed.
 */
#include "engine/core/temporary_page_manager.h"

#include <algorithm>
#include <limits>

#include "engine/common/exception.h"
#include "engine/stream/file_stream.h"

namespace korvel {

// Example: 4294967296 bytes available give 4294967296 / 10 / 4096 = 104857 memory pages; the clamp
// keeps the result within int32_t.
TKRVTemporaryPageManager::TKRVTemporaryPageManager(bool keepInMemory)
    : FMemoryPageLimit(static_cast<int32_t>(
          std::clamp<int64_t>(AvailableMemory() / 10 / kTemporaryPageSize, 0, std::numeric_limits<int32_t>::max()))),
      FKeepInMemory(keepInMemory) {
  SetPageSizes(kTemporaryPageSize, 0);
}

TKRVTemporaryPageManager::~TKRVTemporaryPageManager() = default;

TKRVStream* TKRVTemporaryPageManager::File() const noexcept { return FFile.get(); }

TKRVFileStream& TKRVTemporaryPageManager::OpenFile() {
  if (FFile == nullptr) FFile = OpenTemporaryFileStream();
  return *FFile;
}

void TKRVTemporaryPageManager::MarkUsed(int32_t pageNo) {
  // Grows by at least half so the array is not resized for every page: 100 bits and page 100 give
  // max(101, 150) = 150 bits.
  if (pageNo >= FUsedPages.BitCount())
    FUsedPages.SetBitCount(std::max(pageNo + 1, FUsedPages.BitCount() + FUsedPages.BitCount() / 2));
  FUsedPages.SetBit(pageNo, true);
  usedPageCount_ = FUsedPages.SetCount();
}

void TKRVTemporaryPageManager::AllocatePage(TKRVPage& page) {
  if (FKeepInMemory || FPageCount < FMemoryPageLimit) {
    FMemoryPages.AllocatePage(page);
    // If marking fails, the memory page is freed again and PageNo is set to -1, so no page stays
    // allocated without being marked.
    try {
      MarkUsed(page.PageNo);
    } catch (...) {
      FMemoryPages.FreePage(page.PageNo);
      page.PageNo = -1;
      throw;
    }
    FPageCount = std::max(FPageCount, page.PageNo + 1);
    return;
  }
  // A file page takes the number after every number handed out so far, so file numbers are never
  // reused. Example: page 9 needs 40960 bytes, and a smaller file is set to 61440 bytes, enough
  // for pages up to 14.
  const int32_t pageNo = FPageCount;
  const int64_t needed = static_cast<int64_t>(kTemporaryPageSize) * (pageNo + 1);
  TKRVFileStream& file = OpenFile();
  if (file.Size() < needed) file.SetSize(needed * 3 / 2);
  page.AllocateBuffer();
  MarkUsed(pageNo);
  FPageCount = pageNo + 1;
  page.PageNo = pageNo;
}

void TKRVTemporaryPageManager::ReserveFreePages(int32_t count) {
  if (FKeepInMemory || FPageCount < FMemoryPageLimit) FMemoryPages.ReserveFreePages(count);
}

void TKRVTemporaryPageManager::FreePage(int32_t pageNo) {
  if (!IsPageUsed(pageNo)) throw KRVError(20064);
  if (InMemoryPart(pageNo)) FMemoryPages.FreePage(pageNo);
  FUsedPages.SetBit(pageNo, false);
  usedPageCount_ = FUsedPages.SetCount();
}

void TKRVTemporaryPageManager::ReadPage(TKRVPage& page) {
  if (!IsPageUsed(page.PageNo)) throw KRVError(10396);
  if (InMemoryPart(page.PageNo)) {
    FMemoryPages.ReadPage(page);
    return;
  }
  if (FFile == nullptr) throw KRVError(30482);
  if (page.Buffer == nullptr || !page.OwnsBuffer) page.AllocateBuffer();
  FFile->SetPosition(static_cast<int64_t>(page.PageNo) * kTemporaryPageSize);
  FFile->ReadBuffer(page.Buffer, kTemporaryPageSize);
}

void TKRVTemporaryPageManager::WritePage(TKRVPage& page) {
  if (!IsPageUsed(page.PageNo)) throw KRVError(10397);
  if (InMemoryPart(page.PageNo)) {
    FMemoryPages.WritePage(page);
    return;
  }
  TKRVFileStream& file = OpenFile();
  file.SetPosition(static_cast<int64_t>(page.PageNo) * kTemporaryPageSize);
  file.WriteBuffer(page.Buffer, kTemporaryPageSize);
}

}  // namespace korvel
