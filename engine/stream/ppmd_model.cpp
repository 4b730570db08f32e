/*
 * Implements the context model declared in ppmd_model.h over raw bytes of the allocator's arena:
 * the small accessors read and write context and state records at offsets from b_, so every
 * structure is addressed by a 32-bit offset. Start and Restart build the order-0 context and reset
 * the adaptive tables. EncodeSymbol and DecodeSymbol follow the same path: the first context (a
 * frequency list or a binary probability), then an escape loop down the suffix chain with masking
 * and SEE estimates. A found symbol is passed to one of the Update functions, which adjust
 * frequencies and reach UpdateModel to grow contexts; any allocation failure restarts the model
 * from order 0. Encoder and decoder stay in step only because both make exactly the same sequence
 * of updates.
 */
#include "engine/stream/ppmd_model.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/common/little_endian.h"

namespace korvel::ppmd {

namespace {

// One state is symbol, frequency and a 4-byte successor, as Get and Put lay it out; the unit
// counts used below, (n + 1) / 2 for n states, fit two states in one unit.
constexpr uint32_t kStateSize = 6;
// A frequency above this is halved together with its neighbours.
constexpr uint32_t kMaxFreq = 124;
// Binary probabilities move by 1/2^kPeriodBits of their distance to the end of the scale.
constexpr int kPeriodBits = 7;
// Added on every hit before the proportional pull, so a probability in 16352..16479 stays where it
// is: 16384 + 128 - (16416 >> 7) = 16384.
constexpr uint32_t kInterval = uint32_t{1} << 7;
// The longest chain of states that CreateSuccessors collects: one per order.
constexpr int kMaxChain = kMaxOrder + 2;

// First escape estimates of binary contexts, by the low three bits of the context index;
// the probability of the symbol starts at 1 - estimate / (frequency + 1) of the scale.
constexpr uint16_t kInitBinaryEscape[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x64A1, 0x5ABC, 0x6632, 0x6051};
// Initial escape weight of a context that grows out of a binary one, by the binary
// probability after its last miss.
constexpr uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

// Row of the SEE table by the number of symbols not masked (minus one): 0, 1, 2 singly,
// then rows covering 1, 2, 3, ... counts each.
constexpr std::array<uint8_t, 256> kSymbolsToSeeRow = [] {
  // Trace: indices 0..2 get rows 0..2, index 3 row 3, 4..5 row 4, 6..8 row 5, and so on; index 255
  // lands in row 24, the last of see_'s 25 rows.
  std::array<uint8_t, 256> rows{};
  int i = 0;
  for (; i < 3; ++i) rows[i] = static_cast<uint8_t>(i);
  int row = i, left = 1, step = 1;
  for (; i < 256; ++i) {
    rows[i] = static_cast<uint8_t>(row);
    if (--left == 0) {
      left = ++step;
      ++row;
    }
  }
  return rows;
}();

// Column part of a binary context by the number of symbols of its suffix (minus one).
constexpr std::array<uint8_t, 256> kSuffixSizeToBinaryColumn = [] {
  // These even values leave bit 0 free for prevSuccess_ when BinaryProbability adds the parts of
  // its column.
  std::array<uint8_t, 256> columns{};
  columns[0] = 0;
  columns[1] = 2;
  for (int i = 2; i < 11; ++i) columns[i] = 4;
  for (int i = 11; i < 256; ++i) columns[i] = 6;
  return columns;
}();

// 8 for symbols from 0x40 on (letters and most text), 0 below.
constexpr uint32_t HighBitsFlag(uint8_t symbol) { return symbol >= 0x40 ? 8 : 0; }

// Example with p = 16000: a hit gives 16000 + 128 - 125 = 16003, a miss gives 16000 - 125 = 15875.
constexpr uint16_t ProbabilityAfterHit(uint16_t p) {
  return static_cast<uint16_t>(p + kInterval - ((p + 32u) >> kPeriodBits));
}
constexpr uint16_t ProbabilityAfterMiss(uint16_t p) { return static_cast<uint16_t>(p - ((p + 32u) >> kPeriodBits)); }

}  // namespace

// Takes the estimate out of the running sum, so the escape counts added after coding rebuild it;
// never answers 0, so an escape always keeps some weight. Example: summ 80 and shift 3 give 10 and
// leave 70.
uint32_t Model::See::Mean() {
  uint32_t r = summ >> shift;
  summ = static_cast<uint16_t>(summ - r);
  return r + (r == 0 ? 1 : 0);
}

// Doubling summ while raising shift keeps summ >> shift unchanged but adapts more slowly; the next
// period is 3 << old shift, so a fresh entry (shift 3, count 4) doubles after 4 updates, then
// after 24. Once shift reaches kPeriodBits it stays there.
void Model::See::Update() {
  if (shift < kPeriodBits && --count == 0) {
    summ = static_cast<uint16_t>(summ << 1);
    count = static_cast<uint8_t>(3u << shift++);
  }
}

uint32_t Model::NumStats(uint32_t c) const { return LoadU16(b_ + c); }
void Model::SetNumStats(uint32_t c, uint32_t n) { StoreU16(b_ + c, static_cast<uint16_t>(n)); }
uint32_t Model::SummFreq(uint32_t c) const { return LoadU16(b_ + c + 2); }
void Model::SetSummFreq(uint32_t c, uint32_t v) { StoreU16(b_ + c + 2, static_cast<uint16_t>(v)); }
uint32_t Model::Stats(uint32_t c) const { return LoadU32(b_ + c + 4); }
void Model::SetStats(uint32_t c, uint32_t s) { StoreU32(b_ + c + 4, s); }
uint32_t Model::Suffix(uint32_t c) const { return LoadU32(b_ + c + 8); }
void Model::SetSuffix(uint32_t c, uint32_t s) { StoreU32(b_ + c + 8, s); }
uint32_t Model::Successor(uint32_t s) const { return LoadU32(b_ + s + 2); }
void Model::SetSuccessor(uint32_t s, uint32_t v) { StoreU32(b_ + s + 2, v); }

Model::State Model::Get(uint32_t s) const { return State{b_[s], b_[s + 1], LoadU32(b_ + s + 2)}; }

void Model::Put(uint32_t s, State v) {
  b_[s] = v.symbol;
  b_[s + 1] = v.freq;
  StoreU32(b_ + s + 2, v.successor);
}

// Exchanges the raw 6 bytes so that a neighbour can overtake without decoding either state.
void Model::Swap(uint32_t a, uint32_t b) {
  uint8_t t[kStateSize];
  std::memcpy(t, b_ + a, kStateSize);
  std::memcpy(b_ + a, b_ + b, kStateSize);
  std::memcpy(b_ + b, t, kStateSize);
}

// Linear scan over the NumStats(c) states of the list.
uint32_t Model::FindState(uint32_t c, uint8_t symbol) const {
  uint32_t s = Stats(c);
  for (uint32_t i = NumStats(c); i != 0; --i, s += kStateSize)
    if (Sym(s) == symbol) return s;
  return 0;
}

// The text area is cleared only here, once per run; Restart after exhaustion resets only what
// a_->Reset covers.
void Model::Start(SubAllocator& allocator, int order) {
  a_ = &allocator;
  b_ = allocator.Base();
  maxOrder_ = order;
  prevSymbol_ = 0;
  initEsc_ = kExpEscape[0];
  restarts_ = 0;
  allocator.ClearText();
  Restart();
}

void Model::RestartAfterExhaustion() {
  ++restarts_;
  Restart();
}

void Model::Restart() {
  std::memset(charMask_, 0, sizeof charMask_);
  maskStamp_ = 0;
  a_->Reset();
  orderFall_ = maxOrder_;
  // As unsigned: order 4 gives -5, sign bit set, so BinaryProbability adds 32 until five
  // successful predictions bring runLength_ back to 0.
  initRunLength_ = static_cast<uint32_t>(-std::min(maxOrder_, 12) - 1);
  runLength_ = initRunLength_;
  prevSuccess_ = 0;

  // Order 0: every byte once. A fresh arena always has room for it.
  uint32_t root = a_->AllocContext();
  // The kUnitsToIndex entry for 128 units, room for 256 states; SummFreq 257 is the 256 ones plus
  // an escape weight of 1.
  uint32_t stats = a_->AllocUnits(kUnitsToIndex[256 / 2 - 1]);
  SetNumStats(root, 256);
  SetSummFreq(root, 256 + 1);
  SetStats(root, stats);
  SetSuffix(root, 0);
  for (uint32_t i = 0; i < 256; ++i) Put(stats + i * kStateSize, State{static_cast<uint8_t>(i), 1, 0});
  minContext_ = maxContext_ = root;
  foundState_ = stats;

  for (int i = 0; i < 128; ++i) {
    for (int k = 0; k < 8; ++k) {
      // Row i serves binary frequency i + 1, so a larger frequency gives a smaller escape share;
      // the inner loop copies each value to the 8 columns sharing the same low three bits.
      auto p = static_cast<uint16_t>(kBinaryTotal - kInitBinaryEscape[k] / (i + 2));
      for (int m = 0; m < 64; m += 8) binSumm_[i][k + m] = p;
    }
  }
  // Initial estimate of row i is (5 * i + 10) << 3 >> 3 = 5 * i + 10, from 10 in row 0 to 130 in
  // row 24.
  for (int i = 0; i < 25; ++i)
    for (int k = 0; k < 16; ++k) see_[i][k] = See{static_cast<uint16_t>((5 * i + 10) << (kPeriodBits - 4)), kPeriodBits - 4, 4};
  // Used only for 256-symbol contexts, where EscapeFrequency answers 1 without Mean; its shift of
  // kPeriodBits makes Update leave it as it is.
  dummySee_ = See{0, kPeriodBits, 64};
}

// Called with foundState_ in minContext_; leaves foundState_ on the first state of the list.
void Model::Rescale() {
  uint32_t c = minContext_;
  uint32_t stats = Stats(c);
  uint32_t n = NumStats(c);
  // The symbol just seen goes to the front.
  if (foundState_ != stats) {
    State found = Get(foundState_);
    std::memmove(b_ + stats + kStateSize, b_ + stats, foundState_ - stats);
    Put(stats, found);
  }
  // Escape weight before halving. Example: frequencies 130, 10, 1 with total 150 give 150 - 130 -
  // 10 - 1 = 9.
  int esc = static_cast<int>(SummFreq(c)) - Freq(stats);
  // Order 0 must keep every byte, so its frequencies never halve to 0.
  uint32_t adder = (orderFall_ != 0 || Suffix(c) == 0) ? 1 : 0;
  // With adder 1 the example gives (130 + 5) >> 1 = 67, then 5 and 1, sum 73; the escape 9 becomes
  // 9 - 4 = 5, total 78.
  uint32_t first = (Freq(stats) + 4 + adder) >> 1;
  SetFreq(stats, first);
  uint32_t sum = first;
  for (uint32_t i = 1; i < n; ++i) {
    uint32_t p = stats + i * kStateSize;
    esc -= Freq(p);
    uint32_t f = (Freq(p) + adder) >> 1;
    SetFreq(p, f);
    sum += f;
    // Insertion step: halving with rounding can break the falling order.
    if (f > Freq(p - kStateSize)) {
      // Keep the list ordered by falling frequency.
      State moved = Get(p);
      uint32_t q = p;
      do {
        Put(q, Get(q - kStateSize));
        q -= kStateSize;
      } while (q != stats && moved.freq > Freq(q - kStateSize));
      Put(q, moved);
    }
  }
  if (esc < 1) esc = 1;

  uint32_t last = stats + (n - 1) * kStateSize;
  // Sorted, the zero frequencies (possible only with adder 0) form the tail; each dropped symbol
  // adds 1 to the escape weight.
  if (Freq(last) == 0) {
    uint32_t zeros = 0;
    do {
      ++zeros;
      last -= kStateSize;
    } while (Freq(last) == 0);
    esc += static_cast<int>(zeros);
    uint32_t left = n - zeros;
    SetNumStats(c, left);
    // A single survivor turns the context binary: its state is moved inline at OneState(c), which
    // overwrites the total and list fields, so the list was saved in `only` and freed first.
    if (left == 1) {
      State only = Get(stats);
      do {
        only.freq = static_cast<uint8_t>(only.freq - (only.freq >> 1));
        esc >>= 1;
      } while (esc > 1);
      a_->FreeUnits(stats, (n + 1) / 2);
      Put(OneState(c), only);
      foundState_ = OneState(c);
      return;
    }
    // Shrinks only when the unit count changes, e.g. 5 states to 4 keeps 3 units, 5 to 2 goes from
    // 3 units to 1.
    uint32_t oldUnits = (n + 1) / 2, newUnits = (left + 1) / 2;
    if (oldUnits != newUnits) SetStats(c, a_->ShrinkUnits(stats, oldUnits, newUnits));
  }
  SetSummFreq(c, sum + static_cast<uint32_t>(esc - (esc >> 1)));
  foundState_ = Stats(c);
}

// Walks the suffix chain from minContext_, collecting the states of the symbol whose successor is
// still the same text position, until a suffix state leads to a built context; then builds one
// binary context per collected state from shortest to longest and answers the longest, or 0 on
// failure. `skip` leaves foundState_ out of the chain; `suffixState`, when nonzero, is the state
// already found in the first suffix.
uint32_t Model::CreateSuccessors(bool skip, uint32_t suffixState) {
  uint32_t upBranch = Successor(foundState_);
  uint8_t symbol = Sym(foundState_);
  uint32_t c = minContext_;
  uint32_t chain[kMaxChain];
  int chainLength = 0;
  if (!skip) chain[chainLength++] = foundState_;
  while (Suffix(c) != 0) {
    c = Suffix(c);
    uint32_t s;
    if (suffixState != 0) {
      s = suffixState;
      suffixState = 0;
    } else if (NumStats(c) != 1) {
      s = FindState(c, symbol);
      if (s == 0) return 0;
    } else {
      s = OneState(c);
    }
    uint32_t successor = Successor(s);
    if (successor != upBranch) {
      // Shorter contexts already lead to a built context; new ones hang below it.
      if (successor < a_->UnitsStart()) return 0;
      c = successor;
      if (chainLength == 0) return c;
      break;
    }
    if (chainLength == kMaxChain) return 0;
    chain[chainLength++] = s;
  }
  // upBranch is read as a text byte below, so it must lie in the text area.
  if (chainLength == 0 || upBranch < a_->HeapStart() || upBranch >= a_->UnitsStart()) return 0;

  // The new contexts all predict the byte that followed in the text.
  State up{b_[upBranch], 0, upBranch + 1};
  if (NumStats(c) != 1) {
    uint32_t s = FindState(c, up.symbol);
    if (s == 0) return 0;
    int cf = Freq(s) - 1;
    int s0 = std::max(1, static_cast<int>(SummFreq(c)) - static_cast<int>(NumStats(c)) - cf);
    // Example: frequency 10 (cf 9), total 40, 5 symbols give s0 = 26; 18 <= 26 and 45 > 26 give
    // frequency 2. With cf 30 and s0 10: 1 + 89 / 20 = 5.
    int f = 1 + (2 * cf <= s0 ? (5 * cf > s0 ? 1 : 0) : (2 * cf + 3 * s0 - 1) / (2 * s0));
    up.freq = static_cast<uint8_t>(f);
  } else {
    up.freq = Freq(OneState(c));
  }
  // Each new context gets the suffix built just before it, and the collected state's successor is
  // pointed at it, popping the chain from its end.
  do {
    uint32_t c1 = a_->AllocContext();
    if (c1 == 0) return 0;
    SetNumStats(c1, 1);
    Put(OneState(c1), up);
    SetSuffix(c1, c);
    SetSuccessor(chain[--chainLength], c1);
    c = c1;
  } while (chainLength != 0);
  return c;
}

// Grows the model after a symbol is coded: strengthens it in the suffix, records it in the text
// area, turns text successors into contexts, adds it to every context escaped from, and moves to
// the found state's successor.
void Model::UpdateModel() {
  State fs = Get(foundState_);
  uint32_t suffixState = 0;
  uint32_t suffix = Suffix(minContext_);

  // The symbol also becomes more likely in the next shorter context.
  if (fs.freq < kMaxFreq / 4 && suffix != 0) {
    if (NumStats(suffix) != 1) {
      uint32_t s = FindState(suffix, fs.symbol);
      if (s == 0) return RestartAfterExhaustion();
      if (s != Stats(suffix) && Freq(s) >= Freq(s - kStateSize)) {
        Swap(s, s - kStateSize);
        s -= kStateSize;
      }
      if (Freq(s) < kMaxFreq - 9) {
        SetFreq(s, Freq(s) + 2);
        SetSummFreq(suffix, SummFreq(suffix) + 2);
      }
      suffixState = s;
    } else {
      uint32_t s = OneState(suffix);
      if (Freq(s) < 32) SetFreq(s, Freq(s) + 1);
      suffixState = s;
    }
  }

  if (orderFall_ == 0) {
    uint32_t next = CreateSuccessors(true, suffixState);
    if (next == 0) return RestartAfterExhaustion();
    minContext_ = maxContext_ = next;
    SetSuccessor(foundState_, next);
    return;
  }

  // The position after the stored byte becomes the pending successor of states added below;
  // reaching the units area means the arena is full.
  b_[a_->text++] = fs.symbol;
  uint32_t successor = a_->text;
  if (a_->text >= a_->UnitsStart()) return RestartAfterExhaustion();

  // A successor below UnitsStart is still a text position and is turned into contexts now; a zero
  // successor gets the text position and the model stays in minContext_.
  if (fs.successor != 0) {
    if (fs.successor < a_->UnitsStart()) {
      uint32_t built = CreateSuccessors(false, suffixState);
      if (built == 0) return RestartAfterExhaustion();
      fs.successor = built;
    }
    if (--orderFall_ == 0) {
      successor = fs.successor;
      if (maxContext_ != minContext_) --a_->text;
    }
  } else {
    SetSuccessor(foundState_, successor);
    fs.successor = minContext_;
  }

  // Add the symbol to every context that escaped, inheriting its frequency from the
  // context where it was found: the share of the found symbol there against s0, the
  // weight of everything else. Contexts escaped from exist only when the symbol was found
  // after an escape, and then never in a binary context (its one symbol is always masked).
  uint32_t ns = NumStats(minContext_);
  // Example: 5 symbols, total 40, found frequency 9 give s0 = 40 - 5 - 8 = 27.
  int s0 = ns == 1 ? 1 : static_cast<int>(SummFreq(minContext_)) - static_cast<int>(ns) - (fs.freq - 1);
  if (s0 < 1) s0 = 1;
  for (uint32_t c = maxContext_; c != minContext_; c = Suffix(c)) {
    if (c == 0) return RestartAfterExhaustion();
    uint32_t ns1 = NumStats(c);
    if (ns1 != 1) {
      // An even count fills its units exactly, so the list grows by one unit first; a 256-symbol
      // list cannot take more.
      if ((ns1 & 1) == 0) {
        if (ns1 >= 256) return RestartAfterExhaustion();
        uint32_t grown = a_->ExpandUnits(Stats(c), ns1 / 2);
        if (grown == 0) return RestartAfterExhaustion();
        SetStats(c, grown);
      }
      uint32_t sf = SummFreq(c);
      sf += (2 * ns1 < ns ? 1 : 0) + 2 * ((4 * ns1 <= ns && sf <= 8 * ns1) ? 1 : 0);
      SetSummFreq(c, sf);
    } else {
      // A binary context becomes a one-unit list; its frequency doubles below 30, else becomes
      // 120, and its total takes initEsc_ from the last binary miss.
      uint32_t s = a_->AllocUnits(0);
      if (s == 0) return RestartAfterExhaustion();
      State one = Get(OneState(c));
      one.freq = static_cast<uint8_t>(one.freq < kMaxFreq / 4 - 1 ? one.freq * 2 : kMaxFreq - 4);
      Put(s, one);
      SetStats(c, s);
      SetSummFreq(c, one.freq + initEsc_ + (ns > 3 ? 1 : 0));
    }
    uint32_t sc = SummFreq(c);
    // Example: found frequency 2, sc 20, s0 27 give cf = 104 and sf = 47; 104 < 282, so the new
    // symbol gets 1 + 1 + 0 = 2 and the total grows by 3.
    uint32_t cf = 2 * fs.freq * (sc + 6);
    uint32_t sf = static_cast<uint32_t>(s0) + sc;
    if (cf < 6 * sf) {
      cf = 1 + (cf > sf ? 1 : 0) + (cf >= 4 * sf ? 1 : 0);
      SetSummFreq(c, sc + 3);
    } else {
      cf = 4 + (cf >= 9 * sf ? 1 : 0) + (cf >= 12 * sf ? 1 : 0) + (cf >= 15 * sf ? 1 : 0);
      SetSummFreq(c, sc + cf);
    }
    Put(Stats(c) + ns1 * kStateSize, State{fs.symbol, static_cast<uint8_t>(cf), successor});
    SetNumStats(c, ns1 + 1);
  }
  maxContext_ = minContext_ = fs.successor;
}

void Model::NextContext() {
  uint32_t successor = Successor(foundState_);
  // At full order with a successor already built, the model moves on without any update.
  if (orderFall_ == 0 && successor >= a_->UnitsStart()) {
    minContext_ = maxContext_ = successor;
  } else {
    UpdateModel();
  }
}

void Model::CountFound() {
  SetSummFreq(minContext_, SummFreq(minContext_) + 4);
  SetFreq(foundState_, Freq(foundState_) + 4);
  if (Freq(foundState_) > kMaxFreq) Rescale();
}

// Success means the found symbol had more than half the total before counting: frequency 60 of 100
// counts, 50 of 100 does not.
void Model::UpdateFirstHit() {
  prevSuccess_ = 2 * Freq(foundState_) > SummFreq(minContext_) ? 1 : 0;
  runLength_ += prevSuccess_;
  CountFound();
  NextContext();
}

// The found state is never first here, so it can move one place toward the front when it now
// outweighs its neighbour.
void Model::UpdateFirstOther() {
  uint32_t s = foundState_, c = minContext_;
  SetFreq(s, Freq(s) + 4);
  SetSummFreq(c, SummFreq(c) + 4);
  if (Freq(s) > Freq(s - kStateSize)) {
    Swap(s, s - kStateSize);
    foundState_ = s - kStateSize;
    if (Freq(foundState_) > kMaxFreq) Rescale();
  }
  NextContext();
}

// An escape came before, so the run length starts again and the model always grows through
// UpdateModel.
void Model::UpdateMasked() {
  CountFound();
  runLength_ = initRunLength_;
  UpdateModel();
}

// Capping at 128 keeps Freq - 1 within binSumm_'s 128 rows.
void Model::UpdateBinary() {
  uint32_t s = foundState_;
  if (Freq(s) < 128) SetFreq(s, Freq(s) + 1);
  prevSuccess_ = 1;
  ++runLength_;
  NextContext();
}

// Column parts: prevSuccess_ 0/1, suffix size 0..6, previous symbol 0/8, this symbol 0/16, and 32
// from runLength_'s sign bit; at most 63 of 64 columns.
uint16_t* Model::BinaryProbability(uint32_t c) {
  uint32_t s = OneState(c);
  uint32_t column = prevSuccess_ + kSuffixSizeToBinaryColumn[NumStats(Suffix(c)) - 1] + hiBitsFlag_ +
                    2 * HighBitsFlag(Sym(s)) + ((runLength_ >> 26) & 0x20);
  return &binSumm_[Freq(s) - 1][column];
}

// Column bits: 1 when fewer unmasked symbols than the suffix has beyond this context, 2 for a
// total below 11 per symbol, 4 when more are masked than not, plus 8 from the previous symbol; at
// most 15 of 16 columns.
uint32_t Model::EscapeFrequency(uint32_t c, See*& see) {
  uint32_t n = NumStats(c);
  if (n == 256) {
    see = &dummySee_;
    return 1;
  }
  uint32_t nonMasked = n - numMasked_;
  uint32_t column = (nonMasked < NumStats(Suffix(c)) - n ? 1 : 0) + 2 * (SummFreq(c) < 11 * n ? 1 : 0) +
                    4 * (numMasked_ > nonMasked ? 1 : 0) + hiBitsFlag_;
  see = &see_[kSymbolsToSeeRow[nonMasked - 1]][column];
  return see->Mean();
}

void Model::LimitTotal(uint32_t c) {
  if (SummFreq(c) > kMaxTotal) {
    // The list's first state is made the found one, so Rescale's move to the front is skipped.
    foundState_ = Stats(c);
    Rescale();
  }
}

void Model::StartMasking() {
  // A symbol is masked when its entry equals the stamp, so raising the stamp unmasks all at once;
  // on wrap-around the table is cleared so old entries cannot match stamp 1.
  if (++maskStamp_ == 0) {
    std::memset(charMask_, 0, sizeof charMask_);
    maskStamp_ = 1;
  }
}

void Model::EscapeFirstContext(uint32_t c) {
  StartMasking();
  uint32_t n = NumStats(c);
  for (uint32_t i = 0, s = Stats(c); i < n; ++i, s += kStateSize) Mask(Sym(s));
  numMasked_ = n;
}

void Model::BinaryHit(uint16_t* p, uint32_t s) {
  *p = ProbabilityAfterHit(*p);
  foundState_ = s;
  prevSymbol_ = Sym(s);
  UpdateBinary();
}

void Model::BinaryMiss(uint16_t* p, uint32_t s) {
  *p = ProbabilityAfterMiss(*p);
  initEsc_ = kExpEscape[*p >> 10];
  StartMasking();
  Mask(Sym(s));
  numMasked_ = 1;
  prevSuccess_ = 0;
}

void Model::Found(uint32_t s, void (Model::*update)()) {
  foundState_ = s;
  prevSymbol_ = Sym(s);
  (this->*update)();
}

uint32_t Model::BeginSymbol() {
  hiBitsFlag_ = HighBitsFlag(prevSymbol_);
  if (NumStats(minContext_) != 1) LimitTotal(minContext_);
  return minContext_;
}

// kEndMarker (-1) never equals a byte value, so it escapes from every context until the suffix
// chain ends.
void Model::EncodeSymbol(RangeEncoder& coder, int symbol) {
  uint32_t c = BeginSymbol();
  if (NumStats(c) != 1) {
    uint32_t s = Stats(c);
    uint32_t total = SummFreq(c);
    if (Sym(s) == symbol) {
      coder.Encode(0, Freq(s), total);
      return Found(s, &Model::UpdateFirstHit);
    }
    prevSuccess_ = 0;
    uint32_t cum = Freq(s);
    uint32_t n = NumStats(c);
    for (uint32_t i = 1; i < n; ++i) {
      s += kStateSize;
      if (Sym(s) == symbol) {
        coder.Encode(cum, Freq(s), total);
        return Found(s, &Model::UpdateFirstOther);
      }
      cum += Freq(s);
    }
    coder.Encode(cum, total - cum, total);
    EscapeFirstContext(c);
  } else {
    uint16_t* p = BinaryProbability(c);
    uint32_t s = OneState(c);
    bool hit = Sym(s) == symbol;
    coder.EncodeBit(*p, !hit);
    if (hit) return BinaryHit(p, s);
    BinaryMiss(p, s);
  }

  for (;;) {
    uint32_t ctx = minContext_;
    // Suffixes whose symbols are all masked are passed over without coding anything; orderFall_
    // counts every level dropped.
    do {
      ++orderFall_;
      ctx = Suffix(ctx);
      if (ctx == 0) return;  // below order 0: the end marker is complete
    } while (NumStats(ctx) == numMasked_);
    minContext_ = ctx;
    See* see;
    uint32_t esc = EscapeFrequency(ctx, see);
    uint32_t n = NumStats(ctx);
    uint32_t cum = 0, found = 0, foundCum = 0;
    for (uint32_t i = 0, s = Stats(ctx); i < n; ++i, s += kStateSize) {
      uint8_t sym = Sym(s);
      if (Masked(sym)) continue;
      if (sym == symbol) {
        found = s;
        foundCum = cum;
      }
      cum += Freq(s);
      Mask(sym);
    }
    // Caps the escape so that the total stays within kMaxTotal.
    esc = std::min(esc, kMaxTotal - cum);
    uint32_t total = cum + esc;
    if (found != 0) {
      coder.Encode(foundCum, Freq(found), total);
      see->Update();
      return Found(found, &Model::UpdateMasked);
    }
    coder.Encode(cum, esc, total);
    // An escape feeds the coded total back into the SEE sum; a find instead advances its
    // adaptation period.
    see->summ = static_cast<uint16_t>(see->summ + total);
    numMasked_ = n;
  }
}

// Mirrors EncodeSymbol step for step; a threshold at or above the total cannot come from the
// encoder and is reported as damage.
int Model::DecodeSymbol(RangeDecoder& coder) {
  uint32_t c = BeginSymbol();
  if (NumStats(c) != 1) {
    uint32_t s = Stats(c);
    uint32_t total = SummFreq(c);
    uint32_t count = coder.Threshold(total);
    if (count >= total) return kDamaged;
    uint32_t hi = Freq(s);
    if (count < hi) {
      coder.Decode(0, hi);
      Found(s, &Model::UpdateFirstHit);
      return prevSymbol_;
    }
    prevSuccess_ = 0;
    uint32_t n = NumStats(c);
    for (uint32_t i = 1; i < n; ++i) {
      s += kStateSize;
      hi += Freq(s);
      if (hi > count) {
        coder.Decode(hi - Freq(s), Freq(s));
        Found(s, &Model::UpdateFirstOther);
        return prevSymbol_;
      }
    }
    coder.Decode(hi, total - hi);
    EscapeFirstContext(c);
  } else {
    uint16_t* p = BinaryProbability(c);
    uint32_t s = OneState(c);
    if (!coder.DecodeBit(*p)) {
      BinaryHit(p, s);
      return prevSymbol_;
    }
    BinaryMiss(p, s);
  }

  // Unmasked states of the current context, at most 256.
  uint32_t candidates[256];
  for (;;) {
    uint32_t ctx = minContext_;
    do {
      ++orderFall_;
      ctx = Suffix(ctx);
      if (ctx == 0) return kEndMarker;
    } while (NumStats(ctx) == numMasked_);
    minContext_ = ctx;
    See* see;
    uint32_t esc = EscapeFrequency(ctx, see);
    uint32_t n = NumStats(ctx);
    uint32_t k = 0, cum = 0;
    for (uint32_t i = 0, s = Stats(ctx); i < n; ++i, s += kStateSize) {
      if (Masked(Sym(s))) continue;
      candidates[k++] = s;
      cum += Freq(s);
    }
    esc = std::min(esc, kMaxTotal - cum);
    uint32_t total = cum + esc;
    uint32_t count = coder.Threshold(total);
    if (count >= total) return kDamaged;
    if (count < cum) {
      uint32_t hi = 0;
      for (uint32_t j = 0;; ++j) {
        uint32_t s = candidates[j];
        hi += Freq(s);
        if (hi > count) {
          coder.Decode(hi - Freq(s), Freq(s));
          see->Update();
          Found(s, &Model::UpdateMasked);
          return prevSymbol_;
        }
      }
    }
    coder.Decode(cum, esc);
    see->summ = static_cast<uint16_t>(see->summ + total);
    // Masking is done only after an escape, leaving the candidates readable while a count is
    // searched.
    for (uint32_t j = 0; j < k; ++j) Mask(Sym(candidates[j]));
    numMasked_ = n;
  }
}

}  // namespace korvel::ppmd
