#include "engine/stream/ppm_compression.h"

#include <mutex>

#include "engine/common/little_endian.h"
#include "engine/stream/ppmd_model.h"
#include "engine/stream/ppmd_range_coder.h"
#include "engine/stream/ppmd_sub_allocator.h"

namespace korvel {

namespace {

constexpr TKRVPpmParameters kModeParameters[9] = {
    {2, 2}, {3, 3}, {4, 7}, {5, 16}, {7, 22}, {8, 25}, {10, 40}, {13, 100}, {16, 100},
};

constexpr size_t kHeaderSize = 4;

// The largest model memory of any mode: a header word may not ask for more.
constexpr int kMaxMemoryMB = [] {
  int most = 0;
  for (const TKRVPpmParameters& p : kModeParameters) most = p.MemoryMB > most ? p.MemoryMB : most;
  return most;
}();

// The one model of the process, its arena and the lock that serialises its users.
class SharedModel {
 public:
  SharedModel() {
    // The memory manager must outlive this object, which frees its arena through it.
    TKRVMemoryManager::Instance();
  }

  std::mutex& Lock() { return lock_; }

  // Attaches the allocator to an arena of `megabytes`, reusing the present one when it
  // has that size. Called with the lock held.
  ppmd::SubAllocator& Allocator(int megabytes) {
    uint32_t bytes = static_cast<uint32_t>(megabytes) << 20;
    if (arena_.empty() || bytes_ != bytes) {
      arena_.Reset();
      bytes_ = 0;
      arena_ = KRVBuffer(ppmd::SubAllocator::ArenaBytes(bytes));
      bytes_ = bytes;
      allocator_.Attach(arena_.data(), bytes, true);
    }
    return allocator_;
  }

  // Whether the arena has the size of `megabytes` (so Allocator keeps it).
  bool HasArena(int megabytes) const {
    return !arena_.empty() && bytes_ == static_cast<uint32_t>(megabytes) << 20;
  }

  ppmd::Model& Model() { return model_; }

  void Release() {
    arena_.Reset();
    bytes_ = 0;
  }

 private:
  std::mutex lock_;
  KRVBuffer arena_;
  uint32_t bytes_ = 0;
  ppmd::SubAllocator allocator_;
  ppmd::Model model_;
};

SharedModel& Shared() {
  static SharedModel shared;
  return shared;
}

}  // namespace

bool PpmParametersForMode(int mode, TKRVPpmParameters& parameters) {
  if (mode < 1 || mode > 9) return false;
  parameters = kModeParameters[mode - 1];
  return true;
}

uint32_t PpmHeaderWord(const TKRVPpmParameters& parameters) {
  return static_cast<uint32_t>(parameters.Order - 1) | static_cast<uint32_t>(parameters.MemoryMB - 1) << 4 |
         kPpmVariant << 12;
}

bool ParsePpmHeaderWord(uint32_t word, TKRVPpmParameters& parameters) {
  if ((word >> 12) != kPpmVariant) return false;  // another variant, or bits above 15 set
  TKRVPpmParameters p;
  p.Order = static_cast<int>(word & 0xF) + 1;
  p.MemoryMB = static_cast<int>((word >> 4) & 0xFF) + 1;
  if (p.Order < ppmd::kMinOrder || p.Order > ppmd::kMaxOrder || p.MemoryMB > kMaxMemoryMB) return false;
  parameters = p;
  return true;
}

void PpmCompress(const TKRVPpmParameters& parameters, const uint8_t* input, size_t size, KRVBuffer& output,
                 uint64_t* restarts) {
  SharedModel& shared = Shared();
  std::lock_guard<std::mutex> guard(shared.Lock());
  ppmd::SubAllocator& allocator = shared.Allocator(parameters.MemoryMB);
  ppmd::Model& model = shared.Model();

  KRVBuffer out(size + size / 20 + 50);
  StoreU32(out.data(), PpmHeaderWord(parameters));
  ppmd::RangeEncoder coder(out, kHeaderSize);
  model.Start(allocator, parameters.Order);
  for (size_t i = 0; i < size; ++i) model.EncodeSymbol(coder, input[i]);
  model.EncodeSymbol(coder, ppmd::kEndMarker);
  coder.Flush();
  out.Resize(coder.Position());
  if (restarts != nullptr) *restarts = model.Restarts();
  output = std::move(out);
}

bool PpmDecompress(const uint8_t* input, size_t size, size_t expected, KRVBuffer& output) {
  // The header word and the coder's first four bytes at the least.
  if (size < kHeaderSize + 4 || expected == 0) return false;
  TKRVPpmParameters parameters;
  if (!ParsePpmHeaderWord(LoadU32(input), parameters)) return false;

  SharedModel& shared = Shared();
  std::lock_guard<std::mutex> guard(shared.Lock());
  // A damaged stream must not leave a model of its own size behind: memory this call
  // allocated is released again unless the decode succeeds.
  struct ReleaseUnlessDecoded {
    SharedModel& shared;
    bool release;
    ~ReleaseUnlessDecoded() {
      if (release) shared.Release();
    }
  } cleanup{shared, !shared.HasArena(parameters.MemoryMB)};
  ppmd::SubAllocator& allocator = shared.Allocator(parameters.MemoryMB);
  ppmd::Model& model = shared.Model();

  KRVBuffer out(expected);
  ppmd::RangeDecoder coder(input + kHeaderSize, size - kHeaderSize);
  model.Start(allocator, parameters.Order);
  uint8_t* data = out.data();
  for (size_t i = 0; i < expected; ++i) {
    int symbol = model.DecodeSymbol(coder);
    if (symbol < 0 || coder.Overrun()) return false;
    data[i] = static_cast<uint8_t>(symbol);
  }
  if (model.DecodeSymbol(coder) != ppmd::kEndMarker || coder.Overrun()) return false;
  output = std::move(out);
  cleanup.release = false;
  return true;
}

void ReleasePpmModelMemory() {
  SharedModel& shared = Shared();
  std::lock_guard<std::mutex> guard(shared.Lock());
  shared.Release();
}

}  // namespace korvel
