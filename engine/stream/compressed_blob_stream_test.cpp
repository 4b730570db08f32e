/*
 * Tests the compressed BLOB stream end to end: values are written as new streams, reopened from
 * the descriptor the writer answers, and read back whole and at chosen positions. Helpers build
 * deterministic sample data and descriptors and walk the stored 20-byte headers with the
 * little-endian loaders, so the stored layout is checked apart from the stream's own parsing. A
 * three-block fixture supplies stored bytes that each case copies and damages to pin the native
 * error code raised on opening or on reading. Checks that hold for every algorithm run once per
 * algorithm through a parameterized suite.
 */
#include "engine/stream/compressed_blob_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/common/crc32.h"
#include "engine/common/error_code_test_support.h"
#include "engine/common/exception.h"
#include "engine/common/little_endian.h"
#include "engine/common/memory_stream.h"
#include "engine/stream/temporary_stream.h"

namespace korvel {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::ErrorCode;
// A small block size, so a few thousand bytes span several blocks; the sizes 999, 1000 and 1001
// used below sit just below, at and just above it.
constexpr int32_t kBlock = 1000;

// Text with some repetition, so that every algorithm has something to compress.
Bytes Sample(size_t n, uint32_t seed = 1) {
  static const char* kWords[] = {"soru ", "cevap ", "\\'f6\\'f0renci ", "s\\'fdnav ", "\\b do\\'f0ru\\b0 ", "\\par\r\n"};
  // A fixed seed gives the same bytes on every run, so two streams written from one sample can be
  // compared byte for byte.
  std::mt19937 random(seed);
  std::string s;
  while (s.size() < n) s += kWords[random() % 6];
  // The loop can overshoot by part of a word; resizing cuts to exactly n, and n = 0 gives an empty
  // vector.
  s.resize(n);
  return Bytes(s.begin(), s.end());
}

// Copies every byte of the memory stream, including any prefix stored before the compressed
// stream's start position.
Bytes Contents(TKRVMemoryStream& s) { return Bytes(s.Memory(), s.Memory() + s.Size()); }

Bytes ReadAll(TKRVStream& s) {
  // Sizes the buffer from Size, rewinds, and expects one Read to return everything; an empty
  // stream reads 0 and expects 0.
  Bytes out(static_cast<size_t>(s.Size()));
  s.SetPosition(0);
  EXPECT_EQ(s.Read(out.data(), s.Size()), s.Size());
  return out;
}

// BlockCount, UncompressedSize and StartPosition stay 0, as a new stream expects; callers set
// StartPosition themselves when needed.
TKRVCompressedStreamDescriptor Describe(TKRVCompressionAlgorithm algorithm, int mode = 1, int32_t blockSize = kBlock) {
  TKRVCompressedStreamDescriptor d;
  d.BlockSize = blockSize;
  d.CompressionAlgorithm = static_cast<uint8_t>(algorithm);
  d.CompressionMode = static_cast<uint8_t>(mode);
  return d;
}

// Writes `data` as a new stream over `stored` and answers the descriptor to reopen it.
TKRVCompressedStreamDescriptor Store(TKRVMemoryStream& stored, const Bytes& data, TKRVCompressedStreamDescriptor d) {
  // The stream is destroyed when Store returns, so the descriptor it answers is the only record of
  // the block count and size needed to reopen the stored bytes.
  TKRVCompressedBLOBStream s(stored, false, true, d);
  EXPECT_EQ(s.Write(data.data(), static_cast<int64_t>(data.size())), static_cast<int64_t>(data.size()));
  return s.Descriptor();
}

// Walks the stored block headers and checks their layout against the data.
void ExpectBlockLayout(TKRVMemoryStream& stored, const Bytes& data, int64_t start) {
  const uint8_t* p = stored.Memory();
  int64_t pos = start;
  size_t offset = 0;
  while (offset < data.size()) {
    // For each header the uncompressed size must be kBlock except in the last block, which holds
    // the rest: 3500 bytes give 1000, 1000, 1000 and 500. The helper only fits descriptors built
    // with kBlock.
    int32_t compressed = LoadI32(p + pos);
    int32_t uncompressed = LoadI32(p + pos + 4);
    EXPECT_EQ(uncompressed, static_cast<int32_t>(std::min<size_t>(kBlock, data.size() - offset)));
    EXPECT_EQ(LoadU32(p + pos + 8), Crc32(data.data() + offset, static_cast<size_t>(uncompressed)));
    EXPECT_EQ(LoadI64(p + pos + 12), 20 + compressed);
    pos += 20 + compressed;
    offset += static_cast<size_t>(uncompressed);
  }
  // The walk must land exactly on the end, so no bytes may trail after the last block.
  EXPECT_EQ(pos, stored.Size());
}

// Positions of the block headers of a stream stored from position 0.
std::vector<int64_t> HeaderPositions(TKRVMemoryStream& stored) {
  std::vector<int64_t> positions;
  // Steps by 20 plus each header's compressed size, so it only fits undamaged bytes stored from
  // position 0.
  for (int64_t pos = 0; pos < stored.Size(); pos += 20 + LoadI32(stored.Memory() + pos)) positions.push_back(pos);
  return positions;
}

class EveryAlgorithm : public ::testing::TestWithParam<TKRVCompressionAlgorithm> {};

TEST_P(EveryAlgorithm, RoundTripsAtBlockBoundaries) {
  const auto algorithm = GetParam();
  const bool none = algorithm == TKRVCompressionAlgorithm::None;
  // Sizes around the block boundary; 3500 bytes make four blocks, the last holding 500.
  for (size_t n : {size_t{0}, size_t{1}, size_t{999}, size_t{1000}, size_t{1001}, size_t{3500}}) {
    SCOPED_TRACE(n);
    Bytes data = Sample(n);
    TKRVMemoryStream stored;
    stored.Write("prefix", 6);  // the stream starts at position 6 of its underlying stream
    TKRVCompressedStreamDescriptor d = Describe(algorithm);
    d.StartPosition = 6;
    d = Store(stored, data, d);
    EXPECT_EQ(d.UncompressedSize, static_cast<int64_t>(n));
    // Exactly BlockSize bytes are one block; one byte more adds a block of 1 byte.
    EXPECT_EQ(d.BlockCount, none ? 0 : static_cast<int64_t>((n + kBlock - 1) / kBlock));
    if (none) EXPECT_EQ(stored.Size(), static_cast<int64_t>(6 + n));  // raw bytes, no headers
    else ExpectBlockLayout(stored, data, 6);
    EXPECT_EQ(std::memcmp(stored.Memory(), "prefix", 6), 0);

    TKRVCompressedBLOBStream reopened(stored, false, false, d);
    EXPECT_EQ(reopened.Size(), static_cast<int64_t>(n));
    // StoredSize counts from the start position, so the 6-byte prefix is left out.
    EXPECT_EQ(reopened.StoredSize(), stored.Size() - 6);
    EXPECT_EQ(ReadAll(reopened), data);
    // Reads at positions across the blocks, some crossing a boundary.
    for (int64_t pos : {int64_t{0}, int64_t{998}, int64_t{1000}, int64_t{2999}, static_cast<int64_t>(n) - 1}) {
      // Skips positions outside the value: n - 1 is -1 for n = 0, and 2999 lies past the end of
      // the shorter values.
      if (pos < 0 || pos >= static_cast<int64_t>(n)) continue;
      uint8_t buf[5] = {};
      reopened.Seek(pos, TKRVSeekOrigin::Beginning);
      int64_t got = reopened.Read(buf, 5);
      // For n = 1001 and position 998 only 3 bytes remain, so the read answers 3 and crosses from
      // block 0 into the one-byte block 1.
      ASSERT_EQ(got, std::min<int64_t>(5, static_cast<int64_t>(n) - pos));
      EXPECT_EQ(std::memcmp(buf, data.data() + pos, static_cast<size_t>(got)), 0);
      EXPECT_EQ(reopened.Position(), pos + got);
    }
    uint8_t byte;
    // At the end of the value a read answers 0 bytes.
    reopened.Seek(0, TKRVSeekOrigin::End);
    EXPECT_EQ(reopened.Read(&byte, 1), 0);
  }
}

TEST_P(EveryAlgorithm, CopiesInAndOutOverATemporaryStream) {
  Bytes data = Sample(4321, 3);
  TKRVMemoryStream source;
  source.Write(data.data(), static_cast<int64_t>(data.size()));
  TKRVTemporaryStream stored;
  // OnProgress, LoadFromStream and SaveToStream are not declared by the compressed stream, so they
  // come from TKRVStream; the test expects progress to start at 0 and end at 100.
  TKRVCompressedBLOBStream s(stored, false, true, Describe(GetParam()));
  std::vector<int> progress;
  s.OnProgress = [&](int p) { progress.push_back(p); };
  s.LoadFromStream(source);
  EXPECT_EQ(s.Size(), 4321);
  EXPECT_EQ(progress.front(), 0);
  EXPECT_EQ(progress.back(), 100);
  TKRVMemoryStream back;
  s.SaveToStream(back);
  EXPECT_EQ(Contents(back), data);
}

INSTANTIATE_TEST_SUITE_P(Algorithms, EveryAlgorithm,
                         ::testing::Values(TKRVCompressionAlgorithm::None, TKRVCompressionAlgorithm::Zlib,
                                         TKRVCompressionAlgorithm::Bzip, TKRVCompressionAlgorithm::Ppm),
                         [](const auto& info) { return std::string(CompressionAlgorithmName(info.param)); });

TEST(CompressedBLOBStream, AppendingInPiecesStoresWhatOneWriteStores) {
  Bytes data = Sample(3500, 4);
  TKRVMemoryStream whole, pieces;
  Store(whole, data, Describe(TKRVCompressionAlgorithm::Zlib, 6));
  TKRVCompressedBLOBStream s(pieces, false, true, Describe(TKRVCompressionAlgorithm::Zlib, 6));
  // The steps cycle, so writes end both inside a block and on a boundary, making the partial last
  // block be refilled and rewritten many times; 3500 bytes still end in four blocks.
  size_t step[] = {7, 333, 1, 999, 1000};
  for (size_t done = 0, i = 0; done < data.size(); ++i) {
    size_t n = std::min(step[i % 5], data.size() - done);
    ASSERT_EQ(s.Write(data.data() + done, static_cast<int64_t>(n)), static_cast<int64_t>(n));
    done += n;
  }
  EXPECT_EQ(s.Descriptor().BlockCount, 4);
  EXPECT_EQ(Contents(pieces), Contents(whole));  // the refilled last block was rewritten in place
  EXPECT_EQ(ReadAll(s), data);
}

TEST(CompressedBLOBStream, WritingIntoTheMiddleWritesNothing) {
  Bytes data = Sample(2500);
  TKRVMemoryStream stored;
  TKRVCompressedBLOBStream s(stored, false, true, Describe(TKRVCompressionAlgorithm::Bzip));
  s.Write(data.data(), 2500);
  Bytes before = Contents(stored);
  // Every position is before the end of the 2500-byte value, and each write answers 0, including
  // the one after a seek to offset -3.
  for (int64_t pos : {int64_t{0}, int64_t{1000}, int64_t{2499}, int64_t{-3}}) {
    s.Seek(pos, TKRVSeekOrigin::Beginning);
    EXPECT_EQ(s.Write("xyz", 3), 0) << pos;
  }
  EXPECT_EQ(s.Size(), 2500);
  // The stored bytes must be unchanged byte for byte, not only the size.
  EXPECT_EQ(Contents(stored), before);

  // "NONE" has no blocks: a write anywhere goes straight through.
  TKRVMemoryStream raw;
  TKRVCompressedBLOBStream plain(raw, false, true, Describe(TKRVCompressionAlgorithm::None));
  plain.Write("abcdef", 6);
  plain.Seek(2, TKRVSeekOrigin::Beginning);
  EXPECT_EQ(plain.Write("XY", 2), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(raw.Memory()), 6), "abXYef");
}

