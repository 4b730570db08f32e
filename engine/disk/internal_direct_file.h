// TKRVInternalDBDirectAccessFile: a file inside the database that is read and written
// straight on disk, outside every session, and whose bytes serve mostly as targets of
// byte-range locks (the session slots, and each table's lock slots). Its pages form a chain
// of one type; they are never enciphered and carry no data checksum, because they are
// written in pieces.
//
// The first page's data area starts with a 10-byte header: 0 header size u8 (10), 1 size
// i32, the rest zero. Byte p of the file lies in chain page (p + 10) div D at page offset
// 40 + (p + 10) mod D. The chain's page numbers are kept in memory, so a lock of byte k
// costs one system call. The file's own lock is byte 0 of its first page.
//
// Opening walks the chain from the page headers on disk, checking each page's type ("Invalid
// PageType found: %d but wanted: %d", 20155); the size is the stored size, lowered to what
// the chain can hold when the chain is shorter than the size says.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/disk/disk_page_manager.h"

namespace korvel {

class TKRVInternalDBDirectAccessFile {
 public:
  static constexpr int kFileHeaderSize = 10;

  TKRVInternalDBDirectAccessFile(TKRVDiskPageManager& pages, uint16_t pageType) : pages_(pages), pageType_(pageType) {}

  // A new file of `size` bytes, added in the system session (it reaches the disk when that
  // session commits). 20157 when a file is open.
  void Create(int32_t size);
  void Open(int32_t firstPage);
  void Close();
  bool IsOpen() const { return !chain_.empty(); }
  int32_t FirstPage() const { return chain_.empty() ? -1 : chain_.front(); }
  // Removes every page in the system session and closes the file.
  void Delete();
  int32_t GetSize() const { return size_; }
  const std::vector<int32_t>& Chain() const { return chain_; }

  // 20159 when `position` lies past the end; 20158 for a write past the end.
  void DirectReadBuffer(void* buffer, int32_t count, int32_t position);
  void DirectWriteBuffer(const void* buffer, int32_t count, int32_t position);

  bool LockFile();
  bool UnlockFile();
  // Locks byte `position` of the file (through `owner`, or the process's own owner).
  bool LockByte(int32_t position, TKRVFileLockOwner* owner = nullptr);
  bool UnlockByte(int32_t position, TKRVFileLockOwner* owner = nullptr);
  bool IsByteLocked(int32_t position) { return IsRegionLocked(position, 1); }
  // One probe per chain page the range touches, stopping at the first locked piece.
  bool IsRegionLocked(int32_t position, int32_t count);
  // Locks a range with one lock per chain page it touches; when a piece cannot be had, the
  // pieces taken are given back and the answer is false.
  bool LockRegion(int32_t position, int32_t count);
  bool UnlockRegion(int32_t position, int32_t count);

  // The file positions of a range, one piece (position, count) per chain page.
  std::vector<std::pair<int64_t, int32_t>> Pieces(int32_t position, int32_t count) const;

 private:
  void CheckOpen(const char* operation) const;
  int32_t Capacity() const;
  // Calls f(chain page, offset in the page, bytes, offset in the range) for each chain page
  // that the range touches.
  template <class F>
  void ForEachPiece(int32_t position, int32_t count, F&& f) const;

  TKRVDiskPageManager& pages_;
  uint16_t pageType_;
  std::vector<int32_t> chain_;
  int32_t size_ = 0;
};

}  // namespace korvel
