// The compression dispatcher: whole buffers in and out, for the table metadata files and
// the blocks of compressed BLOB streams.
//
// | algorithm | name   | mode means                                              |
// |-----------|--------|---------------------------------------------------------|
// | 0         | "NONE" | no compression (the dispatcher refuses it)              |
// | 1         | "ZLIB" | zlib level; zlib format with header and Adler-32        |
// | 2         | "BZIP" | bzip2 block size in units of 100 000 bytes, 1..9         |
// | 3         | "PPM"  | PPMd variant G order and memory, modes 1..9 (ppm_compression.h) |
//
// Both calls report failure instead of raising: the caller turns it into its own error.
// Any failure inside an algorithm (damaged data, memory, refused mode) reports failure and
// frees the output made so far.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/common/memory_manager.h"

namespace korvel {

enum class TKRVCompressionAlgorithm : uint8_t { None = 0, Zlib = 1, Bzip = 2, Ppm = 3 };

// "NONE", "ZLIB", "BZIP", "PPM"; empty for other values.
std::string_view CompressionAlgorithmName(TKRVCompressionAlgorithm algorithm);

// Buffers larger than this are refused: stored block sizes are signed 32-bit.
inline constexpr int64_t kMaxCompressionBuffer = INT32_MAX;

// Compresses `inputSize` bytes into a new buffer owned by the caller, exactly
// `outputSize` bytes long. False for "NONE", an empty or oversized input, and any failure.
//   "ZLIB": deflate at level = mode; the output starts at (n + n/10 + 267) rounded down to
//           a multiple of 256 and grows by 256 bytes whenever deflate wants room.
//   "BZIP": block size = mode, verbosity 0, work factor 0; the same buffer policy.
//   "PPM":  order and memory of the mode; output n + n/20 + 50 bytes, grown when the data
//           does not compress.
bool CompressBuffer(TKRVCompressionAlgorithm algorithm, int mode, const void* input, int64_t inputSize,
                    KRVBuffer& output, int64_t& outputSize);

// Decompresses into a new buffer owned by the caller. On entry `expectedSize` is the size
// the caller expects (0 when unknown); on success it is the size produced, always above 0.
// With R the input size rounded up to a multiple of 256:
//   "ZLIB": the output starts at the expected size when that is 1..10000, else at R;
//   "BZIP": it starts at the expected size when that is not 0, else at R;
//   both grow by R each time the output is full (by half their size once that is more),
//   until the end of the compressed stream.
//   "PPM":  the output is the expected size (0 fails); the header word gives order and
//           memory, and the end marker must follow the expected bytes.
// An expected size is also a limit: data that would decompress to more fails, so damaged
// data cannot make the output grow without bound. Without an expected size the limit is
// kMaxCompressionBuffer. False for "NONE", an empty input, a negative expected size, and
// any failure.
bool DecompressBuffer(TKRVCompressionAlgorithm algorithm, const void* input, int64_t inputSize,
                      int64_t& expectedSize, KRVBuffer& output);

}  // namespace korvel
