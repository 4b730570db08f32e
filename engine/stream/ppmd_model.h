// The context model of the "PPM" compressor: prediction by partial matching with
// information inheritance (PPMII) in the form of its variant G.
//
// Contexts of order 0 up to the model order form a suffix tree in the sub-allocator's
// arena. A context lists the symbols seen after it with their frequencies; a context with
// one symbol ("binary context") keeps it inline and codes it with an adaptive binary
// probability chosen by the symbol's frequency, the previous symbol, the success of the
// last prediction and the size of the suffix. A symbol not in the current context is
// coded as an escape, after which the next shorter context is tried with the symbols
// already refused masked out; escape frequencies of those masked contexts come from
// secondary escape estimation (SEE) contexts. New contexts inherit their first
// frequencies from their suffix. Frequencies are halved when one grows past 124, and when
// the arena is exhausted the model starts again from order 0.
//
// The end of the data is coded as an escape out of every context down to below order 0.
//
// Contexts (12 bytes): symbol count (16 bits), total frequency (16), symbol list (32),
// suffix (32). A binary context keeps its one symbol in bytes 2..7 instead of the total
// and the list. Symbols (6 bytes): symbol, frequency, successor (32 bits): the context
// that follows the symbol, or a position in the text area from which that context is
// still to be built, or 0. All references are offsets into the arena.
#pragma once

#include <cstdint>

#include "engine/stream/ppmd_range_coder.h"
#include "engine/stream/ppmd_sub_allocator.h"

namespace korvel::ppmd {

inline constexpr int kMinOrder = 2;
inline constexpr int kMaxOrder = 16;

// DecodeSymbol results besides the symbols 0..255.
inline constexpr int kEndMarker = -1;
inline constexpr int kDamaged = -2;

class Model {
 public:
  // Starts a run over `allocator` (attached to its arena) with contexts up to `order`
  // (kMinOrder..kMaxOrder).
  void Start(SubAllocator& allocator, int order);

  // Codes one byte, or the end marker for kEndMarker.
  void EncodeSymbol(RangeEncoder& coder, int symbol);
  // The next byte, kEndMarker, or kDamaged when the input cannot be a coded stream.
  int DecodeSymbol(RangeDecoder& coder);

  // How often the model ran out of memory and started again since Start.
  uint64_t Restarts() const { return restarts_; }

 private:
  struct State {
    uint8_t symbol;
    uint8_t freq;
    uint32_t successor;
  };
  // Secondary escape estimation context: a running sum of escape counts whose shifted
  // value is the estimate.
  struct See {
    uint16_t summ;
    uint8_t shift;
    uint8_t count;
    uint32_t Mean();
    void Update();
  };

  // Arena field access.
  uint32_t NumStats(uint32_t c) const;
  void SetNumStats(uint32_t c, uint32_t n);
  uint32_t SummFreq(uint32_t c) const;
  void SetSummFreq(uint32_t c, uint32_t v);
  uint32_t Stats(uint32_t c) const;
  void SetStats(uint32_t c, uint32_t s);
  uint32_t Suffix(uint32_t c) const;
  void SetSuffix(uint32_t c, uint32_t s);
  static uint32_t OneState(uint32_t c) { return c + 2; }
  uint8_t Sym(uint32_t s) const { return b_[s]; }
  uint8_t Freq(uint32_t s) const { return b_[s + 1]; }
  void SetFreq(uint32_t s, uint32_t f) { b_[s + 1] = static_cast<uint8_t>(f); }
  uint32_t Successor(uint32_t s) const;
  void SetSuccessor(uint32_t s, uint32_t v);
  State Get(uint32_t s) const;
  void Put(uint32_t s, State v);
  void Swap(uint32_t a, uint32_t b);
  // The state of `symbol` in the multi-symbol context `c`; 0 when it is missing.
  uint32_t FindState(uint32_t c, uint8_t symbol) const;

  void Restart();
  void RestartAfterExhaustion();
  void Rescale();
  uint32_t CreateSuccessors(bool skip, uint32_t suffixState);
  void UpdateModel();
  void NextContext();
  // Counts the symbol just found in the current context, halving when it grows too large.
  void CountFound();
  void UpdateFirstHit();
  void UpdateFirstOther();
  void UpdateMasked();
  void UpdateBinary();
  uint16_t* BinaryProbability(uint32_t c);
  uint32_t EscapeFrequency(uint32_t c, See*& see);
  // Keeps the total of the current multi-symbol context within what the coder accepts.
  void LimitTotal(uint32_t c);
  // Prepares the coding of the next symbol; answers the context to start in.
  uint32_t BeginSymbol();

  void StartMasking();
  // After an escape from the first, multi-symbol context: all its symbols are masked.
  void EscapeFirstContext(uint32_t c);
  // The two outcomes in a binary context with probability `p` and state `s`.
  void BinaryHit(uint16_t* p, uint32_t s);
  void BinaryMiss(uint16_t* p, uint32_t s);
  // Makes `s` the state of the symbol just coded and updates the model with `update`.
  void Found(uint32_t s, void (Model::*update)());
  bool Masked(uint8_t symbol) const { return charMask_[symbol] == maskStamp_; }
  void Mask(uint8_t symbol) { charMask_[symbol] = maskStamp_; }

  SubAllocator* a_ = nullptr;
  uint8_t* b_ = nullptr;
  uint32_t minContext_ = 0;
  uint32_t maxContext_ = 0;
  uint32_t foundState_ = 0;
  uint32_t numMasked_ = 0;
  int orderFall_ = 0;
  int maxOrder_ = 0;
  // Counts successful predictions; starts negative after an escape. Unsigned, so that
  // counting never overflows; its sign bit is what the model reads.
  uint32_t runLength_ = 0;
  uint32_t initRunLength_ = 0;
  uint32_t initEsc_ = 0;
  uint32_t prevSuccess_ = 0;
  uint32_t hiBitsFlag_ = 0;
  uint8_t prevSymbol_ = 0;
  uint8_t maskStamp_ = 0;
  uint64_t restarts_ = 0;
  uint8_t charMask_[256] = {};
  uint16_t binSumm_[128][64] = {};
  See see_[25][16] = {};
  See dummySee_ = {};
};

}  // namespace korvel::ppmd
