#include "engine/stream/ppmd_sub_allocator.h"

#include <algorithm>
#include <cstring>

#include "engine/common/little_endian.h"

namespace korvel::ppmd {

namespace {

constexpr uint32_t Bytes(uint32_t units) { return units * kUnitSize; }

// Free block fields.
constexpr uint32_t kStampOffset = 0;
constexpr uint32_t kUnitsOffset = 4;
constexpr uint32_t kNextOffset = 8;
// Word that marks a block as not free for the glue pass (the end mark, the gap start and
// blocks already merged into a lower neighbour).
constexpr uint16_t kNotFree = 1;

}  // namespace

void SubAllocator::Attach(uint8_t* arena, uint32_t modelBytes, bool zeroed) {
  base_ = arena;
  heapEnd_ = kUnitSize + modelBytes / kUnitSize * kUnitSize;
  text = kUnitSize;
  // Unknown content: the first ClearText zeroes all of the text area.
  textHighWater_ = zeroed ? kUnitSize : heapEnd_;
  Reset();
}

void SubAllocator::Reset() {
  textHighWater_ = std::max(textHighWater_, text);
  std::fill(std::begin(freeList_), std::end(freeList_), 0u);
  uint32_t model = heapEnd_ - kUnitSize;
  // Seven eighths of the model go to units, the rest to the text area.
  unitsStart_ = heapEnd_ - Bytes(model / 8 / kUnitSize * 7);
  loUnit_ = unitsStart_;
  hiUnit_ = heapEnd_;
  text = HeapStart();
  glueCount_ = 0;
  StoreU16(base_ + heapEnd_ + kStampOffset, kNotFree);
}

void SubAllocator::ClearText() {
  uint32_t end = std::min(std::max(textHighWater_, text), unitsStart_);
  if (end > HeapStart()) std::memset(base_ + HeapStart(), 0, end - HeapStart());
  textHighWater_ = HeapStart();
  text = HeapStart();
}

void SubAllocator::InsertNode(uint32_t block, int index) {
  uint8_t* p = base_ + block;
  StoreU16(p + kStampOffset, 0);
  StoreU32(p + kUnitsOffset, kIndexToUnits[index]);
  StoreU32(p + kNextOffset, freeList_[index]);
  freeList_[index] = block;
}

uint32_t SubAllocator::RemoveNode(int index) {
  uint32_t block = freeList_[index];
  freeList_[index] = LoadU32(base_ + block + kNextOffset);
  return block;
}

void SubAllocator::SplitBlock(uint32_t block, int oldIndex, int newIndex) {
  uint32_t rest = kIndexToUnits[oldIndex] - kIndexToUnits[newIndex];
  uint32_t p = block + Bytes(kIndexToUnits[newIndex]);
  int i = kUnitsToIndex[rest - 1];
  if (kIndexToUnits[i] != rest) {
    // Neighbouring classes differ by at most 4 units, so the remainder after the next
    // smaller class is 1..3 units: a class of its own.
    uint32_t k = kIndexToUnits[--i];
    InsertNode(p, i);
    p += Bytes(k);
    rest -= k;
  }
  InsertNode(p, kUnitsToIndex[rest - 1]);
}

void SubAllocator::InsertRun(uint32_t block, uint32_t units) {
  while (units > kMaxUnits) {
    InsertNode(block, kIndexCount - 1);
    block += Bytes(kMaxUnits);
    units -= kMaxUnits;
  }
  int i = kUnitsToIndex[units - 1];
  if (kIndexToUnits[i] != units) {
    uint32_t k = kIndexToUnits[--i];
    InsertNode(block, i);
    block += Bytes(k);
    units -= k;
  }
  InsertNode(block, kUnitsToIndex[units - 1]);
}

void SubAllocator::GlueFreeBlocks() {
  // The gap between the two growing ends is not a block; mark its start so that a free
  // block ending there is not glued to it.
  if (loUnit_ != hiUnit_) StoreU16(base_ + loUnit_ + kStampOffset, kNotFree);

  // One chain of every free block, linked through their next fields.
  uint32_t chain = 0;
  for (int i = 0; i < kIndexCount; ++i) {
    while (freeList_[i] != 0) {
      uint32_t block = RemoveNode(i);
      StoreU32(base_ + block + kNextOffset, chain);
      chain = block;
    }
  }

  // Merge every free block with the free blocks that follow it in memory. A merged block
  // is marked not free; it stays in the chain, which is only read through next fields.
  for (uint32_t block = chain; block != 0; block = LoadU32(base_ + block + kNextOffset)) {
    uint8_t* p = base_ + block;
    if (LoadU16(p + kStampOffset) != 0) continue;
    uint32_t units = LoadU32(p + kUnitsOffset);
    for (;;) {
      uint8_t* next = p + Bytes(units);
      if (LoadU16(next + kStampOffset) != 0) break;
      units += LoadU32(next + kUnitsOffset);
      StoreU16(next + kStampOffset, kNotFree);
    }
    StoreU32(p + kUnitsOffset, units);
  }

  // Collect the survivors in a new chain before any of them is split: splitting writes
  // inside a survivor, which may overwrite the fields of blocks merged into it.
  uint32_t survivors = 0;
  for (uint32_t block = chain; block != 0;) {
    uint8_t* p = base_ + block;
    uint32_t next = LoadU32(p + kNextOffset);
    if (LoadU16(p + kStampOffset) == 0) {
      StoreU32(p + kNextOffset, survivors);
      survivors = block;
    }
    block = next;
  }
  while (survivors != 0) {
    uint8_t* p = base_ + survivors;
    uint32_t next = LoadU32(p + kNextOffset);
    InsertRun(survivors, LoadU32(p + kUnitsOffset));
    survivors = next;
  }
}

uint32_t SubAllocator::AllocUnitsRare(int index) {
  if (glueCount_ == 0) {
    glueCount_ = 255;
    GlueFreeBlocks();
    if (freeList_[index] != 0) return RemoveNode(index);
  }
  for (int i = index + 1; i < kIndexCount; ++i) {
    if (freeList_[i] != 0) {
      uint32_t block = RemoveNode(i);
      SplitBlock(block, i, index);
      return block;
    }
  }
  --glueCount_;
  uint32_t bytes = Bytes(kIndexToUnits[index]);
  if (unitsStart_ - text > bytes) {
    unitsStart_ -= bytes;
    return unitsStart_;
  }
  return 0;
}

uint32_t SubAllocator::AllocContext() {
  if (hiUnit_ != loUnit_) return hiUnit_ -= kUnitSize;
  if (freeList_[0] != 0) return RemoveNode(0);
  return AllocUnitsRare(0);
}

uint32_t SubAllocator::AllocUnits(int index) {
  if (freeList_[index] != 0) return RemoveNode(index);
  uint32_t bytes = Bytes(kIndexToUnits[index]);
  if (hiUnit_ - loUnit_ >= bytes) {
    uint32_t block = loUnit_;
    loUnit_ += bytes;
    return block;
  }
  return AllocUnitsRare(index);
}

uint32_t SubAllocator::ExpandUnits(uint32_t block, uint32_t oldUnits) {
  int i0 = kUnitsToIndex[oldUnits - 1];
  int i1 = kUnitsToIndex[oldUnits];
  if (i0 == i1) return block;
  uint32_t grown = AllocUnits(i1);
  if (grown != 0) {
    std::memcpy(base_ + grown, base_ + block, Bytes(oldUnits));
    InsertNode(block, i0);
  }
  return grown;
}

uint32_t SubAllocator::ShrinkUnits(uint32_t block, uint32_t oldUnits, uint32_t newUnits) {
  int i0 = kUnitsToIndex[oldUnits - 1];
  int i1 = kUnitsToIndex[newUnits - 1];
  if (i0 == i1) return block;
  if (freeList_[i1] != 0) {
    uint32_t smaller = RemoveNode(i1);
    std::memcpy(base_ + smaller, base_ + block, Bytes(newUnits));
    InsertNode(block, i0);
    return smaller;
  }
  SplitBlock(block, i0, i1);
  return block;
}

void SubAllocator::FreeUnits(uint32_t block, uint32_t units) { InsertNode(block, kUnitsToIndex[units - 1]); }

}  // namespace korvel::ppmd