TEST(CompressedBLOBStream, TruncatingThenAppendingChangesTheMiddle) {
  TKRVMemoryStream stored;
  TKRVCompressedBLOBStream s(stored, false, true, Describe(TKRVCompressionAlgorithm::Ppm));
  Bytes a(2500, 'a'), b(700, 'b');
  s.Write(a.data(), 2500);
  // 1500 lies inside block 1, which is compressed again with its first 500 bytes; appending 700
  // then fills it to 1000 and adds block 2 of 200, three blocks of 2200 bytes.
  s.SetSize(1500);
  EXPECT_EQ(s.Position(), 1500);  // moved back to the new end
  EXPECT_EQ(s.Write(b.data(), 700), 700);
  Bytes expected(2200, 'b');
  std::fill(expected.begin(), expected.begin() + 1500, 'a');
  EXPECT_EQ(ReadAll(s), expected);
  EXPECT_EQ(s.Descriptor().BlockCount, 3);
  EXPECT_EQ(stored.Size(), s.StoredSize());  // nothing left after the last block

  // Reopening from the descriptor checks that the cut and rewrite left a stored form that opens
  // and reads back the same.
  TKRVCompressedBLOBStream reopened(stored, false, false, s.Descriptor());
  EXPECT_EQ(ReadAll(reopened), expected);
}

