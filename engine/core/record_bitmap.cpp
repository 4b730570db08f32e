#include "engine/core/record_bitmap.h"

#include <algorithm>
#include <limits>

#include "engine/common/exception.h"

namespace korvel {

namespace {

constexpr int64_t kMaxPositions = std::numeric_limits<int32_t>::max();

int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -1, kMaxPositions)); }

}  // namespace

void TKRVRecordBitmap::Reset(int32_t orderIndexID, int64_t positions) {
  FBits.SetBitCount(0);
  FBits.SetBitCount(Clamp32(std::max<int64_t>(positions, 0)));
  orderIndexID_ = orderIndexID;
  FVersion = -1;
}

void TKRVRecordBitmap::SetPosition(int64_t position, bool value) {
  if (position < 0 || position >= kMaxPositions) throw KRVError(10395, Clamp32(position), FBits.BitCount());
  if (FDisabled) {
    FBits.SetBitCount(0);
    FVersion = -1;
    return;
  }
  const auto bit = static_cast<int32_t>(position);
  if (bit >= FBits.BitCount()) {
    if (!value) return;
    FBits.SetBitCount(static_cast<int32_t>(std::min<int64_t>(kMaxPositions, std::max<int64_t>(
                                                                                bit + 1, FBits.BitCount() * int64_t{3} / 2))));
  }
  FBits.SetBit(bit, value);
}

bool TKRVRecordBitmap::Test(int64_t position) const noexcept {
  return position >= 0 && position < FBits.BitCount() && FBits.GetBit(static_cast<int32_t>(position));
}

int64_t TKRVRecordBitmap::CountBefore(int64_t position) const { return FBits.CountSetBefore(Clamp32(position)); }

int64_t TKRVRecordBitmap::NextSet(int64_t from) const {
  if (from >= FBits.BitCount()) return -1;
  return FBits.FindNextSet(Clamp32(std::max<int64_t>(from, 0)));
}

int64_t TKRVRecordBitmap::PriorSet(int64_t from) const {
  if (from < 0) return -1;
  return FBits.FindPriorSet(Clamp32(from));
}

int64_t TKRVRecordBitmap::NthSet(int64_t n) const {
  if (n < 1 || n > FBits.SetCount()) return -1;
  return FBits.FindNthSet(static_cast<int32_t>(n));
}

}  // namespace korvel
