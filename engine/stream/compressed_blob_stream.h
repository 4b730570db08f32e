// TKRVCompressedBLOBStream: a BLOB value stored as a block-compressed stream over an
// underlying stream (normally a TKRVTemporaryStream holding the stored bytes of one BLOB),
// so that any position of a large value can be read by decompressing one block.
//
// Stored form, algorithm "NONE": the raw bytes of the value from the start position on.
// Any other algorithm: blocks one after another from the start position, each a 20-byte
// header followed by the block's compressed bytes:
//
//   offset 0   4  compressed size (signed)
//   offset 4   4  uncompressed size (signed)
//   offset 8   4  CRC-32 of the uncompressed bytes (register from 0, no inversion)
//   offset 12  8  distance to the next header (signed), always 20 + compressed size
//
// Every block holds exactly BlockSize uncompressed bytes except the last, which holds the
// rest (1..BlockSize); position p lies in block p / BlockSize at offset p % BlockSize.
//
// Opening validates every header it reads: sizes that are not positive, an uncompressed
// size above BlockSize (or a short block that is not the last), a distance other than
// 20 + compressed size and compressed bytes beyond the end of the underlying stream all
// end in an engine error, never in a large allocation or a read out of bounds.
//
// Writing only appends (a write before the end writes nothing and answers 0); a partial
// last block is decompressed, filled up and written again in place. SetSize grows with
// zero bytes or cuts. The most recently read or written block is kept uncompressed, so
// reading a value piece by piece decompresses each block once. Failures raise
// EKRVException with the native codes listed at each operation; a failed write keeps the
// blocks completed before the failure.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/common/memory_manager.h"
#include "engine/common/stream.h"
#include "engine/stream/compression.h"

namespace korvel {

inline constexpr int kCompressedBlockHeaderSize = 20;

// The numbers a compressed BLOB stream needs besides its stored bytes.
struct TKRVCompressedStreamDescriptor {
  int32_t BlockSize = 0;
  int64_t BlockCount = 0;
  int64_t UncompressedSize = 0;
  int64_t StartPosition = 0;
  uint8_t CompressionAlgorithm = 0;
  uint8_t CompressionMode = 0;
};

// One block header and where it lies in the underlying stream.
struct TKRVCompressedStreamBlockHeader {
  int32_t CompressedSize = 0;
  int32_t UncompressedSize = 0;
  uint32_t Crc32 = 0;
  int64_t NextHeaderOffset = 0;
  int64_t Position = 0;
};

// The block headers of a stream in memory. Capacity grows by a step that starts at 10
// entries and doubles up to 10000.
class TKRVCompressedStreamBlockHeadersArray {
 public:
  int64_t Count() const { return count_; }
  int64_t Capacity() const { return capacity_; }
  TKRVCompressedStreamBlockHeader Get(int64_t index) const;
  void Set(int64_t index, const TKRVCompressedStreamBlockHeader& header);
  void Add(const TKRVCompressedStreamBlockHeader& header);
  // Keeps the first `count` entries (count <= Count()).
  void Truncate(int64_t count);

 private:
  static constexpr int64_t kEntrySize = 32;
  KRVBuffer items_;
  int64_t count_ = 0;
  int64_t capacity_ = 0;
  int64_t growthStep_ = 10;
};

class TKRVCompressedBLOBStream : public TKRVStream {
 public:
  // The default BlockSize of a new stream by compression mode: mode 0: 102400; 1..3:
  // 524288; 4..6: 1048576; 7..9: 1572864.
  static int32_t DefaultBlockSize(int mode);

  // Opens the stream over `underlying`, which must outlive it.
  // A new stream starts empty (block count and size 0, BlockSize its default when 0).
  // Otherwise the header table is loaded: the descriptor's BlockCount headers from the
  // start position on. With `partialLoad` the stored bytes may end early: the headers
  // found up to there are taken. Raises 10103 when the start position cannot be reached,
  // 10080 when it lies past the end, 10082 when the stream ends before a header or its
  // bytes, 10083 for a wrong next-header distance, 40100 for impossible header sizes,
  // 10081 when a "NONE" stream is shorter than its size, 20149 for BlockSize 0, 40101 for
  // a negative BlockSize and 40102 for an unknown algorithm.
  TKRVCompressedBLOBStream(TKRVStream& underlying, bool partialLoad, bool isNew,
                           const TKRVCompressedStreamDescriptor& descriptor);
  // The same, owning the underlying stream.
  TKRVCompressedBLOBStream(std::unique_ptr<TKRVStream> underlying, bool partialLoad, bool isNew,
                           const TKRVCompressedStreamDescriptor& descriptor);
  TKRVCompressedBLOBStream(const TKRVCompressedBLOBStream&) = delete;
  TKRVCompressedBLOBStream& operator=(const TKRVCompressedBLOBStream&) = delete;
  ~TKRVCompressedBLOBStream() override;

