#include "engine/common/memory_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/common/error_code_test_support.h"
#include "engine/common/exception.h"
#include "engine/common/little_endian.h"

namespace korvel {
namespace {

using testing::ErrorCode;

class MemoryManagerTest : public ::testing::Test {
 protected:
  void TearDown() override { mm.SetLimit(0); }
  TKRVMemoryManager& mm = TKRVMemoryManager::Instance();
};

TEST_F(MemoryManagerTest, BlocksAreZeroFilledAlignedAndCounted) {
  int64_t bytes = mm.AllocatedBytes();
  int64_t blocks = mm.AllocatedBlocks();
  void* p = mm.GetMem(100);
  auto* b = static_cast<uint8_t*>(p);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(b[i], 0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  EXPECT_EQ(mm.BlockSize(p), 100u);
  EXPECT_GT(mm.AllocatedBytes(), bytes + 99);
  EXPECT_EQ(mm.AllocatedBlocks(), blocks + 1);
  EXPECT_EQ(LoadU32(b - 4), 0xACCACCACu);
  EXPECT_EQ(LoadU32(b + 100), 0xACCEACCEu);
  mm.FreeMem(p);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(mm.AllocatedBytes(), bytes);
  EXPECT_EQ(mm.AllocatedBlocks(), blocks);
}

TEST_F(MemoryManagerTest, ReallocKeepsCommonBytesAndZeroesGrowth) {
  auto* p = static_cast<uint8_t*>(mm.GetMem(8));
  std::memset(p, 0x5A, 8);
  p = static_cast<uint8_t*>(mm.ReallocMem(p, 4000, true));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(p[i], 0x5A);
  for (int i = 8; i < 4000; ++i) ASSERT_EQ(p[i], 0) << i;
  p = static_cast<uint8_t*>(mm.ReallocMem(p, 4, true));
  EXPECT_EQ(mm.BlockSize(p), 4u);
  EXPECT_EQ(p[3], 0x5A);
  mm.FreeAndNil(p);
  EXPECT_EQ(p, nullptr);
}

TEST_F(MemoryManagerTest, GuardsAndMisuseRaiseTheirCodes) {
  EXPECT_EQ(ErrorCode([&] { mm.GetMem(0); }), 30286);

  void* overrun = mm.GetMem(16);
  static_cast<uint8_t*>(overrun)[16] = 0;  // clobber the end guard
  EXPECT_EQ(ErrorCode([&] { mm.FreeMem(overrun); }), 30137);
  EXPECT_NE(overrun, nullptr);  // a refused free keeps the pointer
  StoreU32(static_cast<uint8_t*>(overrun) + 16, 0xACCEACCE);
  mm.FreeMem(overrun);

  void* underrun = mm.GetMem(16);
  static_cast<uint8_t*>(underrun)[-1] = 0;  // clobber the start guard
  EXPECT_EQ(ErrorCode([&] { mm.FreeMem(underrun); }), 30001);
  EXPECT_EQ(ErrorCode([&] { mm.ReallocMem(underrun, 32); }), 30002);
  EXPECT_EQ(ErrorCode([&] { mm.BlockSize(underrun); }), 30005);
  StoreU32(static_cast<uint8_t*>(underrun) - 4, 0xACCACCAC);
  mm.FreeMem(underrun);

  void* nothing = nullptr;
  EXPECT_NO_THROW(mm.FreeMem(nothing));
}

TEST_F(MemoryManagerTest, ASecondFreeOrAStrayPointerIsRefusedWithoutReadingIt) {
  // The manager knows its blocks: a freed block, or memory it never handed out, is refused
  // without the manager reading the memory behind the pointer (the sanitizer build would
  // report any such read).
  const int64_t blocks = mm.AllocatedBlocks();
  void* block = mm.GetMem(48);
  void* copy = block;
  mm.FreeMem(block);
  EXPECT_EQ(ErrorCode([&] { mm.FreeMem(copy); }), 30001);
  EXPECT_EQ(ErrorCode([&] { mm.ReallocMem(copy, 64); }), 30002);
  EXPECT_EQ(ErrorCode([&] { mm.BlockSize(copy); }), 30005);
  EXPECT_FALSE(mm.FreeMemNoThrow(copy));
  EXPECT_EQ(copy, nullptr);

  auto* other = static_cast<uint8_t*>(std::calloc(1, 64));
  void* stray = other + 16;  // not a block, though its start guard is in place
  StoreU32(other + 12, 0xACCACCAC);
  EXPECT_EQ(ErrorCode([&] { mm.FreeMem(stray); }), 30001);
  std::free(other);
  EXPECT_EQ(mm.AllocatedBlocks(), blocks);

  // Many blocks at once, freed in another order, each exactly once.
  std::vector<void*> many;
  for (int i = 0; i < 1000; ++i) many.push_back(mm.GetMem(static_cast<size_t>(1 + i % 40)));
  for (size_t i = 0; i < many.size(); i += 2) mm.FreeMem(many[i]);
  for (size_t i = 1; i < many.size(); i += 2) many[i] = mm.ReallocMem(many[i], 100);
  for (void*& p : many) {
    void* again = p;
    mm.FreeMem(p);
    if (again != nullptr) {
      EXPECT_EQ(ErrorCode([&] { mm.FreeMem(again); }), 30001);
    }
  }
  EXPECT_EQ(mm.AllocatedBlocks(), blocks);
}

TEST_F(MemoryManagerTest, LimitRefusesAndKeepsTotals) {
  int64_t before = mm.AllocatedBytes();
  mm.SetLimit(before + 1000);
  void* a = mm.GetMem(500);
  try {
    mm.GetMem(600);
    FAIL();
  } catch (const EKRVException& e) {
    EXPECT_EQ(e.NativeError(), 30004);
    EXPECT_NE(e.Message().find("Memory limit exceeded (Limit = "), std::string::npos);
  }
  EXPECT_EQ(ErrorCode([&] { a = mm.ReallocMem(a, 2000); }), 30004);
  EXPECT_EQ(mm.BlockSize(a), 500u);  // the refused realloc left the block as it was
  mm.FreeMem(a);
  EXPECT_EQ(mm.AllocatedBytes(), before);
}

TEST_F(MemoryManagerTest, RefusedRequestNeverFailsAnotherThreadsRequest) {
  // One thread keeps asking for more than the limit allows while another allocates small
  // blocks that always fit: the refused request must never count against the small ones.
  const int64_t before = mm.AllocatedBytes();
  constexpr int64_t kRoom = 1 << 20;
  mm.SetLimit(before + kRoom);
  constexpr int kOversizedRounds = 300000;
  std::atomic<bool> done{false};
  int oversizedRefused = 0;
  std::thread greedy([&] {
    for (int i = 0; i < kOversizedRounds; ++i)
      if (ErrorCode([&] { mm.GetMem(static_cast<size_t>(kRoom)); }) == 30004) ++oversizedRefused;
    done = true;
  });
  int64_t smallRounds = 0, smallFailures = 0;
  while (!done) {
    ++smallRounds;
    try {
      void* p = mm.GetMem(64);
      mm.FreeMem(p);
    } catch (const EKRVException&) {
      ++smallFailures;
    }
  }
  greedy.join();
  EXPECT_EQ(smallFailures, 0) << "of " << smallRounds;
  EXPECT_EQ(oversizedRefused, kOversizedRounds);
  EXPECT_EQ(mm.AllocatedBytes(), before);
}

TEST_F(MemoryManagerTest, FreeWithoutRaisingLeaksADamagedBlock) {
  const int64_t bytes = mm.AllocatedBytes();
  const int64_t blocks = mm.AllocatedBlocks();
  void* sound = mm.GetMem(32);
  EXPECT_TRUE(mm.FreeMemNoThrow(sound));
  EXPECT_EQ(sound, nullptr);
  EXPECT_EQ(mm.AllocatedBlocks(), blocks);

  struct Damage {
    int offset;  // from the caller's bytes
    uint8_t value;
  };
  for (const Damage d : {Damage{32, 0}, Damage{-1, 0}, Damage{-8, 7}}) {  // end guard, start guard, method
    void* block = mm.GetMem(32);
    auto* bytes8 = static_cast<uint8_t*>(block);
    const uint8_t saved = bytes8[d.offset];
    bytes8[d.offset] = d.value;
    void* pointer = block;
    EXPECT_FALSE(mm.FreeMemNoThrow(pointer)) << d.offset;
    EXPECT_EQ(pointer, nullptr);
    EXPECT_EQ(mm.AllocatedBlocks(), blocks + 1) << "the damaged block stays allocated";
    bytes8[d.offset] = saved;  // repaired, so the test leaves no leak behind
    mm.FreeMem(block);
  }
  EXPECT_EQ(mm.AllocatedBytes(), bytes);
}

TEST_F(MemoryManagerTest, BufferFreesOnDestruction) {
  int64_t blocks = mm.AllocatedBlocks();
  {
    KRVBuffer b(10);
    b.Resize(20);
    EXPECT_EQ(b.size(), 20u);
    KRVBuffer moved = std::move(b);
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(mm.AllocatedBlocks(), blocks + 1);
  }
  EXPECT_EQ(mm.AllocatedBlocks(), blocks);
}

}  // namespace
}  // namespace korvel