TEST(CompressedBLOBStream, SetSizeGrowsWithZerosAndCuts) {
  TKRVMemoryStream stored;
  TKRVCompressedBLOBStream s(stored, false, true, Describe(TKRVCompressionAlgorithm::Zlib, 9));
  s.Write("xy", 2);
  // Growing from 2 to 2600 bytes fills block 0 up to 1000, then adds block 1 of 1000 zero bytes
  // and block 2 of 600.
  s.SetSize(2600);
  Bytes expected(2600, 0);
  expected[0] = 'x';
  expected[1] = 'y';
  EXPECT_EQ(ReadAll(s), expected);
  EXPECT_EQ(s.Descriptor().BlockCount, 3);
  // The two whole zero blocks after the first are stored alike.
  const auto& headers = s.BlockHeaders();
  // Bytes 1000 to 1999 of the expected value are all zero, so block 1's CRC is the CRC of 1000
  // zero bytes.
  EXPECT_EQ(headers.Get(1).Crc32, Crc32(expected.data() + 1000, 1000));
  EXPECT_EQ(headers.Get(2).UncompressedSize, 600);

  Bytes storedBefore = Contents(stored);
  s.SetSize(2600);  // the same size changes nothing
  EXPECT_EQ(Contents(stored), storedBefore);

  s.SetSize(2000);  // at a block boundary: whole blocks dropped
  EXPECT_EQ(s.Descriptor().BlockCount, 2);
  EXPECT_EQ(stored.Size(), s.StoredSize());
  s.SetSize(1);  // inside a block: that block written again with its first byte
  EXPECT_EQ(s.Descriptor().BlockCount, 1);
  EXPECT_EQ(ReadAll(s), Bytes{'x'});

  // A write past the end fills the gap with zero bytes.
  s.Seek(1500, TKRVSeekOrigin::Beginning);
  // The stream has 1 byte; writing at 1500 fills positions 1 to 1499 with zeros first, giving 1501
  // bytes.
  EXPECT_EQ(s.Write("z", 1), 1);
  Bytes gap(1501, 0);
  gap[0] = 'x';
  gap[1500] = 'z';
  EXPECT_EQ(ReadAll(s), gap);

  // With the start at 0 and no blocks left, the underlying stream is cut to nothing.
  s.SetSize(0);
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(stored.Size(), 0);
  // A negative size raises the same code as a size that does not come out right.
  EXPECT_EQ(ErrorCode([&] { s.SetSize(-1); }), 10093);
}

