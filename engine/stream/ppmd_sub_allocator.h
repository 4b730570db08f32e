// The memory of a "PPM" model: one arena cut into 12-byte units for contexts and symbol
// lists, with a text area below them that holds the recent input for contexts still to be
// built.
//
// Layout of the arena (byte offsets; offset 0 is never handed out and means "none"):
//
//   [0, 12)                    unused, so that 0 can stand for no reference
//   [12, unitsStart)           text area, filled upward from 12 by the model
//   [unitsStart, loUnit)       symbol lists taken upward from the start of the units
//   [loUnit, hiUnit)           not yet used
//   [hiUnit, heapEnd)          contexts taken downward from the top
//   [heapEnd, heapEnd + 12)    an end mark that is never free
//
// Blocks have 38 size classes of 1 to 128 units; freed blocks go to a list per class.
// When a class is empty and the middle gap is used up, adjacent free blocks are glued
// together and split again; as a last resort units are taken from the top of the text
// area. When that fails too the caller restarts its model.
//
// A free block starts with a zero 16-bit word, its unit count (32 bits at +4) and the next
// block of its list (at +8). Blocks in use never start with a zero word: a context starts
// with its symbol count (at least 1) and a symbol list with a symbol and its frequency
// (at least 1). Gluing relies on this to recognise the free neighbour of a free block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace korvel::ppmd {

inline constexpr uint32_t kUnitSize = 12;
inline constexpr int kIndexCount = 38;
inline constexpr uint32_t kMaxUnits = 128;

// Units of each size class: 1..4 by 1, 6..12 by 2, 15..24 by 3, 28..128 by 4.
inline constexpr std::array<uint8_t, kIndexCount> kIndexToUnits = [] {
  std::array<uint8_t, kIndexCount> units{};
  int i = 0;
  for (int u = 1; u <= 4; u += 1) units[i++] = static_cast<uint8_t>(u);
  for (int u = 6; u <= 12; u += 2) units[i++] = static_cast<uint8_t>(u);
  for (int u = 15; u <= 24; u += 3) units[i++] = static_cast<uint8_t>(u);
  for (int u = 28; u <= 128; u += 4) units[i++] = static_cast<uint8_t>(u);
  return units;
}();

// The smallest class holding n + 1 units, for n = 0..127.
inline constexpr std::array<uint8_t, kMaxUnits> kUnitsToIndex = [] {
  std::array<uint8_t, kMaxUnits> index{};
  int k = 0;
  for (uint32_t n = 1; n <= kMaxUnits; ++n) {
    while (kIndexToUnits[k] < n) ++k;
    index[n - 1] = static_cast<uint8_t>(k);
  }
  return index;
}();

class SubAllocator {
 public:
  // Arena bytes needed for a model of `modelBytes` bytes.
  static size_t ArenaBytes(uint32_t modelBytes) { return size_t{modelBytes} / kUnitSize * kUnitSize + 2 * kUnitSize; }

  // Uses `arena` (ArenaBytes(modelBytes) bytes, owned by the caller) and resets it.
  // `zeroed` tells that the arena holds only zero bytes.
  void Attach(uint8_t* arena, uint32_t modelBytes, bool zeroed);
  // Forgets every block and empties the text area.
  void Reset();
  // Zeroes the part of the text area that earlier runs wrote, so that a run never sees
  // bytes left by another one.
  void ClearText();

  uint8_t* Base() const { return base_; }

  // A block of one unit, taken from the top; 0 when memory is exhausted.
  uint32_t AllocContext();
  // A block of class `index`; 0 when memory is exhausted.
  uint32_t AllocUnits(int index);
  // Moves a block of `oldUnits` to one of oldUnits + 1 units when its class is full;
  // 0 when memory is exhausted (the old block is then kept).
  uint32_t ExpandUnits(uint32_t block, uint32_t oldUnits);
  // A block of `newUnits` (< oldUnits) holding the block's first newUnits units.
  uint32_t ShrinkUnits(uint32_t block, uint32_t oldUnits, uint32_t newUnits);
  void FreeUnits(uint32_t block, uint32_t units);

  // The text area: the model appends bytes at `text` while text < UnitsStart().
  uint32_t text = 0;
  uint32_t UnitsStart() const { return unitsStart_; }
  uint32_t HeapStart() const { return kUnitSize; }

 private:
  void InsertNode(uint32_t block, int index);
  uint32_t RemoveNode(int index);
  void SplitBlock(uint32_t block, int oldIndex, int newIndex);
  void GlueFreeBlocks();
  uint32_t AllocUnitsRare(int index);
  void InsertRun(uint32_t block, uint32_t units);

  uint8_t* base_ = nullptr;
  uint32_t heapEnd_ = 0;
  uint32_t unitsStart_ = 0;
  uint32_t loUnit_ = 0;
  uint32_t hiUnit_ = 0;
  uint32_t textHighWater_ = 0;
  int glueCount_ = 0;
  uint32_t freeList_[kIndexCount] = {};
};

}  // namespace korvel::ppmd
