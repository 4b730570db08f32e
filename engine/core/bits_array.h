// TKRVBitsArray: a growable array of bits, bit i being bit (i mod 8) of byte (i div 8),
// least significant first. Used for the used-page maps of the memory page managers and for
// record bitmaps. The bytes come from the engine memory manager; new bits are zero.
//
// Stream form: BitCount (int32), SetCount (int32), then ceil(BitCount / 8) bytes.
#pragma once

#include <cstdint>

#include "engine/common/memory_manager.h"
#include "engine/common/stream.h"

namespace korvel {

class TKRVBitsArray {
 public:
  TKRVBitsArray() = default;
  explicit TKRVBitsArray(int32_t bitCount) { SetBitCount(bitCount); }
  TKRVBitsArray(const TKRVBitsArray&) = delete;
  TKRVBitsArray& operator=(const TKRVBitsArray&) = delete;

  int32_t BitCount() const { return bitCount_; }
  // Number of bits that are set.
  int32_t SetCount() const { return setCount_; }

  // Grows or shrinks, keeping the bits that remain; bits beyond the old count are zero.
  // A negative count is taken as 0.
  void SetBitCount(int32_t bitCount);

  // 10394 "Invalid bit no = %d, number of bits = %d" for a bit outside 0 .. BitCount - 1.
  bool GetBit(int32_t bit) const;
  // 10395 for a bit outside 0 .. BitCount - 1.
  void SetBit(int32_t bit, bool value);
  // Clears every bit; the count stays.
  void ClearAll();

  // The lowest clear bit at or after `from`, or -1 when there is none below BitCount.
  int32_t FindFirstClear(int32_t from = 0) const;
  // The lowest set bit at or after `from`, or -1.
  int32_t FindNextSet(int32_t from) const;
  // The highest set bit at or before `from` (from beyond the bits: the last bit), or -1.
  int32_t FindPriorSet(int32_t from) const;
  // How many bits below `bit` are set (all of them for `bit` beyond BitCount).
  int32_t CountSetBefore(int32_t bit) const;
  // The position of the n-th set bit (1-based), or -1 when fewer are set.
  int32_t FindNthSet(int32_t n) const;

  // Stream form; short transfers raise the stream's errors. Loading validates the counts
  // before it allocates (40200 for a negative or inconsistent one, or a bit count whose
  // bytes the rest of the stream cannot hold) and recounts the set bits.
  void SaveToStream(TKRVStream& stream) const;
  void LoadFromStream(TKRVStream& stream);

 private:
  static int32_t ByteCount(int32_t bits) { return bits <= 0 ? 0 : (bits - 1) / 8 + 1; }
  // The 64 bits from bit 64 x `word` on (bits beyond the array read as clear).
  uint64_t Word(int32_t word) const;

  KRVBuffer bytes_;
  int32_t bitCount_ = 0;
  int32_t setCount_ = 0;
};

}  // namespace korvel