TEST(CompressedBLOBStream, ReadingAPositionDecompressesOneBlock) {
  // 10000 bytes make ten blocks of 1000.
  Bytes data = Sample(10000, 8);
  TKRVMemoryStream stored;
  TKRVCompressedStreamDescriptor d = Store(stored, data, Describe(TKRVCompressionAlgorithm::Zlib, 6));
  TKRVCompressedBLOBStream s(stored, false, false, d);
  uint8_t buf[100];
  // Position 5450 is offset 450 of block 5, and 100 bytes stay inside that block, so one block is
  // decompressed.
  s.Seek(5450, TKRVSeekOrigin::Beginning);
  ASSERT_EQ(s.Read(buf, 100), 100);
  EXPECT_EQ(std::memcmp(buf, data.data() + 5450, 100), 0);
  EXPECT_EQ(s.BlocksDecompressed(), 1);
  // More of the same block comes from the block already decompressed.
  ASSERT_EQ(s.Read(buf, 100), 100);
  EXPECT_EQ(s.BlocksDecompressed(), 1);
  // A read across a boundary takes the two blocks it touches.
  s.Seek(6990, TKRVSeekOrigin::Beginning);
  // Bytes 6990 to 7009 lie in blocks 6 and 7; neither is the cached block 5, so the count goes
  // from 1 to 3.
  ASSERT_EQ(s.Read(buf, 20), 20);
  EXPECT_EQ(std::memcmp(buf, data.data() + 6990, 20), 0);
  EXPECT_EQ(s.BlocksDecompressed(), 3);
}

