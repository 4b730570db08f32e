#include "engine/common/memory_stream.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "engine/common/memory_manager.h"

namespace korvel {

TKRVMemoryStream::~TKRVMemoryStream() {
  void* block = memory_;
  TKRVMemoryManager::Instance().FreeMemNoThrow(block);
}

void TKRVMemoryStream::FreeBlock() {
  if (memory_ != nullptr) TKRVMemoryManager::Instance().FreeAndNil(memory_);
  capacity_ = 0;
}

void TKRVMemoryStream::Reserve(int64_t capacity) {
  if (capacity <= capacity_) return;
  memory_ = static_cast<uint8_t*>(
      TKRVMemoryManager::Instance().ReallocMem(memory_, static_cast<size_t>(capacity), true));
  capacity_ = capacity;
}

int64_t TKRVMemoryStream::Read(void* buffer, int64_t count) {
  assert(size_ >= 0 && size_ <= capacity_);
  if (count <= 0 || position_ < 0 || position_ >= size_) return 0;
  int64_t n = std::min(count, size_ - position_);
  std::memcpy(buffer, memory_ + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TKRVMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0 || position_ < 0) return 0;
  int64_t end;
  // A position or count so large that the end cannot be represented writes nothing.
  if (__builtin_add_overflow(position_, count, &end)) return 0;
  if (end > capacity_) Reserve(end <= INT64_MAX / 2 ? std::max<int64_t>(end * 2, 64) : end);
  if (position_ > size_) std::memset(memory_ + size_, 0, static_cast<size_t>(position_ - size_));
  assert(end <= capacity_ && memory_ != nullptr);
  std::memcpy(memory_ + position_, buffer, static_cast<size_t>(count));
  position_ = end;
  if (end > size_) size_ = end;
  return count;
}

int64_t TKRVMemoryStream::Seek(int64_t offset, TKRVSeekOrigin origin) {
  int64_t target;
  switch (origin) {
    case TKRVSeekOrigin::Beginning: position_ = offset; break;
    // No bounds checks, but a target beyond the 64-bit range leaves the position alone.
    case TKRVSeekOrigin::Current:
      if (!__builtin_add_overflow(position_, offset, &target)) position_ = target;
      break;
    case TKRVSeekOrigin::End:
      if (!__builtin_add_overflow(size_, offset, &target)) position_ = target;
      break;
  }
  return position_;
}

void TKRVMemoryStream::SetSize(int64_t newSize) {
  if (newSize <= 0) {
    FreeBlock();
    size_ = 0;
    if (position_ > 0) position_ = 0;
    return;
  }
  if (newSize > capacity_) Reserve(newSize);
  if (newSize > size_) std::memset(memory_ + size_, 0, static_cast<size_t>(newSize - size_));
  size_ = newSize;
  if (position_ > size_) position_ = size_;
}

void TKRVMemoryStream::Adopt(void* block, int64_t size) {
  FreeBlock();
  memory_ = static_cast<uint8_t*>(block);
  capacity_ = block ? static_cast<int64_t>(TKRVMemoryManager::Instance().BlockSize(block)) : 0;
  // As in SetSize, a size below 0 makes an empty stream: a negative size would make the
  // next write fill the gap in front of the block.
  size_ = block ? std::clamp<int64_t>(size, 0, capacity_) : 0;
  position_ = 0;
}

void* TKRVMemoryStream::Release() {
  void* block = memory_;
  memory_ = nullptr;
  capacity_ = size_ = position_ = 0;
  return block;
}

}  // namespace korvel
