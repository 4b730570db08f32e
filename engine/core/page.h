// TKRVPage: one fixed-size page of a page manager, and TKRVPinnedPage, the handle through
// which callers hold a page pinned.
//
// A page belongs to exactly one list of its manager at a time: the shared cache of clean
// pages, or one session's list of changed pages. Its content may be read or written only
// while it is pinned (UseCount > 0); a caller that changes the content sets Dirty before
// it lets go. Every page obtained from GetPage or AddPage is released exactly once, by the
// destructor of the TKRVPinnedPage that carries it.
//
// When the manager has a page header (PageHeaderSize > 0), a new buffer starts with:
//   0 "KRVP" signature, 4 int32 stamp (0), 8 int16 page type (0), 10 int32 -1,
//   14 int32 checksum (0), 18 int32 flags (0), 22 int32 -1, 26 int32 -1, 30 int16 0.
#pragma once

#include <cassert>
#include <cstdint>
#include <utility>

namespace korvel {

class TKRVPageManager;
class TKRVSortedPageList;

// Page types stored at offset 8 of the header.
inline constexpr uint16_t kRecordPageType = 10;
inline constexpr uint16_t kBlobPageType = 11;
inline constexpr uint16_t kIndexPageType = 12;
// GetPage with this expected type accepts any type.
inline constexpr uint8_t kAnyPageType = 255;

// Offsets inside the page header.
inline constexpr int kPageHeaderStampOffset = 4;
inline constexpr int kPageHeaderTypeOffset = 8;
inline constexpr int kPageHeaderInitialSize = 32;

class TKRVPage {
 public:
  explicit TKRVPage(TKRVPageManager* manager);
  TKRVPage(const TKRVPage&) = delete;
  TKRVPage& operator=(const TKRVPage&) = delete;
  // Frees an owned buffer.
  ~TKRVPage();

  TKRVPageManager* Manager;
  int32_t PageNo = -1;
  uint8_t* Buffer = nullptr;
  // The page allocated Buffer and frees it; false when Buffer points into storage that the
  // manager owns (memory pages used in place).
  bool OwnsBuffer = true;
  bool Dirty = false;
  int32_t UseCount = 0;
  TKRVSortedPageList* HoldingList = nullptr;
  // The session that last pinned or changed the page.
  int32_t SessionID = 0;
  // Set by a concrete manager when Buffer holds the usable (decoded, verified) form;
  // cleared when the page is added or its last pin goes.
  bool Prepared = false;
  // False for a page that a disk manager must never encipher (pages written in pieces,
  // such as the direct-access files' pages).
  bool Encryptable = true;

  // Bytes of Buffer (PageSize, or more after Resize).
  int32_t BufferSize() const { return bufferSize_; }
  uint8_t* PageData() const { return Buffer == nullptr ? nullptr : Buffer + headerSize_; }
  int32_t PageDataSize() const { return pageSize_ - headerSize_; }
  int32_t PageSize() const { return pageSize_; }

  // A new owned buffer of PageSize zero bytes with the initial header; an owned buffer
  // the page had is freed first.
  void AllocateBuffer();
  // Frees an owned buffer and forgets a borrowed one. Never raises: an owned buffer whose
  // guards are damaged is given up (leaked) instead, as a page is freed in destructors.
  void FreeBuffer() noexcept;
  // Uses `stored` (PageSize bytes owned by the manager) in place; an owned buffer is freed.
  void UseStoredBuffer(uint8_t* stored);
  // Grows the buffer to NewSize bytes: an owned buffer grows (new bytes zero), a borrowed
  // one is replaced by an owned copy. 20038 without a buffer, 20039 when NewSize is
  // smaller than PageSize.
  void Resize(int32_t newSize);

  // The page type in the header (0 without a header).
  uint16_t PageType() const;

 private:
  friend class TKRVSortedPageList;
  friend class TKRVPageManager;

  int32_t bufferSize_ = 0;
  // The manager's page and header sizes, fixed for the page's life.
  int32_t pageSize_ = 0;
  int32_t headerSize_ = 0;
  // Links of the holding list's recency order, and the list's use stamp.
  TKRVPage* lruPrev_ = nullptr;
  TKRVPage* lruNext_ = nullptr;
  uint64_t stamp_ = 0;
  // A newer copy of this page was committed while it was pinned: read it again before the
  // next use.
  bool stale_ = false;
};

// Holds one pin of a page and releases it when it goes out of scope (or at Release).
class TKRVPinnedPage {
 public:
  TKRVPinnedPage() = default;
  explicit TKRVPinnedPage(TKRVPage* page) noexcept : page_(page) { assert(page == nullptr || page->UseCount > 0); }
  TKRVPinnedPage(const TKRVPinnedPage&) = delete;
  TKRVPinnedPage& operator=(const TKRVPinnedPage&) = delete;
  TKRVPinnedPage(TKRVPinnedPage&& o) noexcept : page_(std::exchange(o.page_, nullptr)) {}
  TKRVPinnedPage& operator=(TKRVPinnedPage&& o) noexcept {
    if (this != &o) {
      Release();
      page_ = std::exchange(o.page_, nullptr);
    }
    return *this;
  }
  ~TKRVPinnedPage() { Release(); }

  // Gives the pin back now.
  void Release() noexcept;

  TKRVPage* get() const noexcept { return page_; }
  TKRVPage* operator->() const noexcept { return page_; }
  TKRVPage& operator*() const noexcept { return *page_; }
  explicit operator bool() const noexcept { return page_ != nullptr; }

 private:
  TKRVPage* page_ = nullptr;
};

}  // namespace korvel
