#include "engine/core/bits_array.h"

#include <bit>
#include <cstring>

#include "engine/common/exception.h"

namespace korvel {

void TKRVBitsArray::SetBitCount(int32_t bitCount) {
  if (bitCount < 0) bitCount = 0;
  const int32_t oldBytes = ByteCount(bitCount_);
  const int32_t newBytes = ByteCount(bitCount);
  if (bitCount < bitCount_) {
    // Bits that fall away no longer count as set.
    for (int32_t i = bitCount; i < bitCount_; ++i)
      if (GetBit(i)) --setCount_;
  }
  if (newBytes == 0) {
    bytes_.Reset();
  } else if (newBytes != oldBytes) {
    bytes_.Resize(static_cast<size_t>(newBytes));
  }
  // The unused high bits of the last byte stay zero, so a later growth reads them as clear.
  if (bitCount < bitCount_ && bitCount % 8 != 0 && newBytes > 0) {
    bytes_.data()[newBytes - 1] &= static_cast<uint8_t>((1u << (bitCount % 8)) - 1);
  }
  bitCount_ = bitCount;
}

bool TKRVBitsArray::GetBit(int32_t bit) const {
  if (bit < 0 || bit >= bitCount_) throw KRVError(10394, bit, bitCount_);
  return (bytes_.data()[bit / 8] >> (bit % 8)) & 1;
}

void TKRVBitsArray::SetBit(int32_t bit, bool value) {
  if (bit < 0 || bit >= bitCount_) throw KRVError(10395, bit, bitCount_);
  uint8_t& byte = bytes_.data()[bit / 8];
  const uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
  const bool old = (byte & mask) != 0;
  if (old == value) return;
  if (value) {
    byte |= mask;
    ++setCount_;
  } else {
    byte &= static_cast<uint8_t>(~mask);
    --setCount_;
  }
}

void TKRVBitsArray::ClearAll() {
  const int32_t n = ByteCount(bitCount_);
  for (int32_t i = 0; i < n; ++i) bytes_.data()[i] = 0;
  setCount_ = 0;
}

int32_t TKRVBitsArray::FindFirstClear(int32_t from) const {
  if (from < 0) from = 0;
  const int32_t n = ByteCount(bitCount_);
  for (int32_t b = from / 8; b < n; ++b) {
    uint8_t byte = bytes_.data()[b];
    if (b == from / 8) byte |= static_cast<uint8_t>((1u << (from % 8)) - 1);  // bits before `from`
    if (byte == 0xFF) continue;
    const int32_t bit = b * 8 + std::countr_one(byte);
    return bit < bitCount_ ? bit : -1;
  }
  return -1;
}

uint64_t TKRVBitsArray::Word(int32_t word) const {
  const int32_t n = ByteCount(bitCount_);
  uint64_t w = 0;
  if (word * 8 + 8 <= n) {
    std::memcpy(&w, bytes_.data() + static_cast<size_t>(word) * 8, 8);
    return w;
  }
  for (int32_t i = 0; i < 8; ++i) {
    const int32_t b = word * 8 + i;
    if (b >= n) break;
    w |= static_cast<uint64_t>(bytes_.data()[b]) << (8 * i);
  }
  return w;
}

int32_t TKRVBitsArray::FindNextSet(int32_t from) const {
  if (from < 0) from = 0;
  if (from >= bitCount_ || setCount_ == 0) return -1;
  const int32_t words = (bitCount_ + 63) / 64;
  for (int32_t word = from / 64; word < words; ++word) {
    uint64_t w = Word(word);
    if (word == from / 64) w &= ~uint64_t{0} << (from % 64);
    if (w != 0) return word * 64 + std::countr_zero(w);
  }
  return -1;
}

int32_t TKRVBitsArray::FindPriorSet(int32_t from) const {
  if (from >= bitCount_) from = bitCount_ - 1;
  if (from < 0 || setCount_ == 0) return -1;
  for (int32_t word = from / 64; word >= 0; --word) {
    uint64_t w = Word(word);
    if (word == from / 64 && from % 64 != 63) w &= (uint64_t{1} << (from % 64 + 1)) - 1;
    if (w != 0) return word * 64 + 63 - std::countl_zero(w);
  }
  return -1;
}

int32_t TKRVBitsArray::CountSetBefore(int32_t bit) const {
  if (bit <= 0) return 0;
  if (bit >= bitCount_) return setCount_;
  int32_t count = 0;
  for (int32_t word = 0; word < bit / 64; ++word) count += std::popcount(Word(word));
  if (bit % 64 != 0) count += std::popcount(Word(bit / 64) & ((uint64_t{1} << (bit % 64)) - 1));
  return count;
}

int32_t TKRVBitsArray::FindNthSet(int32_t n) const {
  if (n < 1 || n > setCount_) return -1;
  const int32_t words = (bitCount_ + 63) / 64;
  for (int32_t word = 0; word < words; ++word) {
    uint64_t w = Word(word);
    const int count = std::popcount(w);
    if (n > count) {
      n -= count;
      continue;
    }
    for (; n > 1; --n) w &= w - 1;
    return word * 64 + std::countr_zero(w);
  }
  return -1;
}

void TKRVBitsArray::SaveToStream(TKRVStream& stream) const {
  stream.WriteInt32(bitCount_);
  stream.WriteInt32(setCount_);
  const int32_t n = ByteCount(bitCount_);
  if (n > 0) stream.WriteBuffer(bytes_.data(), n);
}

void TKRVBitsArray::LoadFromStream(TKRVStream& stream) {
  const int32_t bitCount = stream.ReadInt32();
  const int32_t setCount = stream.ReadInt32();
  const int32_t n = ByteCount(bitCount);
  if (bitCount < 0 || setCount < 0 || setCount > bitCount || !stream.CanHold(n, 1))
    throw KRVError(40200, bitCount, setCount);
  KRVBuffer bytes;
  if (n > 0) {
    bytes = KRVBuffer(static_cast<size_t>(n));
    stream.ReadBuffer(bytes.data(), n);
    if (bitCount % 8 != 0) bytes.data()[n - 1] &= static_cast<uint8_t>((1u << (bitCount % 8)) - 1);
  }
  int32_t counted = 0;
  for (int32_t i = 0; i < n; ++i) counted += std::popcount(bytes.data()[i]);
  if (counted != setCount) throw KRVError(40200, bitCount, setCount);
  bytes_ = std::move(bytes);
  bitCount_ = bitCount;
  setCount_ = counted;
}

}  // namespace korvel
