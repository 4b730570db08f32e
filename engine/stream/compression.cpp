#include "engine/stream/compression.h"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <new>

#include "engine/common/exception.h"
#include "engine/stream/ppm_compression.h"

namespace korvel {

namespace {

constexpr size_t kCompressGrowth = 256;

size_t CompressCapacity(size_t n) {
  size_t capacity = (n + n / 10 + 267) & ~size_t{255};
  return std::max<size_t>(capacity, kCompressGrowth);
}

size_t RoundUp256(size_t n) { return (n + 255) & ~size_t{255}; }

// Ends a zlib or bzip2 stream on every way out.
template <class Stream, auto End>
struct EndGuard {
  Stream* s;
  ~EndGuard() { End(s); }
};
using DeflateGuard = EndGuard<z_stream, deflateEnd>;
using InflateGuard = EndGuard<z_stream, inflateEnd>;
using BzCompressGuard = EndGuard<bz_stream, BZ2_bzCompressEnd>;
using BzDecompressGuard = EndGuard<bz_stream, BZ2_bzDecompressEnd>;

// The output of a decompressor: grows by a step, or by half its size when that is more,
// up to a limit. Growing by the step alone would copy the output over and over for data
// that compresses well (a few dozen bytes of bzip2 can stand for megabytes). When the limit is
// reached while the stream has not ended, a one-byte scratch area takes the next output,
// so that a stream ending exactly at the limit is told from one that goes on.
class DecompressOutput {
 public:
  DecompressOutput(size_t initial, size_t step, size_t limit)
      : buffer_(std::min(initial, limit)), step_(step), limit_(limit) {}

  // Where the decompressor writes next and how much room there is.
  uint8_t* Next() { return inScratch_ ? &scratch_ : buffer_.data() + produced_; }
  size_t Room() const { return inScratch_ ? 1 : buffer_.size() - produced_; }
  // Takes note that `room_before - room_after` bytes were written.
  void Advance(size_t written) {
    if (inScratch_) overflowed_ = overflowed_ || written > 0;
    else produced_ += written;
  }
  // Makes room after the output filled up; false when the limit has been passed.
  bool Grow() {
    if (overflowed_) return false;
    if (buffer_.size() >= limit_) {
      inScratch_ = true;
      return true;
    }
    size_t size = buffer_.size();
    size_t grown = size + std::max(step_, size / 2);
    buffer_.Resize(std::min(grown, limit_));
    return true;
  }
  // Hands over the bytes produced, trimmed; false when there are none or too many.
  bool Finish(KRVBuffer& out, size_t& outSize) {
    if (overflowed_ || produced_ == 0) return false;
    buffer_.Resize(produced_);
    out = std::move(buffer_);
    outSize = produced_;
    return true;
  }

 private:
  KRVBuffer buffer_;
  size_t step_;
  size_t limit_;
  size_t produced_ = 0;
  uint8_t scratch_ = 0;
  bool inScratch_ = false;
  bool overflowed_ = false;
};

bool ZlibCompress(int mode, const uint8_t* in, size_t n, KRVBuffer& out, size_t& outSize) {
  z_stream zs{};
  if (deflateInit(&zs, mode) != Z_OK) return false;
  DeflateGuard guard{&zs};
  KRVBuffer buffer(CompressCapacity(n));
  zs.next_in = const_cast<Bytef*>(in);
  zs.avail_in = static_cast<uInt>(n);
  size_t produced = 0;
  for (;;) {
    zs.next_out = buffer.data() + produced;
    zs.avail_out = static_cast<uInt>(buffer.size() - produced);
    int result = deflate(&zs, Z_FINISH);
    produced = buffer.size() - zs.avail_out;
    if (result == Z_STREAM_END) break;
    if (result != Z_OK && result != Z_BUF_ERROR) return false;
    if (zs.avail_out == 0) buffer.Resize(buffer.size() + kCompressGrowth);
    else if (result == Z_BUF_ERROR) return false;  // no progress although there is room
  }
  buffer.Resize(produced);
  out = std::move(buffer);
  outSize = produced;
  return true;
}

bool BzipCompress(int mode, const uint8_t* in, size_t n, KRVBuffer& out, size_t& outSize) {
  bz_stream bs{};
  if (BZ2_bzCompressInit(&bs, mode, 0, 0) != BZ_OK) return false;
  BzCompressGuard guard{&bs};
  KRVBuffer buffer(CompressCapacity(n));
  bs.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(in));
  bs.avail_in = static_cast<unsigned>(n);
  size_t produced = 0;
  for (;;) {
    bs.next_out = reinterpret_cast<char*>(buffer.data() + produced);
    bs.avail_out = static_cast<unsigned>(buffer.size() - produced);
    int result = BZ2_bzCompress(&bs, BZ_FINISH);
    produced = buffer.size() - bs.avail_out;
    if (result == BZ_STREAM_END) break;
    if (result != BZ_FINISH_OK) return false;
    if (bs.avail_out == 0) buffer.Resize(buffer.size() + kCompressGrowth);
  }
  buffer.Resize(produced);
  out = std::move(buffer);
  outSize = produced;
  return true;
}

bool ZlibDecompress(const uint8_t* in, size_t n, size_t expected, size_t limit, KRVBuffer& out, size_t& outSize) {
  size_t r = RoundUp256(n);
  DecompressOutput output(expected >= 1 && expected <= 10000 ? expected : r, r, limit);
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return false;
  InflateGuard guard{&zs};
  zs.next_in = const_cast<Bytef*>(in);
  zs.avail_in = static_cast<uInt>(n);
  for (;;) {
    size_t room = output.Room();
    zs.next_out = output.Next();
    zs.avail_out = static_cast<uInt>(room);
    int result = inflate(&zs, Z_NO_FLUSH);
    output.Advance(room - zs.avail_out);
    if (result == Z_STREAM_END) break;
    if (result != Z_OK && result != Z_BUF_ERROR) return false;
    if (zs.avail_out == 0) {
      if (!output.Grow()) return false;
    } else if (zs.avail_in == 0 || result == Z_BUF_ERROR) {
      return false;  // the input ended before the stream did
    }
  }
  return output.Finish(out, outSize);
}

bool BzipDecompress(const uint8_t* in, size_t n, size_t expected, size_t limit, KRVBuffer& out, size_t& outSize) {
  size_t r = RoundUp256(n);
  DecompressOutput output(expected != 0 ? expected : r, r, limit);
  bz_stream bs{};
  if (BZ2_bzDecompressInit(&bs, 0, 0) != BZ_OK) return false;
  BzDecompressGuard guard{&bs};
  bs.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(in));
  bs.avail_in = static_cast<unsigned>(n);
  for (;;) {
    size_t room = output.Room();
    bs.next_out = reinterpret_cast<char*>(output.Next());
    bs.avail_out = static_cast<unsigned>(room);
    int result = BZ2_bzDecompress(&bs);
    output.Advance(room - bs.avail_out);
    if (result == BZ_STREAM_END) break;
    if (result != BZ_OK) return false;
    if (bs.avail_out == 0) {
      if (!output.Grow()) return false;
    } else if (bs.avail_in == 0) {
      return false;  // the input ended before the stream did
    }
  }
  return output.Finish(out, outSize);
}