// A value of three "ZLIB" blocks (1000, 1000 and 600 bytes) stored from position 0, with
// the positions of the second and third block headers.
class ThreeBlocks : public ::testing::Test {
 protected:
  void SetUp() override {
    // 2600 bytes give blocks of 1000, 1000 and 600, so the assert on three header positions holds.
    data = Sample(2600, 2);
    d = Store(original, data, Describe(TKRVCompressionAlgorithm::Zlib, 6));
    std::vector<int64_t> headers = HeaderPositions(original);
    ASSERT_EQ(headers.size(), 3u);
    second = headers[1];
    third = headers[2];
  }
  // A copy of the stored bytes to damage.
  void Copy(TKRVMemoryStream& to, int64_t size = -1) {
    // A negative size copies everything; a smaller one cuts the stored bytes for the partial-load
    // cases.
    to.Write(original.Memory(), size < 0 ? original.Size() : size);
  }

  Bytes data;
  TKRVMemoryStream original;
  TKRVCompressedStreamDescriptor d;
  int64_t second = 0, third = 0;
};

TEST_F(ThreeBlocks, DamagedBlocksRaiseTheirErrors) {

  struct Case {
    const char* what;
    std::function<void(uint8_t*)> damage;
    int64_t readAt;
    int code;
  };
  // Every damage leaves the headers consistent, so opening succeeds and block 0 still reads. Byte
  // second + 30 is 10 bytes into block 1's compressed bytes. A claimed 900 is still within the
  // block size for the last block, so opening accepts it, but it decompresses to 600.
  const Case kCases[] = {
      {"CRC of block 1", [&](uint8_t* p) { p[second + 8] ^= 1; }, 1500, 10089},
      {"compressed bytes of block 1", [&](uint8_t* p) { p[second + 30] ^= 0xFF; }, 1500, 10087},
      {"last block claims more than it holds", [&](uint8_t* p) { StoreI32(p + third + 4, 900); }, 2100, 10088},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TKRVMemoryStream stored;
    Copy(stored);
    c.damage(stored.Memory());
    TKRVCompressedBLOBStream s(stored, false, false, d);
    uint8_t buf[10];
    ASSERT_EQ(s.Read(buf, 10), 10);  // block 0 is intact
    s.Seek(c.readAt, TKRVSeekOrigin::Beginning);
    EXPECT_EQ(ErrorCode([&] { s.Read(buf, 10); }), c.code);
  }
}

TEST_F(ThreeBlocks, DamagedHeadersEndInEngineErrors) {
  // Each case damages a fresh copy of the stored bytes and of this descriptor, so the cases do not
  // affect each other.
  const TKRVCompressedStreamDescriptor good = d;

  struct Case {
    const char* what;
    std::function<void(uint8_t*, TKRVCompressedStreamDescriptor&)> damage;
    int code;
  };
  // Offsets 4 and 12 without a base are block 0's uncompressed size and distance. In the
  // past-the-end case size and distance agree (100020 = 20 + 100000) but the stored bytes end
  // earlier.
  const Case kCases[] = {
      {"negative compressed size", [&](uint8_t* p, auto&) { StoreI32(p + second, -5); }, 40100},
      {"zero compressed size", [&](uint8_t* p, auto&) { StoreI32(p + second, 0); }, 40100},
      {"uncompressed size above the block size", [&](uint8_t* p, auto&) { StoreI32(p + 4, 1001); }, 40100},
      {"negative uncompressed size", [&](uint8_t* p, auto&) { StoreI32(p + 4, INT32_MIN); }, 40100},
      {"short block before the last", [&](uint8_t* p, auto&) { StoreI32(p + second + 4, 999); }, 40100},
      {"distance off by one", [&](uint8_t* p, auto&) { StoreI64(p + 12, LoadI64(p + 12) + 1); }, 10083},
      {"distance far away", [&](uint8_t* p, auto&) { StoreI64(p + 12, INT64_MAX); }, 10083},
      {"distance backwards", [&](uint8_t* p, auto&) { StoreI64(p + second + 12, -20); }, 10083},
      {"compressed bytes past the end",
       [&](uint8_t* p, auto&) {
         StoreI32(p + third, 100000);
         StoreI64(p + third + 12, 100020);
       },
       10082},
      {"one block more than stored", [&](uint8_t*, auto& desc) { desc.BlockCount = 4; }, 10082},
      {"absurd block count", [&](uint8_t*, auto& desc) { desc.BlockCount = INT64_MAX; }, 10082},
      {"negative block count", [&](uint8_t*, auto& desc) { desc.BlockCount = -1; }, 40100},
      {"start past the end", [&](uint8_t*, auto& desc) { desc.StartPosition = 1 << 20; }, 10080},
      {"negative start", [&](uint8_t*, auto& desc) { desc.StartPosition = -1; }, 10103},
      {"block size 0", [&](uint8_t*, auto& desc) { desc.BlockSize = 0; }, 20149},
      {"negative block size", [&](uint8_t*, auto& desc) { desc.BlockSize = -1000; }, 40101},
      {"unknown algorithm", [&](uint8_t*, auto& desc) { desc.CompressionAlgorithm = 9; }, 40102},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TKRVMemoryStream stored;
    Copy(stored);
    TKRVCompressedStreamDescriptor damaged = good;
    c.damage(stored.Memory(), damaged);
    // The constructor runs inside ErrorCode, so each code comes from opening alone, before any
    // read.
    EXPECT_EQ(ErrorCode([&] { TKRVCompressedBLOBStream s(stored, false, false, damaged); }), c.code);
  }

  // A "NONE" stream shorter than its size.
  TKRVMemoryStream raw;
  raw.Write("abc", 3);
  TKRVCompressedStreamDescriptor none = Describe(TKRVCompressionAlgorithm::None);
  // Three stored bytes cannot hold a size of 4; a size of -1 is refused with the same code.
  none.UncompressedSize = 4;
  EXPECT_EQ(ErrorCode([&] { TKRVCompressedBLOBStream s(raw, false, false, none); }), 10081);
  none.UncompressedSize = -1;
  EXPECT_EQ(ErrorCode([&] { TKRVCompressedBLOBStream s(raw, false, false, none); }), 10081);
}

