// TKRVMemoryStream: a stream over one block from the engine memory manager. The capacity
// doubles to twice the requested size when a write outgrows it; setting the size to 0
// frees the block. Reading at or past the end answers 0 bytes; seeking sets the position
// without bounds checks; writing past the size grows it (the gap reads as zeros).
#pragma once

#include "engine/common/stream.h"

namespace korvel {

class TKRVMemoryStream : public TKRVStream {
 public:
  TKRVMemoryStream() = default;
  TKRVMemoryStream(const TKRVMemoryStream&) = delete;
  TKRVMemoryStream& operator=(const TKRVMemoryStream&) = delete;
  ~TKRVMemoryStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TKRVSeekOrigin origin) override;
  int64_t Size() override { return size_; }
  void SetSize(int64_t newSize) override;

  // Takes over a block of the engine memory manager holding `size` bytes (clamped to
  // 0 .. the block's size); the stream frees it.
  void Adopt(void* block, int64_t size);
  // Gives the block to the caller (who frees it through the memory manager) and empties the stream.
  void* Release();

  uint8_t* Memory() { return memory_; }
  const uint8_t* Memory() const { return memory_; }
  int64_t Capacity() const { return capacity_; }

 private:
  void Reserve(int64_t capacity);
  void FreeBlock();

  uint8_t* memory_ = nullptr;
  int64_t size_ = 0;
  int64_t capacity_ = 0;
  int64_t position_ = 0;
};

}  // namespace korvel
