/*
 * Exercises TKRVMemoryStream over blocks from the engine memory manager: reading, writing and
 * seeking, growth, the 64-bit edge, the typed and copying helpers of the stream, taking over and
 * handing back blocks, and a destructor that meets a damaged block.
 */
#include "engine/common/memory_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

#include "engine/common/exception.h"
#include "engine/common/memory_manager.h"

namespace korvel {
namespace {

TEST(MemoryStream, DestroyingAStreamWithADamagedBlockGivesTheBlockUp) {
  TKRVMemoryManager& memory = TKRVMemoryManager::Instance();
  const int64_t blocks = memory.AllocatedBlocks();
  auto* stream = new TKRVMemoryStream;
  stream->Write("abcd", 4);
  uint8_t* block = stream->Memory();
  const auto size = static_cast<size_t>(stream->Capacity());
  // The block's size equals the capacity, 64 after a 4-byte write since max(4 * 2, 64) is 64, so
  // the end guard starts at block[64].
  block[size] ^= 0xFF;  // the end guard
  delete stream;        // a destructor that raised would end the process here
  // FreeMemNoThrow refused the damaged block, so it is still counted until it is repaired and
  // freed below.
  EXPECT_EQ(memory.AllocatedBlocks(), blocks + 1);
  block[size] ^= 0xFF;
  void* repaired = block;
  memory.FreeMem(repaired);
  EXPECT_EQ(memory.AllocatedBlocks(), blocks);
}

TEST(MemoryStream, ReadWriteSeekAndGapFill) {
  TKRVMemoryStream s;
  EXPECT_EQ(s.Write("abc", 3), 3);
  EXPECT_EQ(s.Size(), 3);
  s.Seek(5, TKRVSeekOrigin::Beginning);
  // Position 5 lies past size 3, so bytes 3 and 4 are zero-filled before z lands at 5, giving size
  // 6.
  EXPECT_EQ(s.Write("z", 1), 1);
  EXPECT_EQ(s.Size(), 6);
  char buf[8] = {};
  s.SetPosition(0);
  EXPECT_EQ(s.Read(buf, 8), 6);
  EXPECT_EQ(std::string(buf, 6), std::string("abc\0\0z", 6));
  EXPECT_EQ(s.Read(buf, 1), 0);  // at the end
  // 6 - 2 gives position 4; the seek below adds 100 for 104, past the end, and SetSize(2) then
  // pulls the position back to 2.
  s.Seek(-2, TKRVSeekOrigin::End);
  EXPECT_EQ(s.Position(), 4);
  s.Seek(100, TKRVSeekOrigin::Current);
  EXPECT_EQ(s.Read(buf, 1), 0);  // past the end
  s.SetSize(2);
  EXPECT_EQ(s.Position(), 2);  // pulled back to the new end
  s.SetSize(0);
  EXPECT_EQ(s.Memory(), nullptr);
}

TEST(MemoryStream, PositionsNearTheLimitDoNotOverflow) {
  TKRVMemoryStream s;
  s.Write("ab", 2);
  s.Seek(INT64_MAX - 1, TKRVSeekOrigin::Beginning);
  // (INT64_MAX - 1) + 3 overflows, so nothing is written; the two seeks below overflow too and
  // leave the position where it is.
  EXPECT_EQ(s.Write("abc", 3), 0);  // the end would not fit in 64 bits
  EXPECT_EQ(s.Seek(10, TKRVSeekOrigin::Current), INT64_MAX - 1);
  EXPECT_EQ(s.Seek(INT64_MAX, TKRVSeekOrigin::End), INT64_MAX - 1);
  EXPECT_EQ(s.Size(), 2);
}

TEST(MemoryStream, CapacityDoublesTheRequest) {
  TKRVMemoryStream s;
  std::vector<char> data(1000, 'x');
  s.Write(data.data(), 1000);
  // The write ends at 1000, so Reserve asks for twice that; the second write ends at 1500, within
  // 2000.
  EXPECT_EQ(s.Capacity(), 2000);
  s.Write(data.data(), 500);  // fits
  EXPECT_EQ(s.Capacity(), 2000);
}

TEST(MemoryStream, TypedFormsAndShortReads) {
  TKRVMemoryStream s;
  s.WriteByte(7);
  s.WriteInt32(-2);
  s.WriteInt64(INT64_MIN);
  // 1 + 4 + 8 bytes; the read after the last value finds no bytes left.
  EXPECT_EQ(s.Size(), 13);
  s.SetPosition(0);
  EXPECT_EQ(s.ReadByte(), 7);
  EXPECT_EQ(s.ReadInt32(), -2);
  EXPECT_EQ(s.ReadInt64(), INT64_MIN);
  try {
    s.ReadInt32();
    FAIL();
  } catch (const EKRVException& e) {
    EXPECT_EQ(e.NativeError(), 40000);
  }
}

TEST(MemoryStream, SaveCopyAndLoadWithProgress) {
  TKRVMemoryStream src;
  std::vector<uint8_t> data(1000);
  std::iota(data.begin(), data.end(), 0);
  src.Write(data.data(), 1000);
  src.SetPosition(17);
  src.SetCopyBlockSize(300);
  std::vector<int> progress;
  src.OnProgress = [&](int p) { progress.push_back(p); };

  TKRVMemoryStream dst;
  dst.Write("hd", 2);
  src.SaveToStream(dst);
  EXPECT_EQ(src.Position(), 17);
  EXPECT_EQ(dst.Position(), 2);
  EXPECT_EQ(dst.Size(), 1002);
  EXPECT_EQ(std::memcmp(dst.Memory() + 2, data.data(), 1000), 0);
  // The test expects a report after each 300-byte block as a share of 1000 bytes (30, 60, 90),
  // besides the reports at the start and the end.
  EXPECT_EQ(progress, (std::vector<int>{0, 30, 60, 90, 100, 100}));

  TKRVMemoryStream part;
  part.CopyFrom(src, 10, 990);
  // Size 10 and a first byte of data[990] show ten bytes taken from offset 990 of the source.
  EXPECT_EQ(part.Size(), 10);
  EXPECT_EQ(part.Memory()[0], data[990]);

  TKRVMemoryStream whole;
  whole.Write("junk", 4);
  whole.LoadFromStream(src);
  // 1000 rather than 1004: loading replaces the junk already written.
  EXPECT_EQ(whole.Size(), 1000);

  // An empty stream still reports the start and the end.
  TKRVMemoryStream empty;
  std::vector<int> emptyProgress;
  empty.OnProgress = [&](int p) { emptyProgress.push_back(p); };
  empty.SaveToStream(dst);
  EXPECT_EQ(emptyProgress, (std::vector<int>{0, 100}));

  src.SetCopyBlockSize(0);
  EXPECT_THROW(src.SaveToStream(dst), EKRVException);
  try {
    part.SetCopyBlockSize(4);
    // Asks for 2000 bytes from a 1000-byte source.
    part.CopyFrom(src, 2000, 0);  // the source is shorter
    FAIL();
  } catch (const EKRVException& e) {
    EXPECT_EQ(e.NativeError(), 10148);
  }
}

TEST(MemoryStream, AdoptAndRelease) {
  auto& mm = TKRVMemoryManager::Instance();
  void* block = mm.GetMem(8);
  std::memcpy(block, "12345678", 8);
  TKRVMemoryStream s;
  s.Adopt(block, 8);
  char c;
  s.SetPosition(7);
  s.Read(&c, 1);
  EXPECT_EQ(c, '8');
  void* back = s.Release();
  EXPECT_EQ(back, block);
  EXPECT_EQ(s.Size(), 0);
  mm.FreeMem(back);
}

TEST(MemoryStream, AdoptingANegativeSizeGivesAnEmptyStreamThatWritesInsideTheBlock) {
  auto& mm = TKRVMemoryManager::Instance();
  void* block = mm.GetMem(8);
  TKRVMemoryStream s;
  s.Adopt(block, -4);
  // The negative size was clamped to 0, so the write below starts at the block's first byte.
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.Write("ab", 2), 2);
  EXPECT_EQ(s.Size(), 2);
  EXPECT_EQ(std::memcmp(s.Memory(), "ab", 2), 0);
  // A write that filled a gap in front of the block would have wiped its start guard, and
  // freeing it would raise.
  void* back = s.Release();
  EXPECT_NO_THROW(mm.FreeMem(back));
}

}  // namespace
}  // namespace korvel