  // Reads from the uncompressed position. 10086 for a short read of the stored bytes,
  // 10087 when a block does not decompress, 10088 when it decompresses to a size other
  // than its header's, 10089 when its CRC-32 differs from the header's, 10090 for a block
  // that cannot hold the position.
  int64_t Read(void* buffer, int64_t count) override;
  // Appends at the end; answers 0 and changes nothing when the position is before the
  // end. A position past the end first fills the gap with zero bytes (10092 when the size
  // does not come out right). 10085 when a block does not compress, 10099 when the
  // underlying stream cannot be positioned, 10100 and 10101 for short writes of a header
  // and of compressed bytes. "NONE" streams write straight through at any position.
  int64_t Write(const void* buffer, int64_t count) override;
  // Origin Beginning, Current or End; any other origin leaves the position.
  int64_t Seek(int64_t offset, TKRVSeekOrigin origin) override;
  int64_t Size() override { return size_; }
  // Grows with zero bytes, one block at a time, or cuts: the block holding the new end is
  // compressed again with its first bytes and the underlying stream cut after it (10093
  // when its size does not come out right, 10094 when it cannot be positioned). The same
  // size changes nothing. A position beyond the new size moves back to it.
  void SetSize(int64_t newSize) override;

  // (1 - compressed bytes / uncompressed size) x 100; 0 for "NONE" and an empty stream.
  double CompressionRatio() const;
  // The current block size, block count, size, start position, algorithm and mode.
  TKRVCompressedStreamDescriptor Descriptor() const;
  // Bytes the stream occupies in the underlying stream from the start position.
  int64_t StoredSize() const;
  const TKRVCompressedStreamBlockHeadersArray& BlockHeaders() const { return headers_; }
  // How many blocks this stream has decompressed so far.
  int64_t BlocksDecompressed() const { return blocksDecompressed_; }
  TKRVStream& UnderlyingStream() { return *underlying_; }

 private:
  void Open(bool partialLoad, bool isNew, int64_t blockCount, int64_t uncompressedSize);
  void LoadBlockHeaders(bool partialLoad, int64_t blockCount);
  bool Compressed() const { return algorithm_ != TKRVCompressionAlgorithm::None; }
  // End of the last block in the underlying stream.
  int64_t BlocksEnd() const;
  // Decompresses block `index` into the cache unless it is there.
  void LoadBlock(int64_t index);
  // Loads block `index` and takes its bytes out of the cache, which is left empty, for a
  // caller that changes them and writes the block again.
  KRVBuffer TakeBlock(int64_t index);
  // Compresses `count` bytes as block `index` (existing or the next one) at `headerPos`
  // and records its header; the bytes become the cached block.
  void WriteBlock(int64_t index, KRVBuffer&& data, int32_t count, int64_t headerPos);
  // Writes an already compressed block.
  void StoreBlock(int64_t index, const uint8_t* compressed, int32_t compressedSize, int32_t uncompressedSize,
                  uint32_t crc, int64_t headerPos);
  // Appends bytes at the end of the value, filling a partial last block first.
  void Append(const uint8_t* data, int64_t count);
  void Grow(int64_t newSize);
  void Cut(int64_t newSize);
  void DropCacheFrom(int64_t index);

  std::unique_ptr<TKRVStream> owned_;
  TKRVStream* underlying_;
  TKRVCompressionAlgorithm algorithm_;
  int mode_;
  int32_t blockSize_;
  int64_t startPosition_;
  int64_t size_ = 0;
  int64_t position_ = 0;
  TKRVCompressedStreamBlockHeadersArray headers_;
  KRVBuffer cache_;
  int64_t cacheBlock_ = -1;
  int64_t blocksDecompressed_ = 0;
};

}  // namespace korvel
