// Fuzz target: DecompressBuffer of one algorithm (KORVEL_FUZZ_ALGORITHM) over arbitrary
// bytes. Input: 2 bytes of expected size (1..65536, as the engine always knows the size of
// what it decompresses), then the compressed data. Whatever decompresses must respect the
// expected size and survive a round trip.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/common/memory_manager.h"
#include "engine/stream/compression.h"

using namespace korvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr auto kAlgorithm = static_cast<TKRVCompressionAlgorithm>(KORVEL_FUZZ_ALGORITHM);
  if (size < 2) return 0;
  const int64_t expected = 1 + (data[0] | data[1] << 8);
  data += 2;
  size -= 2;

  int64_t produced = expected;
  KRVBuffer out;
  if (!DecompressBuffer(kAlgorithm, data, static_cast<int64_t>(size), produced, out)) return 0;
  if (produced <= 0 || out.size() != static_cast<size_t>(produced)) std::abort();
  if (expected > 0 && produced > expected) std::abort();
  if (kAlgorithm == TKRVCompressionAlgorithm::Ppm && produced != expected) std::abort();

  KRVBuffer packed, back;
  int64_t packedSize = 0, backSize = produced;
  if (!CompressBuffer(kAlgorithm, 1, out.data(), produced, packed, packedSize)) std::abort();
  if (!DecompressBuffer(kAlgorithm, packed.data(), packedSize, backSize, back)) std::abort();
  if (backSize != produced || std::memcmp(back.data(), out.data(), static_cast<size_t>(produced)) != 0) std::abort();
  return 0;
}
