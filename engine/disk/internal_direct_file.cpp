/*
 * Keeps an internal file as a chain of pages whose numbers are held in chain_, and maps each file
 * byte to a page and offset so that reads, writes and byte-range locks go straight to the disk
 * file. Create and Open fill chain_ and size_, while Close and Delete empty them. Every other
 * public call first runs CheckOpen, which treats an empty chain as a closed file. ForEachPiece
 * does the byte-to-page mapping for the data calls and for Pieces, and the lock calls hand the
 * absolute positions from Pieces to the page manager's file or to a lock owner.
 */
#include "engine/disk/internal_direct_file.h"

#include <algorithm>
#include <unordered_set>

#include "engine/common/exception.h"
#include "engine/common/little_endian.h"
#include "engine/disk/disk_page_header.h"

namespace korvel {

void TKRVInternalDBDirectAccessFile::CheckOpen(const char* operation) const {
  if (!IsOpen()) throw KRVError(30389, operation);
}

int32_t TKRVInternalDBDirectAccessFile::Capacity() const {
  // Every chain page holds PageDataSize bytes, and the first page gives up its first
  // kFileHeaderSize bytes to the header; with 472-byte data areas, a one-page chain holds 462
  // bytes.
  return static_cast<int32_t>(chain_.size()) * pages_.PageDataSize() - kFileHeaderSize;
}

void TKRVInternalDBDirectAccessFile::Create(int32_t size) {
  if (IsOpen()) throw KRVError(20157, FirstPage());
  const int32_t dataSize = pages_.PageDataSize();
  // Rounds up in 64 bits so that a size near INT32_MAX cannot overflow, and treats a negative size
  // as 0. Size 0 still takes one page for the 10-byte header, and size 2*472 takes (944 + 10 +
  // 471) / 472 = 3 pages.
  const int32_t count = static_cast<int32_t>((int64_t{std::max(size, 0)} + kFileHeaderSize + dataSize - 1) / dataSize);
  std::vector<int32_t> chain;
  TKRVPinnedPage previous;
  for (int32_t i = 0; i < count; ++i) {
    TKRVPinnedPage page = pages_.AddPage(kSystemSessionID, pageType_);
    // These pages are written in pieces by DirectWriteBuffer, so they are kept out of
    // encipherment.
    page->Encryptable = false;
    // Each new page is linked from the one before it through the page header's next field; the
    // last page keeps whatever next value AddPage gave it.
    if (previous) StoreI32(previous->Buffer + kPageNextOffset, page->PageNo);
    if (i == 0) {
      page->PageData()[0] = kFileHeaderSize;
      StoreI32(page->PageData() + 1, size);
    }
    chain.push_back(page->PageNo);
    previous = std::move(page);
  }
  // chain_ and size_ are set only after every page has been added, so the file is not seen as open
  // while the loop is still running.
  chain_ = std::move(chain);
  size_ = std::max(size, 0);
}

void TKRVInternalDBDirectAccessFile::Open(int32_t firstPage) {
  std::vector<int32_t> chain;
  // Page numbers already visited end a looping chain with 20237 instead of looping forever.
  std::unordered_set<int32_t> seen;
  int32_t stored = 0;
  for (int32_t pageNo = firstPage; pageNo != -1;) {
    if (!seen.insert(pageNo).second) throw KRVError(20237);
    uint8_t header[kDiskPageHeaderSize + kFileHeaderSize];
    // The first page is read together with its 10-byte file header, and later pages have only
    // their page header read, because only the type and next fields are needed from them.
    pages_.ReadPagePart(header, pageNo, chain.empty() ? sizeof header : kDiskPageHeaderSize, 0);
    const uint16_t type = LoadU16(header + kPageTypeOffset);
    if (type != pageType_) throw KRVError(20155, static_cast<int>(type), static_cast<int>(pageType_));
    if (chain.empty()) {
      // The header-size byte must read 10, or the first page is taken to be damaged.
      if (header[kDiskPageHeaderSize] != kFileHeaderSize) throw KRVError(20237);
      stored = LoadI32(header + kDiskPageHeaderSize + 1);
    }
    chain.push_back(pageNo);
    pageNo = LoadI32(header + kPageNextOffset);
  }
  if (stored < 0) throw KRVError(20237);
  chain_ = std::move(chain);
  // A stored size larger than the chain can hold is lowered to Capacity, so every byte up to size_
  // maps onto a chain page.
  size_ = std::min(stored, Capacity());
}

void TKRVInternalDBDirectAccessFile::Close() {
  chain_.clear();
  size_ = 0;
}

void TKRVInternalDBDirectAccessFile::Delete() {
  CheckOpen("Delete");
  for (int32_t pageNo : chain_) pages_.RemovePage(kSystemSessionID, pageNo);
  // Close comes after the pages are removed because removal walks chain_, and clearing chain_
  // marks the file closed.
  Close();
}

template <class F>
void TKRVInternalDBDirectAccessFile::ForEachPiece(int32_t position, int32_t count, F&& f) const {
  const int64_t dataSize = pages_.PageDataSize();
  for (int64_t p = position; p < int64_t{position} + count;) {
    // The 10-byte header shifts every file byte forward. With D = 472, byte 461 sits at 471, so it
    // is in page 0 at offset 471 and yields a piece of 1 byte. Byte 462 sits at 472, so it is in
    // page 1 at offset 0.
    const int64_t index = (p + kFileHeaderSize) / dataSize;
    const int32_t offset = static_cast<int32_t>((p + kFileHeaderSize) % dataSize);
    const int32_t piece = static_cast<int32_t>(std::min<int64_t>(int64_t{position} + count - p, dataSize - offset));
    // A range that runs past the chain stops quietly at its last page, so callers may receive
    // fewer pieces than the range needs, or none at all.
    if (index >= static_cast<int64_t>(chain_.size())) return;
    f(chain_[static_cast<size_t>(index)], kDiskPageHeaderSize + offset, piece, static_cast<int32_t>(p - position));
    p += piece;
  }
}

std::vector<std::pair<int64_t, int32_t>> TKRVInternalDBDirectAccessFile::Pieces(int32_t position, int32_t count) const {
  std::vector<std::pair<int64_t, int32_t>> pieces;
  ForEachPiece(position, count, [&](int32_t pageNo, int32_t offset, int32_t piece, int32_t) {
    // PagePosition gives the page's start in the disk file, so each piece becomes an absolute
    // position for the file's lock calls.
    pieces.emplace_back(pages_.PagePosition(pageNo) + offset, piece);
  });
  return pieces;
}

void TKRVInternalDBDirectAccessFile::DirectReadBuffer(void* buffer, int32_t count, int32_t position) {
  CheckOpen("DirectReadBuffer");
  // The end of the range is summed in 64 bits, so a large count cannot wrap past the check.
  if (position < 0 || position > size_ || count < 0 || int64_t{position} + count > size_)
    throw KRVError(20159, size_, position);
  auto* bytes = static_cast<uint8_t*>(buffer);
  ForEachPiece(position, count, [&](int32_t pageNo, int32_t offset, int32_t piece, int32_t done) {
    pages_.ReadPagePart(bytes + done, pageNo, piece, offset);
  });
}

void TKRVInternalDBDirectAccessFile::DirectWriteBuffer(const void* buffer, int32_t count, int32_t position) {
  CheckOpen("DirectWriteBuffer");
  if (position < 0 || position > size_) throw KRVError(20159, size_, position);
  if (count < 0 || int64_t{position} + count > size_) throw KRVError(20158, size_, position, count);
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  ForEachPiece(position, count, [&](int32_t pageNo, int32_t offset, int32_t piece, int32_t done) {
    pages_.WritePagePart(bytes + done, pageNo, piece, offset);
  });
}

bool TKRVInternalDBDirectAccessFile::LockFile() {
  CheckOpen("LockFile");
  // Locks the first byte of the first page's own slot in the disk file, which is the page header,
  // not a byte of the file's data.
  return pages_.File().LockByte(1, pages_.PagePosition(chain_.front()));
}

bool TKRVInternalDBDirectAccessFile::UnlockFile() {
  CheckOpen("UnlockFile");
  return pages_.File().UnlockByte(1, pages_.PagePosition(chain_.front()));
}

bool TKRVInternalDBDirectAccessFile::LockByte(int32_t position, TKRVFileLockOwner* owner) {
  CheckOpen("LockByte");
  const auto pieces = Pieces(position, 1);
  // A position past the chain yields no piece, and this is reported as a failed lock instead of
  // throwing.
  if (pieces.empty()) return false;
  return owner != nullptr ? owner->LockByte(1, pieces[0].first) : pages_.File().LockByte(1, pieces[0].first);
}

bool TKRVInternalDBDirectAccessFile::UnlockByte(int32_t position, TKRVFileLockOwner* owner) {
  CheckOpen("UnlockByte");
  const auto pieces = Pieces(position, 1);
  if (pieces.empty()) return false;
  return owner != nullptr ? owner->UnlockByte(1, pieces[0].first) : pages_.File().UnlockByte(1, pieces[0].first);
}

bool TKRVInternalDBDirectAccessFile::IsRegionLocked(int32_t position, int32_t count) {
  CheckOpen("IsRegionLocked");
  for (const auto& [at, n] : Pieces(position, count))
    if (pages_.File().IsRegionLocked(n, at)) return true;
  return false;
}

bool TKRVInternalDBDirectAccessFile::LockRegion(int32_t position, int32_t count) {
  CheckOpen("LockRegion");
  const auto pieces = Pieces(position, count);
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (!pages_.File().LockByte(pieces[i].second, pieces[i].first)) {
      // Unlocking the pieces already taken makes the call all-or-nothing, so a failed attempt
      // holds no part of the range.
      for (size_t k = 0; k < i; ++k) pages_.File().UnlockByte(pieces[k].second, pieces[k].first);
      return false;
    }
  }
  // An empty range, or one lying wholly past the chain, locks nothing and reports false.
  return !pieces.empty();
}

bool TKRVInternalDBDirectAccessFile::UnlockRegion(int32_t position, int32_t count) {
  CheckOpen("UnlockRegion");
  bool all = true;
  // The unlock comes before && so that every piece is still unlocked after one piece fails.
  for (const auto& [at, n] : Pieces(position, count)) all = pages_.File().UnlockByte(n, at) && all;
  return all;
}

}  // namespace korvel
