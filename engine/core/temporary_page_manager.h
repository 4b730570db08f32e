// TKRVTemporaryPageManager: the pages of a temporary table's indexes. 4096-byte pages
// without a header; pages numbered below MemoryPageLimit (a tenth of the available memory,
// fixed at creation, in pages) live in an inner memory page manager and are used in place;
// the others live in an unlinked temporary file at PageNo x 4096, created on first need and
// grown to half again the size it needs, so that it is not grown for every page. With
// KeepInMemory every page lives in memory. File page numbers are never reused; memory page
// numbers are, lowest first, while the memory part is not full.
//
// 10396 / 10397 when a page that is not in use is read or written; 30482 "Invalid pointer"
// when a file page is read before the file exists; the file's own errors (40000, 40001,
// 40103, 10104) pass to the caller.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/bits_array.h"
#include "engine/core/memory_page_manager.h"
#include "engine/core/page_manager.h"

namespace korvel {

class TKRVFileStream;

class TKRVTemporaryPageManager : public TKRVPageManager {
 public:
  static constexpr uint16_t kTemporaryPageSize = 4096;

  explicit TKRVTemporaryPageManager(bool keepInMemory);
  ~TKRVTemporaryPageManager() override;

  void AllocatePage(TKRVPage& page) override;
  // 20064 for a number that is not in use.
  void FreePage(int32_t pageNo) override;
  void ReadPage(TKRVPage& page) override;
  void WritePage(TKRVPage& page) override;

  // While new pages go to the memory part: makes sure that `count` of them can be
  // allocated without allocating memory.
  void ReserveFreePages(int32_t count);

  int32_t MemoryPageLimit() const noexcept { return FMemoryPageLimit; }
  // Page numbers handed out so far (one more than the highest).
  int32_t PageCount() const noexcept { return FPageCount; }
  bool KeepInMemory() const noexcept { return FKeepInMemory; }
  bool HasFile() const noexcept { return FFile != nullptr; }
  // The file of the pages beyond MemoryPageLimit, or nullptr before the first.
  TKRVStream* File() const noexcept;
  bool IsPageUsed(int32_t pageNo) const noexcept {
    return pageNo >= 0 && pageNo < FUsedPages.BitCount() && FUsedPages.GetBit(pageNo);
  }

 private:
  bool InMemoryPart(int32_t pageNo) const noexcept { return FKeepInMemory || pageNo < FMemoryPageLimit; }
  void MarkUsed(int32_t pageNo);
  // The file, created on first need.
  TKRVFileStream& OpenFile();

  TKRVBitsArray FUsedPages;
  int32_t FPageCount = 0;
  std::unique_ptr<TKRVFileStream> FFile;
  int32_t FMemoryPageLimit;
  TKRVMemoryPageManager FMemoryPages;
  bool FKeepInMemory;
};

}  // namespace korvel