// Runs an algorithm; a failure inside it (an engine error such as a refused allocation,
// or the system running out of memory) counts as the algorithm failing.
template <class Algorithm>
bool Attempt(Algorithm&& algorithm) {
  try {
    return algorithm();
  } catch (const EKRVException&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

std::string_view CompressionAlgorithmName(TKRVCompressionAlgorithm algorithm) {
  switch (algorithm) {
    case TKRVCompressionAlgorithm::None: return "NONE";
    case TKRVCompressionAlgorithm::Zlib: return "ZLIB";
    case TKRVCompressionAlgorithm::Bzip: return "BZIP";
    case TKRVCompressionAlgorithm::Ppm: return "PPM";
  }
  return {};
}

bool CompressBuffer(TKRVCompressionAlgorithm algorithm, int mode, const void* input, int64_t inputSize,
                    KRVBuffer& output, int64_t& outputSize) {
  outputSize = 0;
  if (inputSize <= 0 || inputSize > kMaxCompressionBuffer || input == nullptr) return false;
  const auto* in = static_cast<const uint8_t*>(input);
  size_t n = static_cast<size_t>(inputSize);
  KRVBuffer out;
  size_t produced = 0;
  bool ok = Attempt([&] {
    switch (algorithm) {
      case TKRVCompressionAlgorithm::Zlib: return ZlibCompress(mode, in, n, out, produced);
      case TKRVCompressionAlgorithm::Bzip: return BzipCompress(mode, in, n, out, produced);
      case TKRVCompressionAlgorithm::Ppm: {
        TKRVPpmParameters parameters;
        if (!PpmParametersForMode(mode, parameters)) return false;
        PpmCompress(parameters, in, n, out);
        produced = out.size();
        return true;
      }
      default: return false;
    }
  });
  if (!ok || produced == 0 || produced > static_cast<size_t>(kMaxCompressionBuffer)) return false;
  output = std::move(out);
  outputSize = static_cast<int64_t>(produced);
  return true;
}

bool DecompressBuffer(TKRVCompressionAlgorithm algorithm, const void* input, int64_t inputSize,
                      int64_t& expectedSize, KRVBuffer& output) {
  int64_t expected = expectedSize;
  if (inputSize <= 0 || inputSize > kMaxCompressionBuffer || input == nullptr) return false;
  if (expected < 0 || expected > kMaxCompressionBuffer) return false;
  const auto* in = static_cast<const uint8_t*>(input);
  size_t n = static_cast<size_t>(inputSize);
  size_t wanted = static_cast<size_t>(expected);
  size_t limit = expected > 0 ? wanted : static_cast<size_t>(kMaxCompressionBuffer);
  KRVBuffer out;
  size_t produced = 0;
  bool ok = Attempt([&] {
    switch (algorithm) {
      case TKRVCompressionAlgorithm::Zlib: return ZlibDecompress(in, n, wanted, limit, out, produced);
      case TKRVCompressionAlgorithm::Bzip: return BzipDecompress(in, n, wanted, limit, out, produced);
      case TKRVCompressionAlgorithm::Ppm:
        if (!PpmDecompress(in, n, wanted, out)) return false;
        produced = out.size();
        return true;
      default: return false;
    }
  });
  if (!ok || produced == 0) return false;
  output = std::move(out);
  expectedSize = static_cast<int64_t>(produced);
  return true;
}

}  // namespace korvel
