/*
 * Presents a BLOB held in an underlying stream from a start position as a seekable stream, stored
 * either plain or as a chain of compressed blocks. Each block is a 20-byte header, holding the
 * compressed size, the uncompressed size, a CRC-32 of the plain bytes and the offset to the next
 * header, followed directly by the compressed bytes. An in-memory header table mirrors these
 * headers, adding each one's position. Reads decompress one block at a time into a one-block
 * cache. Writes to a compressed stream only append, filling the partial last block first. Resizing
 * adds zero blocks or cuts at a block boundary, and Descriptor returns what the constructor needs
 * to reopen the stream.
 */
#include "engine/stream/compressed_blob_stream.h"

#include <algorithm>
#include <cstring>

#include "engine/common/crc32.h"
#include "engine/common/exception.h"
#include "engine/common/little_endian.h"

namespace korvel {

namespace {

constexpr int64_t kHeaderSize = kCompressedBlockHeaderSize;
constexpr int64_t kMaxGrowthStep = 10000;

// a + b in 64 bits, wrapping instead of overflowing; only for positions shown in messages.
int64_t WrappedSum(int64_t a, int64_t b) {
  // Unsigned addition wraps instead of being undefined on overflow.
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

}  // namespace

// ---- header table ----

TKRVCompressedStreamBlockHeader TKRVCompressedStreamBlockHeadersArray::Get(int64_t index) const {
  // Each table entry stores the header fields at fixed offsets, including Position, which the
  // on-stream header does not hold. There is no bounds check, so index must be below the capacity.
  const uint8_t* p = items_.data() + index * kEntrySize;
  TKRVCompressedStreamBlockHeader h;
  h.CompressedSize = LoadI32(p);
  h.UncompressedSize = LoadI32(p + 4);
  h.Crc32 = LoadU32(p + 8);
  h.NextHeaderOffset = LoadI64(p + 16);
  h.Position = LoadI64(p + 24);
  return h;
}

void TKRVCompressedStreamBlockHeadersArray::Set(int64_t index, const TKRVCompressedStreamBlockHeader& h) {
  uint8_t* p = items_.data() + index * kEntrySize;
  StoreI32(p, h.CompressedSize);
  StoreI32(p + 4, h.UncompressedSize);
  StoreU32(p + 8, h.Crc32);
  StoreI64(p + 16, h.NextHeaderOffset);
  StoreI64(p + 24, h.Position);
}

void TKRVCompressedStreamBlockHeadersArray::Add(const TKRVCompressedStreamBlockHeader& header) {
  if (count_ == capacity_) {
    // Capacity grows by the current step, and the step then doubles up to 10000 entries. Growth is
    // therefore geometric for short tables and linear by 10000 for long ones.
    int64_t capacity = capacity_ + growthStep_;
    items_.Resize(static_cast<size_t>(capacity * kEntrySize));
    capacity_ = capacity;
    growthStep_ = std::min(growthStep_ * 2, kMaxGrowthStep);
  }
  Set(count_++, header);
}

// Can only shrink the table. A negative count empties it, and a count above the current one
// changes nothing.
void TKRVCompressedStreamBlockHeadersArray::Truncate(int64_t count) { count_ = std::clamp<int64_t>(count, 0, count_); }

// ---- stream ----

int32_t TKRVCompressedBLOBStream::DefaultBlockSize(int mode) {
  // New streams whose block size is 0 get one by mode: 100 KiB for mode 0 or below, 512 KiB for
  // modes 1 to 3, 1 MiB for modes 4 to 6 and 1.5 MiB above that.
  if (mode <= 0) return 102400;
  if (mode <= 3) return 524288;
  if (mode <= 6) return 1048576;
  return 1572864;
}

// Does not own `underlying`, which must outlive the stream. The overload below takes ownership and
// rejects a null stream with 10108.
TKRVCompressedBLOBStream::TKRVCompressedBLOBStream(TKRVStream& underlying, bool partialLoad, bool isNew,
                                                   const TKRVCompressedStreamDescriptor& descriptor)
    : underlying_(&underlying),
      algorithm_(static_cast<TKRVCompressionAlgorithm>(descriptor.CompressionAlgorithm)),
      mode_(descriptor.CompressionMode),
      blockSize_(descriptor.BlockSize),
      startPosition_(descriptor.StartPosition) {
  Open(partialLoad, isNew, descriptor.BlockCount, descriptor.UncompressedSize);
}

TKRVCompressedBLOBStream::TKRVCompressedBLOBStream(std::unique_ptr<TKRVStream> underlying, bool partialLoad,
                                                   bool isNew, const TKRVCompressedStreamDescriptor& descriptor)
    : owned_(std::move(underlying)),
      underlying_(owned_.get()),
      algorithm_(static_cast<TKRVCompressionAlgorithm>(descriptor.CompressionAlgorithm)),
      mode_(descriptor.CompressionMode),
      blockSize_(descriptor.BlockSize),
      startPosition_(descriptor.StartPosition) {
  if (underlying_ == nullptr) throw KRVError(10108);
  Open(partialLoad, isNew, descriptor.BlockCount, descriptor.UncompressedSize);
}

TKRVCompressedBLOBStream::~TKRVCompressedBLOBStream() = default;

void TKRVCompressedBLOBStream::Open(bool partialLoad, bool isNew, int64_t blockCount, int64_t uncompressedSize) {
  // Only algorithm values up to Ppm are accepted.
  if (static_cast<uint8_t>(algorithm_) > static_cast<uint8_t>(TKRVCompressionAlgorithm::Ppm))
    throw KRVError(40102, static_cast<int>(algorithm_));
  // The start position must be reachable exactly. Every later offset is relative to it.
  if (startPosition_ < 0 || underlying_->Seek(startPosition_, TKRVSeekOrigin::Beginning) != startPosition_)
    throw KRVError(10103, startPosition_, underlying_->Position(), underlying_->Size());

  if (!Compressed()) {
    // A plain stream's size comes from the descriptor, or is 0 when new. With partialLoad, the
    // underlying stream may be shorter than that size.
    size_ = isNew ? 0 : uncompressedSize;
    int64_t available = underlying_->Size() - startPosition_;
    if (size_ < 0 || (!partialLoad && available < size_))
      throw KRVError(10081, underlying_->Size(), WrappedSum(startPosition_, size_));
    return;
  }

  // Only a new stream receives a default block size. An existing one recorded with 0 fails with
  // 20149, and a negative one fails with 40101.
  if (isNew && blockSize_ == 0) blockSize_ = DefaultBlockSize(mode_);
  if (blockSize_ == 0) throw KRVError(20149);
  if (blockSize_ < 0) throw KRVError(40101, blockSize_);
  // Copies in and out go block by block, so each block is compressed or decompressed once.
  SetCopyBlockSize(blockSize_);
  // The headers of an existing stream are loaded at once. The descriptor's uncompressed size is
  // not used here: size_ is recomputed from the blocks.
  if (!isNew) LoadBlockHeaders(partialLoad, blockCount);
}

void TKRVCompressedBLOBStream::LoadBlockHeaders(bool partialLoad, int64_t blockCount) {
  int64_t streamSize = underlying_->Size();
  if (blockCount < 0) throw KRVError(40100, blockCount, startPosition_, 0, 0, blockSize_);
  if (blockCount > 0 && startPosition_ > streamSize)
    throw KRVError(10080, startPosition_, underlying_->Position(), streamSize);

  // Every header needs 20 bytes of the stream, so a damaged block count cannot make the
  // table grow beyond what the stream holds.
  int64_t pos = startPosition_;
  int64_t total = 0;
  for (int64_t i = 0; i < blockCount; ++i) {
    // With partialLoad, running out of data ends the load early, keeping the blocks read so far.
    // Inconsistent header fields still throw.
    if (streamSize - pos < kHeaderSize) {
      if (partialLoad) break;
      throw KRVError(10082, streamSize, pos + kHeaderSize);
    }
    uint8_t raw[kHeaderSize];
    int64_t got = 0;
    if (underlying_->Seek(pos, TKRVSeekOrigin::Beginning) == pos) got = underlying_->Read(raw, kHeaderSize);
    if (got != kHeaderSize) {
      if (partialLoad) break;
      throw KRVError(10082, streamSize, pos + kHeaderSize);
    }
    TKRVCompressedStreamBlockHeader h;
    h.CompressedSize = LoadI32(raw);
    h.UncompressedSize = LoadI32(raw + 4);
    h.Crc32 = LoadU32(raw + 8);
    // The on-stream header packs the 8-byte next offset at byte 12, giving 4+4+4+8 = 20 bytes.
    h.NextHeaderOffset = LoadI64(raw + 12);
    h.Position = pos;

    // Checks that each block holds between 1 and blockSize_ plain bytes. This invariant lets Read
    // find a block by position_ / blockSize_.
    if (h.CompressedSize <= 0 || h.UncompressedSize <= 0 || h.UncompressedSize > blockSize_)
      throw KRVError(40100, i, pos, h.CompressedSize, h.UncompressedSize, blockSize_);
    if (i > 0) {
      // Only the last block may be short.
      TKRVCompressedStreamBlockHeader previous = headers_.Get(i - 1);
      if (previous.UncompressedSize != blockSize_)
        throw KRVError(40100, i - 1, previous.Position, previous.CompressedSize, previous.UncompressedSize, blockSize_);
    }
    // Blocks must be contiguous, with each next header directly after this block's data. For
    // example, compressed size 300 needs an offset of 320.
    if (h.NextHeaderOffset != kHeaderSize + h.CompressedSize)
      throw KRVError(10083, WrappedSum(pos, h.NextHeaderOffset), pos, streamSize);
    if (streamSize - pos - kHeaderSize < h.CompressedSize) {
      if (partialLoad) break;
      throw KRVError(10082, streamSize, pos + kHeaderSize + h.CompressedSize);
    }
    headers_.Add(h);
    total += h.UncompressedSize;
    pos += h.NextHeaderOffset;
  }
  // The size is the sum of the blocks actually loaded, which with partialLoad may be fewer than
  // blockCount.
  size_ = total;
}

int64_t TKRVCompressedBLOBStream::BlocksEnd() const {
  int64_t n = headers_.Count();
  if (n == 0) return startPosition_;
  TKRVCompressedStreamBlockHeader last = headers_.Get(n - 1);
  // The first byte after the last block's data, or the start position when there are no blocks.
  // New blocks go here.
  return last.Position + last.NextHeaderOffset;
}

// Gives the bytes the stream occupies in the underlying stream, headers included.
int64_t TKRVCompressedBLOBStream::StoredSize() const { return Compressed() ? BlocksEnd() - startPosition_ : size_; }

void TKRVCompressedBLOBStream::DropCacheFrom(int64_t index) {
  // Drops the cache when the cached block is at or after `index`, since those blocks are being
  // rewritten or removed.
  if (cacheBlock_ >= index) {
    cache_.Reset();
    cacheBlock_ = -1;
  }
}

void TKRVCompressedBLOBStream::LoadBlock(int64_t index) {
  // The one-block cache avoids decompressing a block again on consecutive reads within it.
  if (cacheBlock_ == index) return;
  TKRVCompressedStreamBlockHeader h = headers_.Get(index);
  int64_t dataPos = h.Position + kHeaderSize;
  KRVBuffer compressed(static_cast<size_t>(h.CompressedSize));
  int64_t got = 0;
  if (underlying_->Seek(dataPos, TKRVSeekOrigin::Beginning) == dataPos)
    got = underlying_->Read(compressed.data(), h.CompressedSize);
  if (got != h.CompressedSize) throw KRVError(10086, dataPos, underlying_->Size(), h.CompressedSize, got);

  int64_t produced = h.UncompressedSize;
  KRVBuffer plain;
  // Counted before decompression, so failed attempts are included.
  ++blocksDecompressed_;
  if (!DecompressBuffer(algorithm_, compressed.data(), h.CompressedSize, produced, plain))
    throw KRVError(10087, static_cast<int>(algorithm_), h.CompressedSize, h.UncompressedSize);
  // Both the decompressed length and the CRC must match the header before the block is cached.
  if (produced != h.UncompressedSize) throw KRVError(10088, produced, h.UncompressedSize);
  uint32_t crc = Crc32(plain.data(), static_cast<size_t>(produced));
  if (crc != h.Crc32) throw KRVError(10089, crc, h.Crc32);
  cache_ = std::move(plain);
  cacheBlock_ = index;
}

KRVBuffer TKRVCompressedBLOBStream::TakeBlock(int64_t index) {
  LoadBlock(index);
  // Marks the cache empty before moving the buffer out, so the moved-from cache_ is never taken
  // for block `index`.
  cacheBlock_ = -1;
  return std::move(cache_);
}

void TKRVCompressedBLOBStream::StoreBlock(int64_t index, const uint8_t* compressed, int32_t compressedSize,
                                          int32_t uncompressedSize, uint32_t crc, int64_t headerPos) {
  TKRVCompressedStreamBlockHeader h;
  h.CompressedSize = compressedSize;
  h.UncompressedSize = uncompressedSize;
  h.Crc32 = crc;
  h.NextHeaderOffset = kHeaderSize + compressedSize;
  h.Position = headerPos;
  uint8_t raw[kHeaderSize];
  StoreI32(raw, h.CompressedSize);
  StoreI32(raw + 4, h.UncompressedSize);
  StoreU32(raw + 8, h.Crc32);
  StoreI64(raw + 12, h.NextHeaderOffset);

  // The cache is dropped before writing, so a failed write leaves no stale block cached.
  DropCacheFrom(index);
  if (underlying_->Seek(headerPos, TKRVSeekOrigin::Beginning) != headerPos)
    throw KRVError(10099, headerPos, underlying_->Position(), underlying_->Size());
  int64_t written = underlying_->Write(raw, kHeaderSize);
  if (written != kHeaderSize) throw KRVError(10100, headerPos, underlying_->Size(), kHeaderSize, written);
  written = underlying_->Write(compressed, compressedSize);
  if (written != compressedSize)
    throw KRVError(10101, headerPos + kHeaderSize, underlying_->Size(), compressedSize, written);
  // The table entry changes only after the header and data are fully written. Rewriting a block
  // updates it in place, and a new block is appended.
  if (index < headers_.Count()) headers_.Set(index, h);
  else headers_.Add(h);
}

void TKRVCompressedBLOBStream::WriteBlock(int64_t index, KRVBuffer&& data, int32_t count, int64_t headerPos) {
  // The CRC covers the plain bytes, which LoadBlock checks after decompressing.
  uint32_t crc = Crc32(data.data(), static_cast<size_t>(count));
  KRVBuffer compressed;
  int64_t compressedSize = 0;
  // Rejects results whose compressed size plus the 20-byte header would not fit the 32-bit
  // next-header offset.
  if (!CompressBuffer(algorithm_, mode_, data.data(), count, compressed, compressedSize) ||
      compressedSize > INT32_MAX - kHeaderSize)
    throw KRVError(10085, static_cast<int>(algorithm_), mode_, count, compressedSize);
  StoreBlock(index, compressed.data(), static_cast<int32_t>(compressedSize), count, crc, headerPos);
  // Keeps the plain data as the cache. StoreBlock has already dropped the old cache, so this one
  // is current.
  cache_ = std::move(data);
  cacheBlock_ = index;
}

void TKRVCompressedBLOBStream::Append(const uint8_t* data, int64_t count) {
  int64_t n = headers_.Count();
  if (n > 0) {
    TKRVCompressedStreamBlockHeader last = headers_.Get(n - 1);
    if (last.UncompressedSize < blockSize_) {
      // Fill up the partial last block and write it again in place. Nothing follows it,
      // so a larger result overlaps nothing; a smaller one leaves the stream shorter.
      auto take = static_cast<int32_t>(std::min<int64_t>(blockSize_ - last.UncompressedSize, count));
      int32_t filled = last.UncompressedSize + take;
      KRVBuffer block = TakeBlock(n - 1);
      block.Resize(static_cast<size_t>(filled));
      std::memcpy(block.data() + last.UncompressedSize, data, static_cast<size_t>(take));
      int64_t oldEnd = BlocksEnd();
      WriteBlock(n - 1, std::move(block), filled, last.Position);
      size_ += take;
      data += take;
      count -= take;
      // The underlying stream is trimmed only when nothing more is appended and the rewritten
      // block ended earlier than before.
      if (count == 0 && BlocksEnd() < oldEnd) {
        underlying_->SetSize(BlocksEnd());
        if (underlying_->Size() != BlocksEnd()) throw KRVError(10093, underlying_->Size(), BlocksEnd());
      }
    }
  }
  while (count > 0) {
    auto take = static_cast<int32_t>(std::min<int64_t>(blockSize_, count));
    KRVBuffer block(static_cast<size_t>(take));
    std::memcpy(block.data(), data, static_cast<size_t>(take));
    WriteBlock(headers_.Count(), std::move(block), take, BlocksEnd());
    size_ += take;
    data += take;
    count -= take;
  }
}

void TKRVCompressedBLOBStream::Grow(int64_t newSize) {
  if (newSize <= size_) throw KRVError(10098, newSize, size_, newSize - size_);
  KRVBuffer zeros(static_cast<size_t>(std::min<int64_t>(blockSize_, newSize - size_)));
  // Whole blocks of zeros all compress the same way: compress the first one only.
  KRVBuffer zeroBlock;
  int64_t zeroBlockSize = 0;
  uint32_t zeroCrc = 0;
  while (size_ < newSize) {
    // take reaches the next block boundary or newSize. For example, with blockSize_ 1000, size_
    // 2500 and newSize 5200, take is 500, then 1000, 1000, and finally 200.
    int64_t take = std::min<int64_t>(blockSize_ - size_ % blockSize_, newSize - size_);
    // A full zero block is compressed once and its bytes and CRC stored again for every further
    // full block. Partial pieces go through Append, which also fills an existing partial last
    // block.
    if (take == blockSize_) {
      if (zeroBlock.empty()) {
        zeroCrc = Crc32(zeros.data(), static_cast<size_t>(blockSize_));
        if (!CompressBuffer(algorithm_, mode_, zeros.data(), blockSize_, zeroBlock, zeroBlockSize) ||
            zeroBlockSize > INT32_MAX - kHeaderSize)
          throw KRVError(10085, static_cast<int>(algorithm_), mode_, blockSize_, zeroBlockSize);
      }
      StoreBlock(headers_.Count(), zeroBlock.data(), static_cast<int32_t>(zeroBlockSize), blockSize_, zeroCrc,
                 BlocksEnd());
      size_ += take;
    } else {
      Append(zeros.data(), take);
    }
  }
}

void TKRVCompressedBLOBStream::Cut(int64_t newSize) {
  // For example, with blockSize_ 1000 and newSize 2500, blocks 0 and 1 are kept whole, and block 2
  // is rewritten with its first 500 bytes as the new last block.
  int64_t keep = newSize / blockSize_;
  int64_t rest = newSize % blockSize_;
  if (rest > 0) {
    // The block holding the new end becomes the last block, with its first bytes only.
    KRVBuffer part = TakeBlock(keep);
    part.Resize(static_cast<size_t>(rest));
    WriteBlock(keep, std::move(part), static_cast<int32_t>(rest), headers_.Get(keep).Position);
    headers_.Truncate(keep + 1);
  } else {
    // Cutting at a block boundary needs no rewrite, only removing the later headers and any cached
    // later block. A newSize of 0 leaves no blocks, so the end is the start position.
    headers_.Truncate(keep);
    DropCacheFrom(keep);
  }
  size_ = newSize;
  int64_t end = BlocksEnd();
  // The underlying stream is cut to the end of the last block, then positioned there for later
  // appends.
  underlying_->SetSize(end);
  if (underlying_->Size() != end) throw KRVError(10093, underlying_->Size(), end);
  if (underlying_->Seek(end, TKRVSeekOrigin::Beginning) != end)
    throw KRVError(10094, end, underlying_->Position(), underlying_->Size());
}

int64_t TKRVCompressedBLOBStream::Read(void* buffer, int64_t count) {
  // A negative position or one at or past the end reads nothing.
  if (count <= 0 || position_ < 0 || position_ >= size_) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  if (!Compressed()) {
    int64_t want = std::min(count, size_ - position_);
    int64_t target;
    if (__builtin_add_overflow(startPosition_, position_, &target)) return 0;
    if (underlying_->Seek(target, TKRVSeekOrigin::Beginning) != target) return 0;
    int64_t got = underlying_->Read(out, want);
    if (got > 0) position_ += got;
    return std::max<int64_t>(got, 0);
  }
  int64_t done = 0;
  while (done < count && position_ < size_) {
    // Locating the block by division relies on every block but the last being full.
    int64_t index = position_ / blockSize_;
    int64_t offset = position_ % blockSize_;
    int64_t length = 0;
    if (index < headers_.Count()) {
      LoadBlock(index);
      // The copy is limited by the rest of the cached block, the request and the stream size.
      length = std::min({static_cast<int64_t>(cache_.size()) - offset, count - done, size_ - position_});
    }
    if (length <= 0) throw KRVError(10090, length);
    std::memcpy(out + done, cache_.data() + offset, static_cast<size_t>(length));
    done += length;
    position_ += length;
  }
  return done;
}

int64_t TKRVCompressedBLOBStream::Write(const void* buffer, int64_t count) {
  int64_t end;
  // Writes that are empty, at a negative position or whose end would overflow write nothing and
  // return 0.
  if (count <= 0 || position_ < 0 || __builtin_add_overflow(position_, count, &end)) return 0;
  if (!Compressed()) {
    int64_t target;
    if (__builtin_add_overflow(startPosition_, position_, &target)) return 0;
    if (underlying_->Seek(target, TKRVSeekOrigin::Beginning) != target) return 0;
    // A plain stream writes in place, and its size grows only when the write goes past the old
    // end.
    int64_t written = std::max<int64_t>(underlying_->Write(buffer, count), 0);
    position_ += written;
    size_ = std::max(size_, position_);
    return written;
  }
  // Writing inside a compressed stream would change its blocks' sizes, so such writes write
  // nothing.
  if (position_ < size_) return 0;  // only appending is possible
  if (position_ > size_) {
    // A position past the end is first filled with zeros, so the append starts exactly at
    // position_.
    Grow(position_);
    if (size_ != position_) throw KRVError(10092, size_, position_);
  }
  Append(static_cast<const uint8_t*>(buffer), count);
  position_ = end;
  return count;
}

int64_t TKRVCompressedBLOBStream::Seek(int64_t offset, TKRVSeekOrigin origin) {
  int64_t base;
  switch (origin) {
    case TKRVSeekOrigin::Beginning: base = 0; break;
    case TKRVSeekOrigin::Current: base = position_; break;
    case TKRVSeekOrigin::End: base = size_; break;
    default: return position_;
  }
  int64_t target;
  // A seek whose sum overflows leaves the position unchanged. A negative target is kept, and Read
  // and Write then do nothing.
  if (!__builtin_add_overflow(base, offset, &target)) position_ = target;
  return position_;
}

void TKRVCompressedBLOBStream::SetSize(int64_t newSize) {
  if (newSize < 0) throw KRVError(10093, newSize, 0);
  if (!Compressed()) {
    int64_t end;
    if (__builtin_add_overflow(startPosition_, newSize, &end)) throw KRVError(10093, newSize, 0);
    // For a plain stream, the underlying stream ends at startPosition_ + newSize.
    underlying_->SetSize(end);
    if (underlying_->Size() != end) throw KRVError(10093, underlying_->Size(), end);
    size_ = newSize;
  } else if (newSize > size_) {
    Grow(newSize);
  } else if (newSize < size_) {
    Cut(newSize);
  }
  // The position is clamped, so a shrink never leaves it past the end.
  if (position_ > size_) position_ = size_;
}

double TKRVCompressedBLOBStream::CompressionRatio() const {
  if (!Compressed() || size_ == 0) return 0.0;
  int64_t compressed = 0;
  for (int64_t i = 0; i < headers_.Count(); ++i) compressed += headers_.Get(i).CompressedSize;
  // Gives the percentage saved, counting data bytes only and not headers. For example, 1000 bytes
  // stored as 250 compressed bytes gives 75.0, and data that grew gives a negative value.
  return (1.0 - static_cast<double>(compressed) / static_cast<double>(size_)) * 100.0;
}

// Records the current block size, block count and uncompressed size, with the constructor's
// settings. Passing it back to a constructor with isNew false reloads the same blocks.
TKRVCompressedStreamDescriptor TKRVCompressedBLOBStream::Descriptor() const {
  TKRVCompressedStreamDescriptor d;
  d.BlockSize = blockSize_;
  d.BlockCount = headers_.Count();
  d.UncompressedSize = size_;
  d.StartPosition = startPosition_;
  d.CompressionAlgorithm = static_cast<uint8_t>(algorithm_);
  d.CompressionMode = static_cast<uint8_t>(mode_);
  return d;
}

}  // namespace korvel