TEST_F(ThreeBlocks, PartialLoadTakesTheBlocksThatAreThere) {
  // Cut inside the third block's bytes, and inside its header.
  for (int64_t cut : {third + 25, third + 10}) {
    SCOPED_TRACE(cut);
    TKRVMemoryStream stored;
    // A cut at third + 25 keeps the third header and 5 of its compressed bytes, one at third + 10
    // keeps only half its header; either way only the first two blocks survive.
    Copy(stored, cut);
    EXPECT_EQ(ErrorCode([&] { TKRVCompressedBLOBStream s(stored, false, false, d); }), 10082);
    TKRVCompressedBLOBStream s(stored, true, false, d);
    EXPECT_EQ(s.Descriptor().BlockCount, 2);
    EXPECT_EQ(s.Size(), 2000);
    EXPECT_EQ(ReadAll(s), Bytes(data.begin(), data.begin() + 2000));
  }
}

TEST(CompressedBLOBStream, RatioDescriptorAndDefaults) {
  const std::pair<int, int32_t> kDefaults[] = {{0, 102400}, {1, 524288}, {3, 524288}, {4, 1048576},
                                                {6, 1048576}, {7, 1572864}, {9, 1572864}};
  // Each mode range is checked at both its ends.
  for (auto [mode, size] : kDefaults) EXPECT_EQ(TKRVCompressedBLOBStream::DefaultBlockSize(mode), size);

  TKRVMemoryStream stored;
  // BlockSize 0 on a new stream takes mode 5's default of 1048576, so 100000 zero bytes fit in
  // block 0 and the ratio rests on that one header.
  TKRVCompressedBLOBStream s(stored, false, true, Describe(TKRVCompressionAlgorithm::Bzip, 5, 0));
  TKRVCompressedStreamDescriptor d = s.Descriptor();
  EXPECT_EQ(d.BlockSize, 1048576);  // the mode's default for a new stream
  EXPECT_EQ(d.CompressionAlgorithm, 2);
  EXPECT_EQ(d.CompressionMode, 5);
  EXPECT_EQ(s.CompressionRatio(), 0.0);  // empty
  Bytes zeros(100000, 0);
  s.Write(zeros.data(), 100000);
  int32_t compressed = s.BlockHeaders().Get(0).CompressedSize;
  EXPECT_DOUBLE_EQ(s.CompressionRatio(), (1.0 - compressed / 100000.0) * 100.0);
  EXPECT_GT(s.CompressionRatio(), 99.0);

  TKRVMemoryStream raw;
  TKRVCompressedBLOBStream plain(raw, false, true, Describe(TKRVCompressionAlgorithm::None));
  // "NONE" stores the raw bytes with no headers, so SetSize cuts the underlying stream to exactly
  // 10 bytes.
  plain.Write(zeros.data(), 1000);
  EXPECT_EQ(plain.CompressionRatio(), 0.0);
  EXPECT_EQ(plain.Descriptor().BlockCount, 0);
  plain.SetSize(10);
  EXPECT_EQ(raw.Size(), 10);
}

}  // namespace
}  // namespace korvel
