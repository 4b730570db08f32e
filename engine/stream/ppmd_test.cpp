#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/common/little_endian.h"
#include "engine/common/memory_manager.h"
#include "engine/stream/ppm_compression.h"
#include "engine/stream/ppmd_range_coder.h"
#include "engine/stream/ppmd_sub_allocator.h"

namespace korvel {
namespace {

using Bytes = std::vector<uint8_t>;

// Text-like bytes without long repeats: words of random letters, so that every order
// keeps finding new contexts.
Bytes RandomWords(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes b;
  b.reserve(n);
  while (b.size() < n) {
    size_t length = 2 + random() % 9;
    for (size_t i = 0; i < length && b.size() < n; ++i) b.push_back(static_cast<uint8_t>('a' + random() % 26));
    if (b.size() < n) b.push_back(random() % 7 == 0 ? '\n' : ' ');
  }
  return b;
}

KRVBuffer Compress(const TKRVPpmParameters& p, const Bytes& data, uint64_t* restarts = nullptr) {
  KRVBuffer out;
  PpmCompress(p, data.data(), data.size(), out, restarts);
  return out;
}

TEST(PpmSubAllocator, SizeClasses) {
  EXPECT_EQ(ppmd::kIndexToUnits.front(), 1);
  EXPECT_EQ(ppmd::kIndexToUnits.back(), 128);
  for (uint32_t n = 1; n <= ppmd::kMaxUnits; ++n) {
    int i = ppmd::kUnitsToIndex[n - 1];
    EXPECT_GE(ppmd::kIndexToUnits[i], n);
    if (i > 0) {
      EXPECT_LT(ppmd::kIndexToUnits[i - 1], n);
    }
  }
}

TEST(PpmSubAllocator, GluesFreedNeighboursIntoLargerBlocks) {
  const uint32_t kModel = 64 * 1024;
  KRVBuffer arena(ppmd::SubAllocator::ArenaBytes(kModel));
  ppmd::SubAllocator a;
  a.Attach(arena.data(), kModel, true);
  // Take every unit from the top, one at a time, marking each as in use.
  std::vector<uint32_t> taken;
  for (uint32_t u; (u = a.AllocContext()) != 0;) {
    StoreU16(arena.data() + u, 1);
    taken.push_back(u);
  }
  ASSERT_GT(taken.size(), 4000u);
  EXPECT_EQ(a.AllocUnits(ppmd::kIndexCount - 1), 0u);  // 128 units: nothing left
  // Free all but every 200th unit: runs of 199 free units between used ones.
  for (size_t i = 0; i < taken.size(); ++i)
    if (i % 200 != 0) a.FreeUnits(taken[i], 1);
  // Only gluing neighbours can make 128 adjacent units. Gluing runs again at the latest
  // after 255 requests that found nothing.
  uint32_t big = 0;
  for (int attempt = 0; attempt < 256 && big == 0; ++attempt) big = a.AllocUnits(ppmd::kIndexCount - 1);
  ASSERT_NE(big, 0u);
  // The block lies within one run of freed units.
  for (size_t i = 0; i < taken.size(); i += 200) {
    uint32_t used = taken[i];
    EXPECT_FALSE(used >= big && used < big + 128 * ppmd::kUnitSize);
  }
}

TEST(PpmRangeCoder, EncoderGrowsItsBufferAndDecodes) {
  // A one-byte buffer: every byte the coder writes past it makes the buffer grow.
  KRVBuffer out(1);
  ppmd::RangeEncoder encoder(out, 0);
  std::mt19937 random(3);
  std::vector<uint32_t> symbols(4000);
  for (auto& s : symbols) s = random() % 300;
  for (uint32_t s : symbols) encoder.Encode(s, 1, 300);
  encoder.Flush();
  ASSERT_GT(encoder.Position(), 1000u);
  ppmd::RangeDecoder decoder(out.data(), encoder.Position());
  for (uint32_t s : symbols) {
    uint32_t count = decoder.Threshold(300);
    ASSERT_EQ(count, s);
    decoder.Decode(count, 1);
  }
  EXPECT_FALSE(decoder.Overrun());
  EXPECT_EQ(decoder.Consumed(out.data()), encoder.Position());
}

TEST(PpmModel, RestartsWhenMemoryRunsOut) {
  // Order 16 in 1 MB: the model fills its memory many times over.
  TKRVPpmParameters small{16, 1};
  Bytes data = RandomWords(250000, 11);
  uint64_t restarts = 0;
  KRVBuffer packed = Compress(small, data, &restarts);
  EXPECT_GE(restarts, 2u);
  EXPECT_EQ(LoadU32(packed.data()), 0x600Fu);
  KRVBuffer out;
  ASSERT_TRUE(PpmDecompress(packed.data(), packed.size(), data.size(), out));
  EXPECT_EQ(std::memcmp(out.data(), data.data(), data.size()), 0);

  // The same data with room enough needs no restart and compresses better.
  uint64_t roomy = 1;
  KRVBuffer better = Compress(TKRVPpmParameters{16, 40}, data, &roomy);
  EXPECT_EQ(roomy, 0u);
  EXPECT_LT(better.size(), packed.size());
}

TEST(PpmModel, ResultDoesNotDependOnEarlierRuns) {
  // The model memory is reused between calls: what a run leaves behind must not change
  // the next run's output.
  TKRVPpmParameters p{6, 2};
  Bytes first = RandomWords(60000, 5);
  Bytes second = RandomWords(30000, 6);
  ReleasePpmModelMemory();
  KRVBuffer fresh = Compress(p, second);
  Compress(p, first);
  KRVBuffer reused = Compress(p, second);
  ASSERT_EQ(fresh.size(), reused.size());
  EXPECT_EQ(std::memcmp(fresh.data(), reused.data(), fresh.size()), 0);
}

TEST(PpmModel, EndMarkerAndExactLength) {
  Bytes data = RandomWords(3000, 9);
  KRVBuffer packed = Compress(TKRVPpmParameters{4, 7}, data);
  KRVBuffer out;
  // The exact length decodes; one byte less misses the end marker, one more runs into it.
  EXPECT_TRUE(PpmDecompress(packed.data(), packed.size(), data.size(), out));
  EXPECT_FALSE(PpmDecompress(packed.data(), packed.size(), data.size() - 1, out));
  EXPECT_FALSE(PpmDecompress(packed.data(), packed.size(), data.size() + 1, out));
  // The decoder takes exactly the coder's bytes: one byte less is too few.
  EXPECT_FALSE(PpmDecompress(packed.data(), packed.size() - 1, data.size(), out));
}

TEST(PpmModel, HeaderWordsBeyondTheModesAreRefused) {
  TKRVPpmParameters p;
  const struct {
    int order;
    int memoryMB;
    bool accepted;
  } cases[] = {{2, 1, true}, {16, 100, true}, {5, 16, true}, {1, 16, false}, {16, 101, false}, {5, 256, false}};
  for (const auto& c : cases) {
    const uint32_t word = PpmHeaderWord(TKRVPpmParameters{c.order, c.memoryMB});
    EXPECT_EQ(ParsePpmHeaderWord(word, p), c.accepted) << c.order << "/" << c.memoryMB;
  }
  Bytes damaged(16, 0x55);
  StoreU32(damaged.data(), PpmHeaderWord(TKRVPpmParameters{5, 256}));
  KRVBuffer out;
  EXPECT_FALSE(PpmDecompress(damaged.data(), damaged.size(), 100, out));
}

TEST(PpmModel, FailedDecodeReleasesTheModelItAllocated) {
  TKRVMemoryManager& memory = TKRVMemoryManager::Instance();
  Bytes data = RandomWords(2000, 3);
  const TKRVPpmParameters p{4, 7};
  KRVBuffer packed = Compress(p, data);
  KRVBuffer out;
  Bytes damaged(packed.data(), packed.data() + packed.size());
  damaged[damaged.size() / 2] ^= 0xFF;

  // No model memory, then a damaged stream asking for 37 MB: nothing may stay behind.
  ReleasePpmModelMemory();
  const int64_t none = memory.AllocatedBytes();
  StoreU32(damaged.data(), PpmHeaderWord(TKRVPpmParameters{4, 37}));
  EXPECT_FALSE(PpmDecompress(damaged.data(), damaged.size(), data.size(), out));
  EXPECT_EQ(memory.AllocatedBytes(), none);

  // A model of the stream's own size is kept through a failure and between successes.
  ASSERT_TRUE(PpmDecompress(packed.data(), packed.size(), data.size(), out));
  const int64_t kept = memory.AllocatedBytes();
  EXPECT_GT(kept, none + (7 << 20) - 1);
  StoreU32(damaged.data(), PpmHeaderWord(p));
  EXPECT_FALSE(PpmDecompress(damaged.data(), damaged.size(), data.size(), out));
  EXPECT_EQ(memory.AllocatedBytes(), kept);
  ASSERT_TRUE(PpmDecompress(packed.data(), packed.size(), data.size(), out));
  EXPECT_EQ(memory.AllocatedBytes(), kept);

  // A failure that replaced the kept model with one of another size releases that one.
  out.Reset();
  StoreU32(damaged.data(), PpmHeaderWord(TKRVPpmParameters{4, 37}));
  EXPECT_FALSE(PpmDecompress(damaged.data(), damaged.size(), data.size(), out));
  EXPECT_EQ(memory.AllocatedBytes(), none);
}

}  // namespace
}  // namespace korvel
