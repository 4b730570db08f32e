/*
 * Round-trips every algorithm and mode over a few fixed inputs, then checks the refusals, the zlib
 * and bzip2 stream headers, damaged and truncated data, the expected size as a limit, the PPM
 * header word and the PPM model lock across threads. ExpectRoundTrip is the shared path: compress,
 * check the trimmed size, then decompress with the true size and, except for PPM, again with 0 as
 * the unknown size. Inputs() builds its data once in a function-local static, so every mode and
 * test reuses the same vectors.
 */
#include "engine/stream/compression.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/common/little_endian.h"
#include "engine/stream/ppm_compression.h"

namespace korvel {
namespace {

using Bytes = std::vector<uint8_t>;

// The same seed always gives the same bytes, so a failure repeats; random bytes hardly compress,
// which reaches the PPM case the header describes where the output must grow.
Bytes RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(random());
  return b;
}

Bytes Repetitive(size_t n) {
  static const char kPattern[] = "Aşağıdakilerden hangisi doğrudur? ";
  Bytes b(n);
  // sizeof counts the terminating zero, hence the -1, so the zero byte never enters the data;
  // 40000 bytes of one short pattern compress to very little.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(kPattern[i % (sizeof kPattern - 1)]);
  return b;
}

// Two questions as the editor's rich edit stores them (code page 1254 escapes).
Bytes TurkishRtf() {
  std::string one =
      "{\\rtf1\\ansi\\ansicpg1254\\deff0{\\fonttbl{\\f0\\fnil\\fcharset162 Tahoma;}}\r\n"
      "\\viewkind4\\uc1\\pard\\lang1055\\f0\\fs20 A\\'fea\\'f0\\'fdakilerden hangisi \\b do\\'f0rudur\\b0 ?\\par\r\n"
      "T\\'fcrkiye'nin ba\\'fekenti \\ul Ankara\\ulnone 'd\\'fdr; en kalabal\\'fdk \\'feehri \\'ddstanbul'dur.\\par\r\n}\r\n"
      "{\\rtf1\\ansi\\ansicpg1254\\deff0{\\fonttbl{\\f0\\fnil\\fcharset162 Tahoma;}}\r\n"
      "\\viewkind4\\uc1\\pard\\lang1055\\f0\\fs20 \\'c7ocuklar \\'f6\\'f0retmenle birlikte g\\'fcne\\'fe \\'fe\\'fdk g\\'f6zl\\'fck\\par\r\n}\r\n";
  std::string all;
  // Twelve copies of the two records give a few kilobytes with long repeats; the damage test at
  // mode 5 and the PPM variant test at mode 2 also use this input.
  for (int i = 0; i < 12; ++i) all += one;
  return Bytes(all.begin(), all.end());
}

struct Input {
  const char* name;
  Bytes data;
};

const std::vector<Input>& Inputs() {
  // The one-byte input is the smallest buffer the calls accept, since an empty input is refused.
  static const std::vector<Input> inputs = {
      {"one byte", Bytes{0x7B}},
      {"random", RandomBytes(20000, 1)},
      {"repetitive", Repetitive(40000)},
      {"Turkish RTF", TurkishRtf()},
  };
  return inputs;
}

// An ASSERT failure returns from this helper only, not from the calling test, so the loops in
// RoundTripsEveryInput go on with the next input and mode.
void ExpectRoundTrip(TKRVCompressionAlgorithm algorithm, int mode, const Bytes& data, const char* name) {
  SCOPED_TRACE(testing::Message() << CompressionAlgorithmName(algorithm) << " mode " << mode << ", " << name);
  KRVBuffer packed;
  // Starts at -1 so a call that succeeds without setting the size fails the next check.
  int64_t packedSize = -1;
  ASSERT_TRUE(CompressBuffer(algorithm, mode, data.data(), static_cast<int64_t>(data.size()), packed, packedSize));
  ASSERT_GT(packedSize, 0);
  EXPECT_EQ(packed.size(), static_cast<size_t>(packedSize));  // trimmed to the bytes produced
  // Decompresses twice: with the true size, which each algorithm takes as its starting size and
  // limit, and with 0, the unknown size, where zlib and bzip2 start at the input size rounded up
  // to 256 bytes and grow.
  for (int64_t expected : {static_cast<int64_t>(data.size()), int64_t{0}}) {
    if (algorithm == TKRVCompressionAlgorithm::Ppm && expected == 0) continue;  // PPM needs the size
    KRVBuffer unpacked;
    int64_t size = expected;
    ASSERT_TRUE(DecompressBuffer(algorithm, packed.data(), packedSize, size, unpacked));
    ASSERT_EQ(size, static_cast<int64_t>(data.size()));
    ASSERT_EQ(unpacked.size(), data.size());
    EXPECT_EQ(std::memcmp(unpacked.data(), data.data(), data.size()), 0);
  }
}

// Modes outer, inputs inner: each PPM model size is allocated once per mode, and modes 8
// and 9 share their 100 MB.
class EveryMode : public testing::TestWithParam<TKRVCompressionAlgorithm> {};

// Nine modes times four inputs for each algorithm, 36 round trips per instantiated test.
TEST_P(EveryMode, RoundTripsEveryInput) {
  for (int mode = 1; mode <= 9; ++mode)
    for (const Input& input : Inputs()) ExpectRoundTrip(GetParam(), mode, input.data, input.name);
}

// The name generator turns each parameter into "ZLIB", "BZIP" or "PPM", which become the suffixes
// of the test names.
INSTANTIATE_TEST_SUITE_P(Algorithms, EveryMode,
                         testing::Values(TKRVCompressionAlgorithm::Zlib, TKRVCompressionAlgorithm::Bzip,
                                         TKRVCompressionAlgorithm::Ppm),
                         [](const auto& info) { return std::string(CompressionAlgorithmName(info.param)); });

TEST(Compression, RefusesNoneEmptyInputAndBadModes) {
  Bytes data = Repetitive(100);
  KRVBuffer out;
  int64_t size = 0;
  for (auto algorithm : {TKRVCompressionAlgorithm::None, TKRVCompressionAlgorithm::Zlib,
                         TKRVCompressionAlgorithm::Bzip, TKRVCompressionAlgorithm::Ppm}) {
    // An input size of 0 must fail for every algorithm, "NONE" included, on both calls.
    EXPECT_FALSE(CompressBuffer(algorithm, 1, data.data(), 0, out, size));
    int64_t expected = 100;
    EXPECT_FALSE(DecompressBuffer(algorithm, data.data(), 0, expected, out));
  }
  EXPECT_FALSE(CompressBuffer(TKRVCompressionAlgorithm::None, 1, data.data(), 100, out, size));
  // Value 4 is outside the enum, bzip2 block size 10 is above 1..9, and PPM modes 0 and 10 are
  // outside 1..9.
  EXPECT_FALSE(CompressBuffer(static_cast<TKRVCompressionAlgorithm>(4), 1, data.data(), 100, out, size));
  EXPECT_FALSE(CompressBuffer(TKRVCompressionAlgorithm::Bzip, 10, data.data(), 100, out, size));
  EXPECT_FALSE(CompressBuffer(TKRVCompressionAlgorithm::Ppm, 0, data.data(), 100, out, size));
  EXPECT_FALSE(CompressBuffer(TKRVCompressionAlgorithm::Ppm, 10, data.data(), 100, out, size));
  // The same buffer went through every failed call, so this shows that no failure left output
  // behind.
  EXPECT_TRUE(out.empty());
}

TEST(Compression, FormatsOfZlibAndBzip) {
  Bytes data = Repetitive(1000);
  KRVBuffer out;
  int64_t size = 0;
  // zlib format: the header carries the level class.
  const std::pair<int, uint8_t> kZlibHeaders[] = {{1, 0x01}, {6, 0x9C}, {9, 0xDA}};
  for (auto [level, flags] : kZlibHeaders) {
    ASSERT_TRUE(CompressBuffer(TKRVCompressionAlgorithm::Zlib, level, data.data(), 1000, out, size));
    // The first byte is the same for every level; only the second changes with the level class.
    EXPECT_EQ(out.data()[0], 0x78);
    EXPECT_EQ(out.data()[1], flags);
  }
  ASSERT_TRUE(CompressBuffer(TKRVCompressionAlgorithm::Bzip, 7, data.data(), 1000, out, size));
  // A bzip2 stream starts with "BZh" and the block size digit, here the mode 7.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()), 4), "BZh7");
}

TEST(Compression, DamagedOrTruncatedInputFails) {
  Bytes data = TurkishRtf();
  for (auto algorithm : {TKRVCompressionAlgorithm::Zlib, TKRVCompressionAlgorithm::Bzip, TKRVCompressionAlgorithm::Ppm}) {
    SCOPED_TRACE(CompressionAlgorithmName(algorithm));
    KRVBuffer packed;
    int64_t packedSize = 0;
    ASSERT_TRUE(CompressBuffer(algorithm, 5, data.data(), static_cast<int64_t>(data.size()), packed, packedSize));
    KRVBuffer out;
    // Three cuts: one byte short, half, and 5 bytes, which for PPM is the 4-byte header word and
    // one byte more.
    for (int64_t cut : {packedSize - 1, packedSize / 2, int64_t{5}}) {
      int64_t expected = static_cast<int64_t>(data.size());
      EXPECT_FALSE(DecompressBuffer(algorithm, packed.data(), cut, expected, out)) << "cut to " << cut;
      EXPECT_EQ(expected, static_cast<int64_t>(data.size()));  // unchanged on failure
    }
    if (algorithm == TKRVCompressionAlgorithm::Ppm) continue;  // no check value of its own
    // Flips bits in the middle of the complete stream; zlib's Adler-32 and bzip2's CRCs catch it
    // even if decoding itself would go through.
    packed.data()[packedSize / 2] ^= 0x55;
    int64_t expected = static_cast<int64_t>(data.size());
    EXPECT_FALSE(DecompressBuffer(algorithm, packed.data(), packedSize, expected, out));
  }
}

TEST(Compression, ExpectedSizeIsALimit) {
  Bytes data = Repetitive(50000);  // compresses to far less than its size
  for (auto algorithm : {TKRVCompressionAlgorithm::Zlib, TKRVCompressionAlgorithm::Bzip, TKRVCompressionAlgorithm::Ppm}) {
    SCOPED_TRACE(CompressionAlgorithmName(algorithm));
    KRVBuffer packed;
    int64_t packedSize = 0;
    ASSERT_TRUE(CompressBuffer(algorithm, 3, data.data(), 50000, packed, packedSize));
    KRVBuffer out;
    // Fewer bytes than the data holds: refused, and never written past the buffer.
    for (int64_t expected : {int64_t{1}, int64_t{49999}}) {
      int64_t size = expected;
      EXPECT_FALSE(DecompressBuffer(algorithm, packed.data(), packedSize, size, out)) << expected;
    }
    // More: "PPM" must find the end marker right after the expected bytes; the others
    // report the size they produced for the caller to compare.
    int64_t size = 50001;
    bool ok = DecompressBuffer(algorithm, packed.data(), packedSize, size, out);
    if (algorithm == TKRVCompressionAlgorithm::Ppm) {
      EXPECT_FALSE(ok);
    } else {
      ASSERT_TRUE(ok);
      EXPECT_EQ(size, 50000);
    }
    // A negative expected size is refused before any decoding.
    size = -1;
    EXPECT_FALSE(DecompressBuffer(algorithm, packed.data(), packedSize, size, out));
  }
}

TEST(Compression, HighlyCompressedDamagedDataFailsQuickly) {
  // 41 bytes of damaged bzip2 data that stand for 6.5 MB before the damage shows. Growing
  // the output by the input size rounded to 256 bytes alone copied it tens of thousands
  // of times.
  const uint8_t kBomb[] = {0x42, 0x5a, 0x68, 0x35, 0x31, 0x41, 0x59, 0x26, 0x53, 0x59, 0x76, 0x4b, 0xb0, 0x14,
                           0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x40, 0x20, 0x00, 0x21, 0x03, 0x4b, 0xb0, 0x14,
                           0x00, 0x00, 0x00, 0x21, 0x18, 0x46, 0x82, 0x18, 0x00, 0x21, 0x18, 0x46, 0x82};
  KRVBuffer out;
  // Both the unknown size, limited to kMaxCompressionBuffer, and a limit of 1000 must fail; with
  // 1000 the output cannot grow past the limit, and with 0 growth by half the size once that
  // exceeds the rounded input size keeps the reallocations few.
  for (int64_t expected : {int64_t{0}, int64_t{1000}}) {
    int64_t size = expected;
    EXPECT_FALSE(DecompressBuffer(TKRVCompressionAlgorithm::Bzip, kBomb, sizeof kBomb, size, out)) << expected;
  }
}

TEST(PpmCompression, HeaderWordByMode) {
  // In these words the low four bits are the order minus 1, the next eight the memory in MB minus
  // 1, and bits 12..15 the variant, 6 for G: mode 5 (order 7, 22 MB) gives 6, 0x15 and 6, that is
  // 0x6156.
  const std::pair<int, uint32_t> kWords[] = {{1, 0x6011}, {4, 0x60F4}, {5, 0x6156}, {8, 0x663C}, {9, 0x663F}};
  for (auto [mode, word] : kWords) {
    TKRVPpmParameters p;
    ASSERT_TRUE(PpmParametersForMode(mode, p));
    EXPECT_EQ(PpmHeaderWord(p), word) << mode;
    TKRVPpmParameters back;
    ASSERT_TRUE(ParsePpmHeaderWord(word, back));
    EXPECT_EQ(back.Order, p.Order);
    EXPECT_EQ(back.MemoryMB, p.MemoryMB);
  }
  const int kOrders[] = {2, 3, 4, 5, 7, 8, 10, 13, 16};
  // Modes 8 and 9 differ only in order and both use 100 MB, which is why the round-trip test can
  // reuse one model for them.
  const int kMegabytes[] = {2, 3, 7, 16, 22, 25, 40, 100, 100};
  for (int mode = 1; mode <= 9; ++mode) {
    TKRVPpmParameters p;
    ASSERT_TRUE(PpmParametersForMode(mode, p));
    EXPECT_EQ(p.Order, kOrders[mode - 1]);
    EXPECT_EQ(p.MemoryMB, kMegabytes[mode - 1]);
  }
  TKRVPpmParameters p;
  EXPECT_FALSE(ParsePpmHeaderWord(0x7011, p));   // variant H
  EXPECT_FALSE(ParsePpmHeaderWord(0x5011, p));   // variant F
  EXPECT_FALSE(ParsePpmHeaderWord(0x16011, p));  // bits above 15
  EXPECT_FALSE(ParsePpmHeaderWord(0x6010, p));   // order 1
  ASSERT_TRUE(ParsePpmHeaderWord(0x663F, p));    // any order 2..16 and 1..100 MB
  EXPECT_EQ(p.Order, 16);
  EXPECT_EQ(p.MemoryMB, 100);
  EXPECT_FALSE(ParsePpmHeaderWord(0x664F, p));   // 101 MB: more than any mode uses
  EXPECT_FALSE(ParsePpmHeaderWord(0x6FFF, p));   // 256 MB
}

TEST(PpmCompression, OtherVariantIsRefused) {
  Bytes data = TurkishRtf();
  KRVBuffer packed;
  int64_t packedSize = 0;
  ASSERT_TRUE(CompressBuffer(TKRVCompressionAlgorithm::Ppm, 2, data.data(), static_cast<int64_t>(data.size()), packed,
                             packedSize));
  // Mode 2 is order 3 and 3 MB, so both fields hold 2.
  EXPECT_EQ(LoadU32(packed.data()), 0x6022u);
  // Only the variant digit changes, so the refusal must come from the variant check and not from
  // order or memory.
  StoreU32(packed.data(), 0x7022);  // the same order and memory, variant H
  KRVBuffer out;
  int64_t size = static_cast<int64_t>(data.size());
  EXPECT_FALSE(DecompressBuffer(TKRVCompressionAlgorithm::Ppm, packed.data(), packedSize, size, out));
}

TEST(PpmCompression, ThreadsTakeTurnsOnTheSharedModel) {
  // Different modes in two threads: without the lock they would share and corrupt one
  // model arena.
  Bytes a = TurkishRtf();
  Bytes b = RandomBytes(5000, 7);
  // Each thread stops at its first failed round; its bool is written only by that thread and read
  // by the main thread after join.
  auto work = [](const Bytes& data, int mode, int rounds, bool* ok) {
    *ok = true;
    for (int i = 0; i < rounds && *ok; ++i) {
      KRVBuffer packed, out;
      int64_t packedSize = 0, size = static_cast<int64_t>(data.size());
      *ok = CompressBuffer(TKRVCompressionAlgorithm::Ppm, mode, data.data(), size, packed, packedSize) &&
            DecompressBuffer(TKRVCompressionAlgorithm::Ppm, packed.data(), packedSize, size, out) &&
            std::memcmp(out.data(), data.data(), data.size()) == 0;
    }
  };
  bool ok1 = false, ok2 = false;
  // std::cref passes the vectors by reference, which std::thread would otherwise copy; modes 1 and
  // 3 need different model sizes.
  std::thread t1(work, std::cref(a), 1, 8, &ok1);
  std::thread t2(work, std::cref(b), 3, 8, &ok2);
  t1.join();
  t2.join();
  EXPECT_TRUE(ok1);
  EXPECT_TRUE(ok2);
}

}  // namespace
}  // namespace korvel
