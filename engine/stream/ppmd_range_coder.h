// The carry-less range coder of the "PPM" compressor: 32-bit low and range, a byte leaves
// the coder whenever the top byte of the interval is settled (kTop = 2^24); when the range
// shrinks below kBottom = 2^15 without the top byte settling, the range is cut to the
// next multiple of kBottom so that no carry can ever be needed. Frequencies are coded
// against a total of at most kMaxTotal, which keeps every interval at least one unit
// wide; binary decisions are coded against a total of 2^14 by shifting.
//
// The encoder writes into a growing engine buffer; the decoder reads from a bounded input
// and reports reading past its end (Overrun), which a valid stream never does: the
// decoder takes exactly the bytes the encoder wrote.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/common/memory_manager.h"

namespace korvel::ppmd {

inline constexpr uint32_t kTop = uint32_t{1} << 24;
inline constexpr uint32_t kBottom = uint32_t{1} << 15;
inline constexpr uint32_t kMaxTotal = kBottom;
inline constexpr int kBinaryTotalBits = 14;
inline constexpr uint32_t kBinaryTotal = uint32_t{1} << kBinaryTotalBits;

// Shifts out settled top bytes until the range is wide again; `shift` moves one byte (out
// of the encoder, or into the decoder). The range never reaches 0: a top byte still open
// means the interval crosses a multiple of 2^24, so the cut range below is at least 1.
template <class Shift>
inline void Normalize(uint32_t& low, uint32_t& range, Shift shift) {
  for (;;) {
    if ((low ^ (low + range)) >= kTop) {
      if (range >= kBottom) break;
      range = (0u - low) & (kBottom - 1);
    }
    shift();
    low <<= 8;
    range <<= 8;
  }
}

// Narrows the range to one outcome of a binary decision (p0 / 2^14 for the first).
inline void NarrowBinary(uint32_t& low, uint32_t& range, uint32_t p0, bool second) {
  uint32_t bound = (range >> kBinaryTotalBits) * p0;
  if (!second) {
    range = bound;
  } else {
    low += bound;
    range = (range >> kBinaryTotalBits) * (kBinaryTotal - p0);
  }
}

class RangeEncoder {
 public:
  // Appends to `out` from byte `start` on, growing the buffer when it is full.
  RangeEncoder(KRVBuffer& out, size_t start) : out_(out), pos_(start) {}

  // Codes the interval [cum, cum + freq) of `total` (freq >= 1, cum + freq <= total <= kMaxTotal).
  void Encode(uint32_t cum, uint32_t freq, uint32_t total) {
    range_ /= total;
    low_ += cum * range_;
    range_ *= freq;
    Normalize();
  }

  // Codes a binary decision whose first outcome has probability `p0` / 2^14 (0 < p0 < 2^14).
  void EncodeBit(uint32_t p0, bool second) {
    NarrowBinary(low_, range_, p0, second);
    Normalize();
  }

  // Writes the four bytes that still describe the interval.
  void Flush() {
    for (int i = 0; i < 4; ++i) {
      Put(static_cast<uint8_t>(low_ >> 24));
      low_ <<= 8;
    }
  }

  // Bytes of `out` in use, including those before `start`.
  size_t Position() const { return pos_; }

 private:
  void Normalize() {
    ppmd::Normalize(low_, range_, [this] { Put(static_cast<uint8_t>(low_ >> 24)); });
  }

  void Put(uint8_t byte) {
    if (pos_ == out_.size()) Grow();
    out_.data()[pos_++] = byte;
  }
  void Grow() { out_.Resize(out_.size() + out_.size() / 2 + 256); }

  KRVBuffer& out_;
  size_t pos_;
  uint32_t low_ = 0;
  uint32_t range_ = 0xFFFFFFFFu;
};

class RangeDecoder {
 public:
  RangeDecoder(const uint8_t* input, size_t size) : in_(input), end_(input + size) {
    for (int i = 0; i < 4; ++i) code_ = (code_ << 8) | Next();
  }

  // The count that selects the interval of a symbol among `total`; a count of `total` or
  // more can only come from damaged input.
  uint32_t Threshold(uint32_t total) {
    range_ /= total;
    return (code_ - low_) / range_;
  }
  // Takes the interval chosen after Threshold.
  void Decode(uint32_t cum, uint32_t freq) {
    low_ += cum * range_;
    range_ *= freq;
    Normalize();
  }

  // The counterpart of RangeEncoder::EncodeBit: true for the second outcome.
  bool DecodeBit(uint32_t p0) {
    bool second = code_ - low_ >= (range_ >> kBinaryTotalBits) * p0;
    NarrowBinary(low_, range_, p0, second);
    Normalize();
    return second;
  }

  // True once the decoder wanted bytes beyond the end of its input.
  bool Overrun() const { return overrun_; }
  // Input bytes consumed.
  size_t Consumed(const uint8_t* start) const { return static_cast<size_t>(in_ - start); }

 private:
  void Normalize() {
    ppmd::Normalize(low_, range_, [this] { code_ = (code_ << 8) | Next(); });
  }

  uint32_t Next() {
    if (in_ < end_) return *in_++;
    overrun_ = true;
    return 0;
  }

  const uint8_t* in_;
  const uint8_t* end_;
  uint32_t low_ = 0;
  uint32_t range_ = 0xFFFFFFFFu;
  uint32_t code_ = 0;
  bool overrun_ = false;
};

}  // namespace korvel::ppmd
