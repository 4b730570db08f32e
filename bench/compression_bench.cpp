// Compression of Turkish question text stored as RTF (compression_corpus.h): every
// algorithm and mode, both ways, with the ratio (compressed / original) and MB/s, for the
// corpus as one buffer and for its documents one by one as the engine stores them (one
// value per field: "Values/..."); and the cost of reading a 1 MB BLOB value at random
// positions through the block-compressed stream, against decompressing the whole value.
//
//   compression_bench [--corpus_mb=N] [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/compression_corpus.h"
#include "engine/common/memory_manager.h"
#include "engine/common/memory_stream.h"
#include "engine/stream/compressed_blob_stream.h"
#include "engine/stream/compression.h"

namespace korvel {
namespace {

size_t g_corpusBytes = 4 << 20;

const std::string& Corpus() {
  static const std::string corpus = bench::QuestionCorpus().Generate(g_corpusBytes);
  return corpus;
}

// The corpus's documents, whole, as separate values.
const std::vector<std::string>& Values() {
  static const std::vector<std::string> values = bench::QuestionCorpus().Documents(g_corpusBytes);
  return values;
}

size_t TotalSize(const std::vector<std::string>& values) {
  size_t total = 0;
  for (const std::string& v : values) total += v.size();
  return total;
}

void SetRates(benchmark::State& state, size_t original, size_t compressed) {
  state.counters["ratio"] = static_cast<double>(compressed) / static_cast<double>(original);
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(original) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

void Compress(benchmark::State& state, TKRVCompressionAlgorithm algorithm, int mode) {
  const std::string& corpus = Corpus();
  int64_t size = 0;
  for (auto _ : state) {
    KRVBuffer out;
    if (!CompressBuffer(algorithm, mode, corpus.data(), static_cast<int64_t>(corpus.size()), out, size)) {
      state.SkipWithError("compression failed");
      return;
    }
    benchmark::DoNotOptimize(out.data());
  }
  SetRates(state, corpus.size(), static_cast<size_t>(size));
}

void Decompress(benchmark::State& state, TKRVCompressionAlgorithm algorithm, int mode) {
  const std::string& corpus = Corpus();
  KRVBuffer packed;
  int64_t packedSize = 0;
  if (!CompressBuffer(algorithm, mode, corpus.data(), static_cast<int64_t>(corpus.size()), packed, packedSize)) {
    state.SkipWithError("compression failed");
    return;
  }
  for (auto _ : state) {
    KRVBuffer out;
    int64_t size = static_cast<int64_t>(corpus.size());
    if (!DecompressBuffer(algorithm, packed.data(), packedSize, size, out) ||
        std::memcmp(out.data(), corpus.data(), corpus.size()) != 0) {
      state.SkipWithError("decompression failed");
      return;
    }
  }
  SetRates(state, corpus.size(), static_cast<size_t>(packedSize));
}

// Every value compressed on its own; the ratio is over the sum of the sizes.
void CompressValues(benchmark::State& state, TKRVCompressionAlgorithm algorithm, int mode) {
  const std::vector<std::string>& values = Values();
  size_t packed = 0;
  for (auto _ : state) {
    packed = 0;
    for (const std::string& v : values) {
      KRVBuffer out;
      int64_t size = 0;
      if (!CompressBuffer(algorithm, mode, v.data(), static_cast<int64_t>(v.size()), out, size)) {
        state.SkipWithError("compression failed");
        return;
      }
      packed += static_cast<size_t>(size);
    }
  }
  SetRates(state, TotalSize(values), packed);
}

void DecompressValues(benchmark::State& state, TKRVCompressionAlgorithm algorithm, int mode) {
  const std::vector<std::string>& values = Values();
  std::vector<KRVBuffer> packed(values.size());
  std::vector<int64_t> packedSizes(values.size());
  size_t total = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string& v = values[i];
    if (!CompressBuffer(algorithm, mode, v.data(), static_cast<int64_t>(v.size()), packed[i], packedSizes[i])) {
      state.SkipWithError("compression failed");
      return;
    }
    total += static_cast<size_t>(packedSizes[i]);
  }
  for (auto _ : state) {
    for (size_t i = 0; i < values.size(); ++i) {
      KRVBuffer out;
      int64_t size = static_cast<int64_t>(values[i].size());
      if (!DecompressBuffer(algorithm, packed[i].data(), packedSizes[i], size, out) ||
          static_cast<size_t>(size) != values[i].size() ||
          std::memcmp(out.data(), values[i].data(), values[i].size()) != 0) {
        state.SkipWithError("decompression failed");
        return;
      }
    }
  }
  SetRates(state, TotalSize(values), total);
}

constexpr int64_t kValueBytes = 1 << 20;

struct StoredValue {
  TKRVMemoryStream stored;
  TKRVCompressedStreamDescriptor descriptor;
};

// A 1 MB value stored with the mode's default block size.
void StoreValue(StoredValue& v, TKRVCompressionAlgorithm algorithm, int mode) {
  TKRVCompressedStreamDescriptor d;
  d.CompressionAlgorithm = static_cast<uint8_t>(algorithm);
  d.CompressionMode = static_cast<uint8_t>(mode);
  TKRVCompressedBLOBStream s(v.stored, false, true, d);
  s.Write(Corpus().data(), kValueBytes);
  v.descriptor = s.Descriptor();
}

// Opens the stored value afresh each time (nothing cached) and reads `count` bytes: at a
// random position, or the whole value from the start. Reports the blocks decompressed per
// read.
void BlobRead(benchmark::State& state, TKRVCompressionAlgorithm algorithm, int mode, bool whole) {
  StoredValue v;
  StoreValue(v, algorithm, mode);
  const int64_t count = whole ? kValueBytes : 100;
  KRVBuffer out(static_cast<size_t>(count));
  std::mt19937_64 random(42);
  int64_t reads = 0, decompressed = 0;
  for (auto _ : state) {
    TKRVCompressedBLOBStream s(v.stored, false, false, v.descriptor);
    if (!whole) s.Seek(static_cast<int64_t>(random() % (kValueBytes - count)), TKRVSeekOrigin::Beginning);
    if (s.Read(out.data(), count) != count) {
      state.SkipWithError("read failed");
      return;
    }
    ++reads;
    decompressed += s.BlocksDecompressed();
  }
  state.counters["blocks"] = static_cast<double>(v.descriptor.BlockCount);
  state.counters["decompressed_per_read"] = static_cast<double>(decompressed) / static_cast<double>(reads);
}

std::string Name(std::string_view what, TKRVCompressionAlgorithm algorithm, int mode) {
  return std::string(what) + "/" + std::string(CompressionAlgorithmName(algorithm)) + "/" + std::to_string(mode);
}

void Register() {
  using A = TKRVCompressionAlgorithm;
  for (A algorithm : {A::Zlib, A::Bzip, A::Ppm}) {
    for (int mode = 1; mode <= 9; ++mode) {
      benchmark::RegisterBenchmark(Name("Compress", algorithm, mode).c_str(), Compress, algorithm, mode)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(Name("Decompress", algorithm, mode).c_str(), Decompress, algorithm, mode)
          ->Unit(benchmark::kMillisecond);
    }
  }
  for (A algorithm : {A::Zlib, A::Bzip, A::Ppm}) {
    for (int mode = 1; mode <= 9; ++mode) {
      benchmark::RegisterBenchmark(Name("Values/Compress", algorithm, mode).c_str(), CompressValues, algorithm, mode)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(Name("Values/Decompress", algorithm, mode).c_str(), DecompressValues, algorithm,
                                   mode)
          ->Unit(benchmark::kMillisecond);
    }
  }
  // Modes 1..3 store a 1 MB value as two blocks of 512 KB, modes 4..6 as one of 1 MB.
  for (A algorithm : {A::Zlib, A::Bzip, A::Ppm}) {
    for (int mode : {1, 4}) {
      benchmark::RegisterBenchmark(Name("BlobRandomRead", algorithm, mode).c_str(), BlobRead, algorithm, mode, false)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(Name("BlobFullRead", algorithm, mode).c_str(), BlobRead, algorithm, mode, true)
          ->Unit(benchmark::kMillisecond);
    }
  }
}

}  // namespace
}  // namespace korvel

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.rfind("--corpus_mb=", 0) == 0) korvel::g_corpusBytes = std::strtoul(argv[i] + 12, nullptr, 10) << 20;
  }
  korvel::Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
