// TKRVKeyPath: a position in a B-tree, as one (PageNo, EntryIndex, EntryCount) triple per
// level from the root (level 0) down to a leaf. A path from a search holds every level
// down to the leaf entry; a path made from an ordinal holds only entry indexes (PageNo -1,
// EntryCount 0). At most 32 levels: a deeper tree is refused with 20051.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>

namespace korvel {

struct TKRVKeyPathLevel {
  int32_t PageNo = -1;
  int32_t EntryIndex = 0;
  int32_t EntryCount = 0;
};

class TKRVKeyPath {
 public:
  static constexpr int32_t kMaxLevels = 32;

  int32_t Count() const { return count_; }
  bool Empty() const { return count_ == 0; }
  void Clear() { count_ = 0; CurrentLevel = 0; }
  TKRVKeyPathLevel& operator[](int32_t level) {
    assert(level >= 0 && level < kMaxLevels);
    return levels_[static_cast<size_t>(level)];
  }
  const TKRVKeyPathLevel& operator[](int32_t level) const {
    assert(level >= 0 && level < kMaxLevels);
    return levels_[static_cast<size_t>(level)];
  }
  TKRVKeyPathLevel& Last() {
    assert(count_ > 0);
    return levels_[static_cast<size_t>(count_ - 1)];
  }
  const TKRVKeyPathLevel& Last() const {
    assert(count_ > 0);
    return levels_[static_cast<size_t>(count_ - 1)];
  }

  // Sets level `level` and cuts the path after it (levels above stay). 20051 for a level
  // outside 0 .. 31 or beyond the current end.
  void SetLevel(int32_t level, int32_t pageNo, int32_t entryIndex, int32_t entryCount);
  void Push(int32_t pageNo, int32_t entryIndex, int32_t entryCount) { SetLevel(count_, pageNo, entryIndex, entryCount); }
  void Pop() {
    if (count_ > 0) --count_;
  }
  // Keeps the first `count` levels.
  void Truncate(int32_t count) {
    if (count >= 0 && count < count_) count_ = count;
  }
  // Whether a level above `level` holds that page (a page recurring on the path).
  bool HoldsPageAbove(int32_t level, int32_t pageNo) const;

  // -1, 0, +1 by the first level whose entry indexes differ. The paths must have the same
  // count (20051) and the same page at every level compared (20052).
  int Compare(const TKRVKeyPath& other) const;
  // Sum over levels l of EntryIndex(l) / (EntryCount(0) * ... * EntryCount(l)), 0 <= x < 1.
  long double RelativePosition() const;
  // The entry indexes plus one as the digits of a base-(M + 1) number, the root's the most
  // significant. 20051 when the number does not fit into 63 bits.
  int64_t Ordinal(int32_t maxEntriesPerPage) const;
  // The inverse of Ordinal: entry indexes only, PageNo -1 and EntryCount 0 on every level.
  // 20051 for a number that is not an ordinal (a digit 0, or more than 32 digits).
  void SetFromOrdinal(int64_t ordinal, int32_t maxEntriesPerPage);

  // A cursor used while descending and climbing.
  int32_t CurrentLevel = 0;

 private:
  std::array<TKRVKeyPathLevel, kMaxLevels> levels_{};
  int32_t count_ = 0;
};

}  // namespace korvel
