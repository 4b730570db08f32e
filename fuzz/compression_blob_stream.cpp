// Fuzz target: a compressed BLOB stream opened over arbitrary stored bytes. Input: 8 bytes
// of descriptor (algorithm, mode, block size, block count, start position, partial-load
// flag), then the stored bytes. Opening and reading must end in an engine error or give a
// value that reads the same at every position and can be cut and appended to.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/common/exception.h"
#include "engine/common/little_endian.h"
#include "engine/common/memory_stream.h"
#include "engine/stream/compressed_blob_stream.h"

using namespace korvel;

namespace {

std::vector<uint8_t> ReadAll(TKRVStream& s) {
  std::vector<uint8_t> all(static_cast<size_t>(s.Size()));
  s.SetPosition(0);
  if (s.Read(all.data(), s.Size()) != s.Size()) std::abort();
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  TKRVCompressedStreamDescriptor d;
  d.CompressionAlgorithm = data[0] % 5;  // 4 is not an algorithm
  d.CompressionMode = static_cast<uint8_t>(1 + data[1] % 9);
  d.BlockSize = static_cast<int32_t>(LoadU16(data + 2)) - 16;  // small, zero and negative sizes
  d.BlockCount = static_cast<int8_t>(data[4]);
  d.UncompressedSize = LoadU16(data + 5) % 5000;
  d.StartPosition = data[7] & 0x0F;
  const bool partial = (data[7] & 0x10) != 0;

  TKRVMemoryStream stored;
  stored.Write(data + 8, static_cast<int64_t>(size - 8));
  try {
    TKRVCompressedBLOBStream s(stored, partial, false, d);
    if (d.CompressionAlgorithm == 0 && partial) {
      // A partly loaded raw value keeps its size; reads end where the stored bytes do.
      std::vector<uint8_t> some(static_cast<size_t>(s.Size()));
      if (s.Read(some.data(), s.Size()) > stored.Size()) std::abort();
      return 0;
    }
    std::vector<uint8_t> all = ReadAll(s);
    // Every position reads what the whole read gave.
    for (int64_t pos = 0; pos < s.Size(); pos += 1 + s.Size() / 7) {
      uint8_t piece[64];
      s.Seek(pos, TKRVSeekOrigin::Beginning);
      int64_t got = s.Read(piece, sizeof piece);
      if (got <= 0 || std::memcmp(piece, all.data() + pos, static_cast<size_t>(got)) != 0) std::abort();
    }
    // Cut to half, append, and read it back.
    int64_t half = s.Size() / 2;
    s.SetSize(half);
    s.Seek(0, TKRVSeekOrigin::End);
    if (s.Write("appended", 8) != 8) std::abort();
    std::vector<uint8_t> changed = ReadAll(s);
    if (changed.size() != static_cast<size_t>(half + 8) ||
        (half > 0 && std::memcmp(changed.data(), all.data(), static_cast<size_t>(half)) != 0) ||
        std::memcmp(changed.data() + half, "appended", 8) != 0)
      std::abort();
  } catch (const EKRVException&) {
  }
  return 0;
}
