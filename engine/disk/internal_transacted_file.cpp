#include "engine/disk/internal_transacted_file.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "engine/common/exception.h"
#include "engine/common/little_endian.h"
#include "engine/disk/disk_page_header.h"
#include "engine/stream/compression.h"

namespace korvel {

namespace {

// ceil((stored + 10) / D), which is at least 1 when stored is 0 or more. With D = 472, a stored
// size of 1406 needs 3 pages and 1407 needs 4.
int32_t PagesFor(int64_t stored, int64_t dataSize) {
  return static_cast<int32_t>((stored + TKRVInternalDBTransactedAccessFile::kFileHeaderSize + dataSize - 1) / dataSize);
}

}  // namespace

void TKRVInternalDBTransactedAccessFile::CheckOpen(const char* operation) const {
  if (!IsOpen()) throw KRVError(30389, operation);
}

void TKRVInternalDBTransactedAccessFile::Create(int32_t sessionID) {
  if (IsOpen()) throw KRVError(30383, firstPage_);
  TKRVPinnedPage page = pages_.AddPage(sessionID, pageType_);
  uint8_t* data = page->PageData();
  data[0] = kFileHeaderSize;
  StoreI32(data + 1, 0);
  StoreI32(data + 5, 0);
  data[9] = 0;
  page->Dirty = true;
  firstPage_ = page->PageNo;
}

std::vector<int32_t> TKRVInternalDBTransactedAccessFile::Chain(int32_t sessionID) {
  std::vector<int32_t> chain;
  std::unordered_set<int32_t> seen;
  for (int32_t pageNo = firstPage_; pageNo != -1;) {
    // A page reached a second time means the chain loops, and the walk stops with 20237.
    if (!seen.insert(pageNo).second) throw KRVError(20237);
    // Each page is fetched with the file's page type, so a chain that runs into a page of another
    // type fails on the read.
    TKRVPinnedPage page = pages_.GetPage(sessionID, pageNo, false, static_cast<uint8_t>(pageType_));
    chain.push_back(pageNo);
    pageNo = LoadI32(page->Buffer + kPageNextOffset);
  }
  return chain;
}

TKRVInternalDBTransactedAccessFile::TSize TKRVInternalDBTransactedAccessFile::ReadHeader(int32_t sessionID) {
  TKRVPinnedPage page = pages_.GetPage(sessionID, firstPage_, false, static_cast<uint8_t>(pageType_));
  const uint8_t* data = page->PageData();
  TSize size{LoadI32(data + 1), LoadI32(data + 5), data[9]};
  // A wrong header-size byte, a negative size or an algorithm above 3 is damage (20189).
  if (data[0] != kFileHeaderSize || size.Stored < 0 || size.Uncompressed < 0 || size.Algorithm > 3) throw KRVError(20189);
  // Computed in 64 bits. A stored size larger than every page's data area combined cannot be real
  // and is reported before any buffer is sized from it.
  const int64_t pageArea = int64_t{pages_.Header().TotalPageCount} * pages_.PageDataSize();
  if (size.Stored > pageArea || size.Uncompressed > kMaxContentSize) throw KRVError(30387, size.Uncompressed, size.Stored);
  return size;
}

TKRVInternalDBTransactedAccessFile::TSize TKRVInternalDBTransactedAccessFile::GetSize(int32_t sessionID) {
  CheckOpen("GetSize");
  return ReadHeader(sessionID);
}

void TKRVInternalDBTransactedAccessFile::Delete(int32_t sessionID) {
  CheckOpen("Delete");
  for (int32_t pageNo : Chain(sessionID)) pages_.RemovePage(sessionID, pageNo);
  Close();
}

void TKRVInternalDBTransactedAccessFile::SetSize(int32_t sessionID, int32_t stored, uint8_t algorithm,
                                                 int32_t uncompressed) {
  CheckOpen("SetSize");
  const int64_t dataSize = pages_.PageDataSize();
  std::vector<int32_t> chain = Chain(sessionID);
  // A negative stored size is treated as 0, which still wants one page for the header.
  const int32_t wanted = PagesFor(std::max(stored, 0), dataSize);
  const int32_t have = static_cast<int32_t>(chain.size());
  if (wanted > have) {
    int32_t last = chain.back();
    for (int32_t i = have; i < wanted; ++i) {
      TKRVPinnedPage added = pages_.AddPage(sessionID, pageType_);
      // The previous page is fetched again on each pass because only the newly added page stays
      // pinned across iterations.
      TKRVPinnedPage previous = pages_.GetPage(sessionID, last, false, static_cast<uint8_t>(pageType_));
      StoreI32(previous->Buffer + kPageNextOffset, added->PageNo);
      previous->Dirty = true;
      last = added->PageNo;
    }
  } else if (wanted < have) {
    // wanted is at least 1, so index wanted - 1 always names a page that stays in the chain, and
    // it becomes the new end.
    TKRVPinnedPage newLast = pages_.GetPage(sessionID, chain[static_cast<size_t>(wanted - 1)], false,
                                            static_cast<uint8_t>(pageType_));
    StoreI32(newLast->Buffer + kPageNextOffset, -1);
    newLast->Dirty = true;
    newLast.Release();
    // The cut-off pages are removed in the session, so they go back to free space only when it
    // commits.
    for (int32_t i = wanted; i < have; ++i) pages_.RemovePage(sessionID, chain[static_cast<size_t>(i)]);
  }
  // The header is rewritten last, after the chain already matches the new stored size.
  TKRVPinnedPage first = pages_.GetPage(sessionID, firstPage_, false, static_cast<uint8_t>(pageType_));
  uint8_t* data = first->PageData();
  data[0] = kFileHeaderSize;
  StoreI32(data + 1, stored);
  StoreI32(data + 5, uncompressed);
  data[9] = algorithm;
  first->Dirty = true;
}

void TKRVInternalDBTransactedAccessFile::ReadPayload(int32_t sessionID, uint8_t* buffer, int32_t count,
                                                     int32_t stored) {
  const int32_t dataSize = pages_.PageDataSize();
  int32_t done = 0;
  // Payload starts after the 10-byte header on the first page and at data offset 0 on each later
  // page.
  int32_t offset = kFileHeaderSize;
  std::unordered_set<int32_t> seen;
  for (int32_t pageNo = firstPage_; done < count;) {
    // The chain ended before count bytes were copied, so the stored size promises more than the
    // chain holds.
    if (pageNo == -1) throw KRVError(30388, stored, done, count);
    if (!seen.insert(pageNo).second) throw KRVError(20237);
    TKRVPinnedPage page = pages_.GetPage(sessionID, pageNo, false, static_cast<uint8_t>(pageType_));
    const int32_t piece = std::min(count - done, dataSize - offset);
    std::memcpy(buffer + done, page->PageData() + offset, static_cast<size_t>(piece));
    done += piece;
    offset = 0;
    pageNo = LoadI32(page->Buffer + kPageNextOffset);
  }
}

void TKRVInternalDBTransactedAccessFile::ReadFile(int32_t sessionID, void* buffer, int32_t count) {
  CheckOpen("ReadFile");
  const TSize size = ReadHeader(sessionID);
  // Reading more than the uncompressed content holds is refused before any page is read.
  if (count < 0 || size.Uncompressed < count) throw KRVError(30387, size.Uncompressed, count);
  if (size.Algorithm == 0) {
    // For uncompressed content the stored payload must also cover count, or the header's two sizes
    // disagree.
    if (size.Stored < count) throw KRVError(30388, size.Stored, size.Stored, count);
    ReadPayload(sessionID, static_cast<uint8_t*>(buffer), count, size.Stored);
    return;
  }
  // Compressed content can only be decompressed whole, so the full stored payload is read even for
  // a short count.
  std::vector<uint8_t> stored(static_cast<size_t>(size.Stored));
  ReadPayload(sessionID, stored.data(), size.Stored, size.Stored);
  int64_t produced = size.Uncompressed;
  KRVBuffer plain;
  // The content must come out at exactly the size the header promises.
  if (size.Uncompressed == 0 ||
      !DecompressBuffer(static_cast<TKRVCompressionAlgorithm>(size.Algorithm), stored.data(), size.Stored, produced,
                        plain) ||
      produced != size.Uncompressed)
    throw KRVError(20189);
  // count is no larger than Uncompressed, which equals the decompressed length here, so the copy
  // stays inside plain.
  std::memcpy(buffer, plain.data(), static_cast<size_t>(count));
}

std::vector<uint8_t> TKRVInternalDBTransactedAccessFile::ReadAll(int32_t sessionID) {
  CheckOpen("ReadFile");
  // The header is read here only for the buffer size; ReadFile reads it again and applies its own
  // checks.
  std::vector<uint8_t> content(static_cast<size_t>(ReadHeader(sessionID).Uncompressed));
  ReadFile(sessionID, content.data(), static_cast<int32_t>(content.size()));
  return content;
}

void TKRVInternalDBTransactedAccessFile::WriteFile(int32_t sessionID, const void* buffer, int compressionMode,
                                                   uint8_t algorithm, int32_t count) {
  CheckOpen("WriteFile");
  const uint8_t* payload = static_cast<const uint8_t*>(buffer);
  int32_t stored = std::max(count, 0);
  KRVBuffer compressed;
  // Empty content or algorithm 0 stores the bytes as given, with the algorithm field set to 0. An
  // empty file is therefore always written as uncompressed.
  if (algorithm != 0 && stored > 0) {
    int64_t size = 0;
    if (!CompressBuffer(static_cast<TKRVCompressionAlgorithm>(algorithm), compressionMode, buffer, count, compressed,
                        size) ||
        size > INT32_MAX)
      throw KRVError(20187);
    payload = compressed.data();
    stored = static_cast<int32_t>(size);
  } else {
    algorithm = 0;
  }
  // The chain is resized and the header written before any payload is copied, so the loop below
  // finds every page it needs.
  SetSize(sessionID, stored, algorithm, std::max(count, 0));
  const int32_t dataSize = pages_.PageDataSize();
  int32_t done = 0;
  int32_t offset = kFileHeaderSize;
  // The pageNo check stops the copy if the chain is shorter than SetSize made it.
  for (int32_t pageNo = firstPage_; done < stored && pageNo != -1;) {
    TKRVPinnedPage page = pages_.GetPage(sessionID, pageNo, false, static_cast<uint8_t>(pageType_));
    const int32_t piece = std::min(stored - done, dataSize - offset);
    std::memcpy(page->PageData() + offset, payload + done, static_cast<size_t>(piece));
    page->Dirty = true;
    done += piece;
    offset = 0;
    pageNo = LoadI32(page->Buffer + kPageNextOffset);
  }
}

}  // namespace korvel
