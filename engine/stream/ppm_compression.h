// The "PPM" compression algorithm: a PPMd model of variant G (ppmd_model.h) over the
// carry-less range coder (ppmd_range_coder.h), with the model order and memory chosen by
// the compression mode.
//
// Output: a 4-byte little-endian header word, then the coder's bytes. Header word:
// bits 0..3 = order - 1, bits 4..11 = memory in MB - 1, bits 12..15 = 6 (the variant
// letter G minus A), bits 16..31 zero. The coded data ends with the end marker (an escape
// below order 0) and the coder's last four bytes.
//
// The model memory is process-wide and kept between successful calls while its size stays
// the same; a lock guards it, so calls from several threads take turns instead of
// corrupting each other's model.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/common/memory_manager.h"

namespace korvel {

struct TKRVPpmParameters {
  int Order = 0;
  int MemoryMB = 0;
};

inline constexpr uint32_t kPpmVariant = 6;

// Order and memory of compression mode 1..9; false for other modes.
bool PpmParametersForMode(int mode, TKRVPpmParameters& parameters);
uint32_t PpmHeaderWord(const TKRVPpmParameters& parameters);
// Order and memory of a header word; false for another variant, for bits set above bit 15,
// for an order outside 2..16 and for more memory than the largest mode's (100 MB).
bool ParsePpmHeaderWord(uint32_t word, TKRVPpmParameters& parameters);

// Compresses `size` (>= 1) bytes into `output`, which is made exactly as long as the
// result. Starts with room for size + size/20 + 50 bytes and grows when the data does not
// compress. `restarts`, when given, receives how often the model ran out of memory.
// Failures (memory) throw EKRVException.
void PpmCompress(const TKRVPpmParameters& parameters, const uint8_t* input, size_t size, KRVBuffer& output,
                 uint64_t* restarts = nullptr);

// Decodes exactly `expected` (>= 1) bytes into `output` (made `expected` bytes long) and
// requires the end marker right after them. False for any input that is not such a
// stream: a wrong header word, damaged data, data that ends early or decodes to another
// length. Never writes past `expected` bytes. Failures to get memory throw EKRVException.
// A call that fails releases the model memory when it had to allocate it (another size
// than the one kept), so damaged bytes cannot leave a large model behind.
bool PpmDecompress(const uint8_t* input, size_t size, size_t expected, KRVBuffer& output);

// Frees the process-wide model memory (the next call allocates it again).
void ReleasePpmModelMemory();

}  // namespace korvel
