/*
 * Tests the value comparison through TKRVVariant::Compare and directly through CompareValues,
 * CompareValuesSign, CompareSameTypeValues' fixed-size path, TextSortKey and SameText. Cases cover
 * the NULL codes, collation order of 1254 and UTF-16 text, prefix matching, numbers, dates and
 * booleans of equal and mixed types, and the error codes for types with no order or no common
 * type. One test checks, for every pair in a list of texts, that SameText and TextSortKey agree
 * with the comparison. Another checks that CompareFixedSizeValues and CompareValues give the same
 * order for raw bytes of each fixed-size type.
 */
#include "engine/core/value_compare.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/common/exception.h"
#include "engine/common/little_endian.h"
#include "engine/core/extended_real.h"
#include "engine/core/variant.h"

namespace korvel {
namespace {

TKRVVariant Str(std::string_view s) {
  TKRVVariant v;
  v.SetAsString(s);
  return v;
}

TKRVVariant Int(int32_t i) {
  TKRVVariant v;
  v.SetAsInteger(i);
  return v;
}

// Compare with the second argument true answers the NULL codes 3 to 5, and with the third false
// requires a full rather than prefix match; ci selects case-insensitive text.
int Code(const TKRVVariant& a, const TKRVVariant& b, bool ci = false) { return a.Compare(b, true, false, ci); }

TEST(ValueCompare, NullCodes) {
  const TKRVVariant null(stInteger);
  const TKRVVariant one = Int(1);
  EXPECT_EQ(Code(null, one), kCompareLeftNull);
  EXPECT_EQ(Code(one, null), kCompareRightNull);
  EXPECT_EQ(Code(null, null), kCompareBothNull);
  // With the second argument false, a NULL orders as the smallest value and two NULLs are equal.
  EXPECT_EQ(null.Compare(one, false, false, false), kCompareLess);
  EXPECT_EQ(one.Compare(null, false, false, false), kCompareGreater);
  EXPECT_EQ(null.Compare(null, false, false, false), kCompareEqual);
  EXPECT_EQ(CompareValuesSign(null.Ref(), one.Ref(), false), -1);
  EXPECT_EQ(CompareValuesSign(one.Ref(), null.Ref(), false), 1);
  EXPECT_EQ(CompareValuesSign(null.Ref(), null.Ref(), false), 0);
  // Different types with NULLs never reach the type check.
  TKRVVariant blob(stBlob);
  // The NULL check comes before the type check, so a NULL BLOB against an Integer gives a NULL
  // code instead of 30044.
  EXPECT_EQ(Code(blob, one), kCompareLeftNull);
}

TEST(ValueCompare, TextFollowsTheCollation) {
  // In the case-sensitive order the lowercase text sorts before its uppercase form.
  EXPECT_EQ(Code(Str("abc"), Str("ABC")), kCompareLess);
  EXPECT_EQ(Code(Str("abc"), Str("ABC"), true), kCompareEqual);
  EXPECT_EQ(Code(Str("abc"), Str("abc ")), kCompareLess);  // trailing blanks count
  EXPECT_EQ(Code(Str("\xE7"), Str("d")), kCompareLess);     // ç sorts between c and d
  EXPECT_EQ(Code(Str("\xE7"), Str("c")), kCompareGreater);
  EXPECT_EQ(Code(Str("b"), Str("A")), kCompareGreater);     // not byte order
  TKRVVariant w1, w2;
  w1.SetAsWideString(u"\u0131");  // ı
  w2.SetAsWideString(u"i");
  EXPECT_EQ(Code(w1, w2), kCompareLess);
  // A prefix match covers the other value's length.
  EXPECT_EQ(Str("SINIF 9").Compare(Str("SINIF"), true, true, false), kCompareEqual);
  // A shorter text is not a prefix match for a longer one: "SIN" still sorts before "SINIF".
  EXPECT_EQ(Str("SIN").Compare(Str("SINIF"), true, true, false), kCompareLess);
}

// Equality of two texts by their bytes and their sort keys answer what the comparison
// answers, for texts that differ in case, trailing blanks, Turkish letters and bytes the
// collation ignores; a slot's bytes after its terminator do not count.
TEST(ValueCompare, TextEqualityAndSortKeysFollowTheComparison) {
  std::vector<TKRVVariant> texts;
  for (const char* t : {"abc", "ABC", "abc ", "\xE7" "ay", "cay", "\xFD", "i", "I", "\xDD", "a\x81" "b", "ab", "b"})
    texts.push_back(Str(t));
  TKRVVariant slot;  // "ab" in a slot of 6 bytes with other bytes after its terminator
  // The literal "ab\0xy" plus its terminator gives exactly 6 bytes, so the slot ends after "xy".
  slot.SetData("ab\0xy", 6, stString, true);
  texts.push_back(std::move(slot));
  for (const TKRVVariant& a : texts) {
    for (const TKRVVariant& b : texts) {
      const int sign = CompareValuesSign(a.Ref(), b.Ref(), false);
      // SameText must hold exactly when the full comparison calls the two texts equal.
      EXPECT_EQ(SameText(a.Ref(), b.Ref()), sign == 0) << a.AsString() << " / " << b.AsString();
      const int keys = TextSortKey(a.Ref()).compare(TextSortKey(b.Ref()));
      // Reduces std::string::compare's result to -1, 0 or 1 so it can be compared with the
      // comparison's sign.
      EXPECT_EQ((keys > 0) - (keys < 0), sign) << a.AsString() << " / " << b.AsString();
    }
  }
}

TEST(ValueCompare, NumbersDatesAndBooleans) {
  struct Case {
    std::function<void(TKRVVariant&)> a, b;
    int expected;
  } cases[] = {
      {[](auto& v) { v.SetAsCardinal(4000000000u); }, [](auto& v) { v.SetAsCardinal(1); }, kCompareGreater},
      {[](auto& v) { v.SetAsShortInt(-1); }, [](auto& v) { v.SetAsShortInt(1); }, kCompareLess},
      {[](auto& v) { v.SetAsWord(65535); }, [](auto& v) { v.SetAsWord(1); }, kCompareGreater},
      {[](auto& v) { v.SetAsLargeInt(INT64_MIN); }, [](auto& v) { v.SetAsLargeInt(0); }, kCompareLess},
      {[](auto& v) { v.SetAsExtended(1.5L); }, [](auto& v) { v.SetAsExtended(1.25L); }, kCompareGreater},
      {[](auto& v) { v.SetAsTimeStamp({5, 100}); }, [](auto& v) { v.SetAsTimeStamp({5, 99}); }, kCompareGreater},
      {[](auto& v) { v.SetAsTimeStamp({4, 100}); }, [](auto& v) { v.SetAsTimeStamp({5, 0}); }, kCompareLess},
      {[](auto& v) { v.SetAsDate(-3); }, [](auto& v) { v.SetAsDate(2); }, kCompareLess},
      {[](auto& v) { v.SetAsBoolean(false); }, [](auto& v) { v.SetAsBoolean(true); }, kCompareLess},
      // mixed types meet in the common type
      {[](auto& v) { v.SetAsShortInt(-1); }, [](auto& v) { v.SetAsWord(1); }, kCompareGreater},  // as stWord
      {[](auto& v) { v.SetAsInteger(-1); }, [](auto& v) { v.SetAsCardinal(1); }, kCompareLess},  // as stLargeInt
      {[](auto& v) { v.SetAsInteger(10); }, [](auto& v) { v.SetAsString("9"); }, kCompareLess},  // as text
      {[](auto& v) { v.SetAsDouble(2.5); }, [](auto& v) { v.SetAsInteger(2); }, kCompareGreater},
      {[](auto& v) { v.SetAsDate(730976); }, [](auto& v) { v.SetAsString("2002-05-06"); }, kCompareEqual},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    TKRVVariant a, b;
    cases[i].a(a);
    cases[i].b(b);
    // On failure, reports the index of the case in the table.
    EXPECT_EQ(Code(a, b), cases[i].expected) << i;
  }
  // Two booleans are equal whatever non-zero bits they hold.
  uint8_t t1[2], t2[2];
  StoreU16(t1, 1);
  StoreU16(t2, 0xFFFF);
  // 1 and 0xFFFF are both non-zero, so the two booleans compare equal.
  EXPECT_EQ(CompareValues({t1, 2, stBoolean, false}, {t2, 2, stBoolean, false}, false), kCompareEqual);
}

// The bytes that one of the engine's store functions writes for a value.
template <class T>
std::vector<uint8_t> Stored(void (*store)(void*, T), T value, size_t size) {
  // Lets a case state a float or extended value by value rather than by its stored bytes.
  std::vector<uint8_t> bytes(size);
  store(bytes.data(), value);
  return bytes;
}

// Lays out a DateTime as CompareFixedSizeValues reads it: the day in the first 4 bytes and the
// milliseconds in the next 4.
std::vector<uint8_t> Stamp(int32_t day, int32_t ms) {
  std::vector<uint8_t> bytes = Stored(StoreI32, day, 8);
  StoreI32(bytes.data() + 4, ms);
  return bytes;
}

TEST(ValueCompare, FixedSizeTypesOrderInlineAsInTheGeneralPath) {
  const struct Case {
    TKRVStorageType type;
    std::vector<uint8_t> a, b;
    int expected;
  } cases[] = {
      {stShortInt, {0xFF}, {0x01}, kCompareLess},  // -1 < 1
      {stByte, {0xFF}, {0x01}, kCompareGreater},    // 255 > 1
      {stSmallInt, {0x00, 0x80}, {0xFF, 0x7F}, kCompareLess},
      {stWord, {0x00, 0x80}, {0xFF, 0x7F}, kCompareGreater},
      {stInteger, {0x00, 0x00, 0x00, 0x80}, {0xFF, 0xFF, 0xFF, 0x7F}, kCompareLess},
      {stCardinal, {0x00, 0x00, 0x00, 0x80}, {0xFF, 0xFF, 0xFF, 0x7F}, kCompareGreater},
      {stDate, {0xFE, 0xFF, 0xFF, 0xFF}, {0x02, 0x00, 0x00, 0x00}, kCompareLess},
      {stTime, {0x10, 0x27, 0x00, 0x00}, {0x10, 0x27, 0x00, 0x00}, kCompareEqual},
      {stLargeInt, {0, 0, 0, 0, 0, 0, 0, 0x80}, {1, 0, 0, 0, 0, 0, 0, 0}, kCompareLess},
      {stSingle, Stored(StoreF32, -0.5f, 4), Stored(StoreF32, 0.25f, 4), kCompareLess},
      {stDouble, Stored(StoreF64, 2.5, 8), Stored(StoreF64, -1e300, 8), kCompareGreater},
      {stCurrency, Stored(StoreF64, 10.25, 8), Stored(StoreF64, 10.25, 8), kCompareEqual},
      {stExtended, Stored(StoreExtended, 1.5L, kExtendedSize), Stored(StoreExtended, 1.25L, kExtendedSize),
       kCompareGreater},
      {stDateTime, Stamp(5, 99), Stamp(5, 100), kCompareLess},  // the same day: by milliseconds
      {stDateTime, Stamp(-1, 900), Stamp(0, 0), kCompareLess},  // the day first
      {stBoolean, {0x01, 0x00}, {0xFF, 0xFF}, kCompareEqual},  // every non-zero value is true
      {stBoolean, {0x00, 0x00}, {0x00, 0x01}, kCompareLess},
  };
  for (const Case& c : cases) {
    // Each case must give exactly the type's fixed size in bytes, so the inline comparison never
    // reads past its vectors.
    ASSERT_EQ(static_cast<int32_t>(c.a.size()), FixedStorageTypeSize(c.type)) << StorageTypeName(c.type);
    // For a fixed-size type, the buffer size with a length of 0 is its fixed size.
    EXPECT_EQ(FixedStorageTypeSize(c.type), GetStorageTypeBufferSize(c.type, 0)) << StorageTypeName(c.type);
    const TKRVValueRef a{c.a.data(), static_cast<int32_t>(c.a.size()), c.type, false};
    const TKRVValueRef b{c.b.data(), static_cast<int32_t>(c.b.size()), c.type, false};
    // The same pair swapped must give the opposite code, with equality unchanged.
    const int reversed = c.expected == kCompareLess ? kCompareGreater
                         : c.expected == kCompareGreater ? kCompareLess
                                                         : kCompareEqual;
    EXPECT_EQ(CompareFixedSizeValues(c.a.data(), c.b.data(), c.type), c.expected) << StorageTypeName(c.type);
    EXPECT_EQ(CompareFixedSizeValues(c.b.data(), c.a.data(), c.type), reversed) << StorageTypeName(c.type);
    // The general path must agree with the inline comparison for every case.
    EXPECT_EQ(CompareValues(a, b, false), c.expected) << StorageTypeName(c.type);
  }
}

TEST(ValueCompare, Errors) {
  auto code = [](const TKRVValueRef& a, const TKRVValueRef& b) {
    try {
      CompareValues(a, b, false);
    } catch (const EKRVException& e) {
      return e.NativeError();
    }
    return 0;
  };
  const uint8_t bytes[10] = {1, 2, 3};
  // Two BLOBs share a type, so they reach the same-type comparison, which has no order for BLOB
  // and raises 30047.
  EXPECT_EQ(code({bytes, 10, stBlob, false}, {bytes, 10, stBlob, false}), 30047);
  EXPECT_EQ(code({bytes, 4, stVarBytes, false}, {bytes, 4, stVarBytes, false}), 30047);
  EXPECT_EQ(code({bytes, 10, stBlob, false}, {bytes, 4, stInteger, false}), 30044);
  // Currency and Date have no common comparison type, so the pair raises 30044 even though both
  // are fixed-size.
  EXPECT_EQ(code({bytes, 4, stCurrency, false}, {bytes, 4, stDate, false}), 30044);
  try {
    CompareValues({bytes, 10, stBlob, false}, {bytes, 4, stInteger, false}, false);
    ADD_FAILURE() << "a BLOB compared with an integer";
  } catch (const EKRVException& e) {
    EXPECT_EQ(e.Message(), "Cannot compare Incompatible DataTypes: 'BLOB' and 'INTEGER' - Native error: 30044");
  }
  // Memos are compared as text even when both sides are memos.
  EXPECT_EQ(CompareValues({"abc", 3, stMemo, false}, {"abd", 3, stMemo, false}, false), kCompareLess);
  // A value shorter than its type reads as zero-padded instead of overreading.
  const uint8_t one[1] = {7};
  EXPECT_EQ(CompareValues({one, 1, stInteger, false}, {one, 1, stInteger, false}, false), kCompareEqual);
}

}  // namespace
}  // namespace korvel
