#include "engine/core/value_compare.h"

#include <cassert>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/common/exception.h"
#include "engine/common/little_endian.h"
#include "engine/common/memory_manager.h"
#include "engine/core/common_type.h"
#include "engine/core/native_value.h"
#include "engine/core/value_conversion.h"
#include "platform/text/collation.h"

namespace korvel {

namespace {

// The bytes of a fixed-size value; a value shorter than its type reads as zero-padded.
constexpr int32_t kMaxFixedSize = 16;
// A value with at least `need` bytes is read in place; a shorter one is copied into scratch, which
// must hold kMaxFixedSize bytes. For example, an stInteger of one byte {7} reads as bytes 7, 0, 0,
// 0.
const uint8_t* FixedBytes(const TKRVValueRef& v, int32_t need, uint8_t* scratch) {
  if (v.Size >= need) return static_cast<const uint8_t*>(v.Data);
  std::memset(scratch, 0, kMaxFixedSize);
  if (v.Size > 0) std::memcpy(scratch, v.Data, static_cast<size_t>(v.Size));
  return scratch;
}

// The bytes of a text value that count: all of them, or the first `length` characters'.
size_t CountedBytes(const TKRVValueRef& v, int32_t length, size_t unitSize) {
  // A negative Size counts as no bytes.
  const size_t bytes = v.Size > 0 ? static_cast<size_t>(v.Size) : 0;
  // `length` counts characters, so unitSize turns it into bytes: length 3 of UTF-16 text is 6
  // bytes, capped at the bytes actually present.
  return length >= 0 ? std::min(bytes, static_cast<size_t>(length) * unitSize) : bytes;
}

// 1254 text up to its terminator, the end of its bytes, or `length` characters.
std::string_view AnsiView(const TKRVValueRef& v, int32_t length) {
  const char* p = static_cast<const char*>(v.Data);
  return std::string_view(p, SlotTextLength(p, CountedBytes(v, length, 1), false));
}

// UTF-16 text of possibly unaligned bytes; short texts stay in the inline buffer.
class WideView {
 public:
  // n counts UTF-16 units up to the terminator. Up to 128 units use inline_; longer text is copied
  // into heap_, and view_ points at whichever buffer holds the units.
  WideView(const TKRVValueRef& v, int32_t length) {
    const size_t n = SlotTextLength(v.Data, CountedBytes(v, length, 2), true);
    char16_t* dest = inline_;
    if (n > kInline) {
      heap_.resize(n);
      dest = heap_.data();
    }
    LoadWideUnits(v.Data, n, dest);
    view_ = std::u16string_view(dest, n);
  }
  // view_ may point into this object's own inline_, so a copy would still point at the source's
  // buffer.
  WideView(const WideView&) = delete;
  WideView& operator=(const WideView&) = delete;
  std::u16string_view view() const { return view_; }

 private:
  static constexpr size_t kInline = 128;
  char16_t inline_[kInline];
  std::u16string heap_;
  std::u16string_view view_;
};

// A side converted to the common type: either its own bytes or converted ones.
struct Converted {
  TKRVValueRef ref;
  uint8_t fixed[16] = {};
  KRVBuffer heap;

  // The same type keeps the caller's bytes. A fixed-size target is converted into `fixed`, and any
  // other target into `heap`. ref then points into this object, so it is valid only while the
  // object lives.
  Converted(const TKRVValueRef& v, TKRVStorageType to, const TKRVEngineSettings& settings) : ref(v) {
    if (v.Type == to) return;
    if (IsFixedSizeType(to)) {
      ref.Size = ConvertValueToFixed(v.Data, v.Size, v.Type, fixed, to, settings);
      ref.Data = fixed;
    } else {
      int32_t size = 0;
      heap = ConvertValue(v.Data, v.Size, v.Type, size, to, settings);
      ref.Data = heap.data();
      ref.Size = size;
    }
    ref.Type = to;
  }
};

}  // namespace

int CompareSameTypeValues(const TKRVValueRef& l, const TKRVValueRef& r, bool caseInsensitive, int32_t length) {
  const TKRVStorageType type = l.Type;
  if (IsFixedSizeType(type)) {
    // The widest fixed type must fit the scratch buffers that FixedBytes pads into.
    static_assert(kExtendedSize <= kMaxFixedSize);
    uint8_t ls[kMaxFixedSize], rs[kMaxFixedSize];
    const int32_t size = FixedStorageTypeSize(type);
    return CompareFixedSizeValues(FixedBytes(l, size, ls), FixedBytes(r, size, rs), type);
  }
  switch (type) {
    case stFixedChar:
    case stString:
    case stBytes:
      // The collation answers -1, 0 or 1; a collator failure raises 30045 inside it.
      return CompareOrder(platform::CollateCp1254(AnsiView(l, length), AnsiView(r, length), caseInsensitive), 0);
    case stFixedWideChar:
    case stWideString: {
      const WideView a(l, length), b(r, length);
      return CompareOrder(platform::CollateUtf16(a.view(), b.view(), caseInsensitive), 0);
    }
    default:
      // Types with no order here, such as stBlob and stVarBytes, raise 30047 with the type's name.
      throw KRVError(30047, StorageTypeName(type));
  }
}

int CompareValues(const TKRVValueRef& left, const TKRVValueRef& right, bool caseInsensitive, int32_t length,
                  const TKRVEngineSettings& settings) {
  // A value counts as NULL either by its flag or by having no bytes at all.
  const bool leftNull = left.IsNull || left.Data == nullptr;
  const bool rightNull = right.IsNull || right.Data == nullptr;
  if (leftNull || rightNull) {
    if (leftNull && rightNull) return kCompareBothNull;
    return leftNull ? kCompareLeftNull : kCompareRightNull;
  }
  // Memos are excluded even when both sides are memos, so they go through conversion to their
  // common type.
  if (left.Type == right.Type && left.Type != stMemo && left.Type != stWideMemo)
    return CompareSameTypeValues(left, right, caseInsensitive, length);
  const TKRVStorageType common = GetCommonStorageType(left.Type, right.Type, true);
  if (common == stNone) throw KRVError(30044, StorageTypeName(left.Type), StorageTypeName(right.Type));
  const Converted l(left, common, settings);
  const Converted r(right, common, settings);
  // Raises 30140 when conversion left either side without bytes.
  if (l.ref.Data == nullptr || r.ref.Data == nullptr) throw KRVError(30140);
  return CompareSameTypeValues(l.ref, r.ref, caseInsensitive, length);
}

std::string TextSortKey(const TKRVValueRef& value) {
  assert(!value.IsNull && (value.Type == stFixedChar || value.Type == stString));
  return platform::SortKeyCp1254(AnsiView(value, -1));
}

bool SameText(const TKRVValueRef& left, const TKRVValueRef& right) {
  assert(!left.IsNull && !right.IsNull && left.Type == right.Type &&
         (left.Type == stFixedChar || left.Type == stString));
  // Byte equality of the texts up to the terminator, which the header states matches equality in
  // the case-sensitive collation order.
  return AnsiView(left, -1) == AnsiView(right, -1);
}

int CompareValuesSign(const TKRVValueRef& left, const TKRVValueRef& right, bool caseInsensitive, int32_t length,
                      const TKRVEngineSettings& settings) {
  return CompareCodeSign(CompareValues(left, right, caseInsensitive, length, settings));
}

}  // namespace korvel
