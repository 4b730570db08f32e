// TKRVInternalDBTransactedAccessFile: a file inside the database, stored as a chain of pages
// of one type linked through the page header's next-page field and read and written through
// a session's pages, so that it changes with the session's commit or rollback. The system
// directory, the table list and each table's metadata and most-updated files are such files.
//
// The first page's data area starts with a 10-byte header: 0 header size u8 (10), 1 stored
// size i32 (payload bytes in the chain, compressed when compressed), 5 uncompressed size
// i32, 9 compression algorithm u8 (0 "NONE", 1 "ZLIB", 2 "BZIP", 3 "PPM"). The payload
// follows from data offset 10 of the first page and from data offset 0 of each further page;
// a stored size s takes ceil((s + 10) / D) pages. An uncompressed file's uncompressed size
// equals its stored size, and an empty file is stored uncompressed.
//
// Every call takes the session and raises "Cannot perform this operation (%s) on closed
// internal file" (30389) when no file is open. A header whose stored size could not fit the
// page area, or whose uncompressed size passes kMaxContentSize, is damage (30387). Chains are walked at most once round the
// page area: a chain that loops or leaves the file's page type is damage (20237, 20153).
// Pages that shrinking cuts off the chain are removed in the session and so return to free
// space when it commits.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/disk/disk_page_manager.h"

namespace korvel {

class TKRVInternalDBTransactedAccessFile {
 public:
  static constexpr int kFileHeaderSize = 10;
  // The most an internal file's content may hold uncompressed. Internal files hold schemas,
  // lists and counters; the bound keeps a damaged size from asking for gigabytes before a
  // byte is read.
  static constexpr int32_t kMaxContentSize = 64 * 1024 * 1024;

  struct TSize {
    int32_t Stored = 0;
    int32_t Uncompressed = 0;
    uint8_t Algorithm = 0;
  };

  TKRVInternalDBTransactedAccessFile(TKRVDiskPageManager& pages, uint16_t pageType)
      : pages_(pages), pageType_(pageType) {}

  // A new, empty file: one page. 30383 when a file is open.
  void Create(int32_t sessionID);
  void Open(int32_t firstPage) { firstPage_ = firstPage; }
  void Close() { firstPage_ = -1; }
  bool IsOpen() const { return firstPage_ >= 0; }
  int32_t FirstPage() const { return firstPage_; }
  uint16_t PageType() const { return pageType_; }

  // Removes every page of the chain in the session and closes the file.
  void Delete(int32_t sessionID);
  TSize GetSize(int32_t sessionID);
  // Adjusts the chain to `stored` bytes and writes the header.
  void SetSize(int32_t sessionID, int32_t stored, uint8_t algorithm, int32_t uncompressed);
  // `count` bytes of the uncompressed content. 30387 when the file holds fewer, 30388 when
  // the chain ends early, 20189 when compressed content does not decompress to exactly its
  // uncompressed size.
  void ReadFile(int32_t sessionID, void* buffer, int32_t count);
  // The whole uncompressed content.
  std::vector<uint8_t> ReadAll(int32_t sessionID);
  // Stores `count` bytes, compressed when `algorithm` is not 0 (20187 when that fails).
  void WriteFile(int32_t sessionID, const void* buffer, int compressionMode, uint8_t algorithm, int32_t count);

 private:
  void CheckOpen(const char* operation) const;
  // The page numbers of the chain, first to last.
  std::vector<int32_t> Chain(int32_t sessionID);
  TSize ReadHeader(int32_t sessionID);
  void ReadPayload(int32_t sessionID, uint8_t* buffer, int32_t count, int32_t stored);

  TKRVDiskPageManager& pages_;
  uint16_t pageType_;
  int32_t firstPage_ = -1;
};

}  // namespace korvel
