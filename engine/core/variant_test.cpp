/*
 * These tests drive a typed value holder that keeps a storage type apart from its bytes. Setters
 * convert into the type already held, and an empty string or a failed conversion leaves NULL. The
 * value can borrow a caller's buffer or own a copy of it. The tests also check the stream form
 * byte for byte and the mapping to and from the platform Variant. Failures are checked by the
 * native error code that ErrorCode captures from the raised exception.
 */
#include "engine/core/variant.h"

#include <gtest/gtest.h>

#include "engine/core/test_util.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/common/exception.h"
#include "engine/common/memory_manager.h"
#include "engine/common/memory_stream.h"

namespace korvel {
namespace {

using testing::ErrorCode;

// Saves into a fresh memory stream and copies out everything written, so tests can compare the
// stream form byte for byte.
std::vector<uint8_t> Saved(const TKRVVariant& v) {
  TKRVMemoryStream s;
  v.SaveToStream(s);
  return std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size());
}

TEST(Variant, NewValuesAndEmptyStringsAreNull) {
  TKRVVariant v(stInteger);
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.DataType(), stInteger);
  // A NULL value refuses typed reads with 30016, yet AsString answers an empty string instead of
  // raising.
  EXPECT_EQ(ErrorCode([&] { v.AsInteger(); }), 30016);
  EXPECT_EQ(ErrorCode([&] { v.CheckNotNull(); }), 30016);
  EXPECT_EQ(v.AsString(), "");
  // Even an integer, which could not parse an empty string, takes "" as NULL rather than failing
  // the conversion.
  for (TKRVStorageType t : {stNone, stString, stInteger, stWideString}) {
    TKRVVariant s(t);
    s.SetAsString("");
    EXPECT_TRUE(s.IsNull()) << int(t);
    s.SetAsWideString(u"");
    EXPECT_TRUE(s.IsNull()) << int(t);
  }
}

TEST(Variant, SettersKeepTheTypeAndConvertIntoIt) {
  TKRVVariant v;
  v.SetAsInteger(7);
  EXPECT_EQ(v.DataType(), stInteger);
  // Keeps the data pointer so the next set can be shown to reuse the same bytes.
  const uint8_t* before = v.Data();
  v.SetAsInteger(8);  // same fixed type: overwritten in place
  EXPECT_EQ(v.Data(), before);
  EXPECT_EQ(v.AsInteger(), 8);
  v.SetAsString("12");
  EXPECT_EQ(v.DataType(), stInteger);
  EXPECT_EQ(v.AsInteger(), 12);
  // "abc" cannot become an integer: the setter raises 30051 and the type stays stInteger.
  EXPECT_EQ(ErrorCode([&] { v.SetAsString("abc"); }), 30051);
  EXPECT_TRUE(v.IsNull());  // a failed setter leaves NULL
  EXPECT_EQ(v.DataType(), stInteger);

  TKRVVariant s(stString);
  s.SetAsDouble(2.5);
  // Doubles are written with a comma as the decimal separator; DataSize 4 counts the terminator of
  // "2,5", while StringLength 3 does not.
  EXPECT_EQ(s.AsString(), "2,5");
  EXPECT_EQ(s.DataSize(), 4);
  EXPECT_EQ(s.StringLength(), 3);
}

TEST(Variant, DataTypeChanges) {
  TKRVVariant v;
  v.SetAsString("42");
  v.SetDataType(stInteger);
  EXPECT_EQ(v.AsInteger(), 42);
  TKRVVariant t;
  t.SetAsString("x");
  t.SetDataType(stDouble);  // a failed conversion leaves NULL of the new type, silently
  EXPECT_TRUE(t.IsNull());
  EXPECT_EQ(t.DataType(), stDouble);
  // Unlike SetDataType, ConvertTo reports the same failed conversion as error 30051.
  EXPECT_EQ(ErrorCode([&] {
              TKRVVariant u;
              u.SetAsString("x");
              u.ConvertTo(stDouble);
            }),
            30051);
  // A memo becomes a string by getting its terminator.
  TKRVVariant memo;
  memo.SetData("abc", 3, stMemo, true);
  memo.ConvertTo(stString);
  // The three memo bytes plus the added terminator give 4.
  EXPECT_EQ(memo.DataSize(), 4);
  EXPECT_EQ(memo.AsString(), "abc");
}

TEST(Variant, AssignSetDataAndCopyTo) {
  // Read as an integer the bytes are little-endian, so {1,0,0,0} is 1, and changing record[0] to 2
  // shows through the borrowed value.
  uint8_t record[4] = {1, 0, 0, 0};
  TKRVVariant borrowed;
  borrowed.SetData(record, 4, stInteger, false);
  EXPECT_TRUE(borrowed.IsReference());
  record[0] = 2;
  EXPECT_EQ(borrowed.AsInteger(), 2);
  TKRVVariant copy;
  // Assign with true takes a private copy, so the later change to record[0] does not reach it.
  copy.Assign(borrowed, true);
  EXPECT_FALSE(copy.IsReference());
  record[0] = 3;
  EXPECT_EQ(copy.AsInteger(), 2);
  borrowed.SetAsInteger(9);  // a setter ends the borrowing
  EXPECT_FALSE(borrowed.IsReference());
  // The setter wrote into new bytes of its own, not into the lender, which still holds 3.
  EXPECT_EQ(record[0], 3);

  uint8_t out[8] = {};
  EXPECT_TRUE(copy.CopyTo(out, 4));
  EXPECT_EQ(out[0], 2);
  // A 3-byte target is too small for the 4-byte integer, so CopyTo raises 20056 instead of
  // truncating.
  EXPECT_EQ(ErrorCode([&] { copy.CopyTo(out, 3); }), 20056);
  TKRVVariant nul(stInteger);
  // A NULL value answers false and writes nothing.
  EXPECT_FALSE(nul.CopyTo(out));
  TKRVVariant empty;
  empty.SetData("", 1, stString, true);  // an empty string with its terminator
  EXPECT_FALSE(empty.CopyTo(out));
  empty.SetData("\0\0", 2, stWideString, true);  // an empty wide string: its terminator
  EXPECT_FALSE(empty.CopyTo(out));
  TKRVVariant wide;
  // "a" as a UTF-16 unit followed by a two-byte terminator, 4 bytes in all.
  wide.SetData("a\0\0\0", 4, stWideString, true);
  EXPECT_TRUE(wide.CopyTo(out, 4));
  EXPECT_EQ(out[0], 'a');
}

// A value read again from slots of one type and size keeps its bytes and writes over them;
// a borrowed value or another size or type takes a fresh copy, leaving the lender alone.
TEST(Variant, CopiedDataReusesOwnedBytes) {
  TKRVMemoryManager& memory = TKRVMemoryManager::Instance();
  const char first[6] = "abcd", second[6] = "wxyz";
  TKRVVariant value;
  value.SetCopiedData(first, 6, stString);
  // Counting blocks from the shared memory manager shows whether the next call allocates.
  const int64_t handedOut = memory.BlocksHandedOut();
  value.SetCopiedData(second, 6, stString);
  EXPECT_EQ(memory.BlocksHandedOut(), handedOut);
  EXPECT_EQ(value.AsString(), "wxyz");

  value.SetCopiedData("ab", 3, stString);  // another size
  EXPECT_EQ(value.AsString(), "ab");
  EXPECT_EQ(value.DataSize(), 3);
  value.SetCopiedData("abc", 3, stFixedChar);  // another type
  EXPECT_EQ(value.DataType(), stFixedChar);

  char lender[6] = "lend";
  TKRVVariant borrowed;
  borrowed.SetData(lender, 6, stString, false);
  // The borrowed bytes are left alone, and the value now owns a copy.
  borrowed.SetCopiedData(second, 6, stString);
  EXPECT_STREQ(lender, "lend");
  EXPECT_FALSE(borrowed.IsReference());
  EXPECT_EQ(borrowed.AsString(), "wxyz");

  // A null pointer with size 0 clears the value to NULL.
  borrowed.SetCopiedData(nullptr, 0, stString);
  EXPECT_TRUE(borrowed.IsNull());
}

TEST(Variant, StreamFormByteForByte) {
  // A NULL value is its type byte followed by 255.
  EXPECT_EQ(Saved(TKRVVariant(stInteger)), (std::vector<uint8_t>{7, 255}));
  TKRVVariant i;
  i.SetAsInteger(0x01020304);
  // Type 7, a 0 byte for not NULL, a little-endian 32-bit size of 4, then the value little-endian:
  // 0x01020304 gives 4,3,2,1.
  EXPECT_EQ(Saved(i), (std::vector<uint8_t>{7, 0, 4, 0, 0, 0, 4, 3, 2, 1}));
  TKRVVariant s;
  s.SetAsString("ab");
  // Type 3 with size 3: the two characters and their terminator.
  EXPECT_EQ(Saved(s), (std::vector<uint8_t>{3, 0, 3, 0, 0, 0, 'a', 'b', 0}));

  // Round trips of every kind of value.
  std::vector<TKRVVariant> values(6);
  values[0].SetAsExtended(-1.5L);
  values[1].SetAsWideString(u"\u015Fey");
  values[2].SetAsTimeStamp({730000, 1234});
  values[3].SetAsBoolean(true);
  values[4] = TKRVVariant(stMemo);
  values[5].SetAsCurrency(9.75);
  for (const TKRVVariant& v : values) {
    TKRVMemoryStream stream;
    v.SaveToStream(stream);
    stream.SetPosition(0);
    TKRVVariant back;
    // Starting from a non-NULL integer proves that loading replaces both the type and the NULL
    // state.
    back.SetAsInteger(1);
    back.LoadFromStream(stream);
    EXPECT_EQ(back.DataType(), v.DataType());
    EXPECT_EQ(back.IsNull(), v.IsNull());
    if (!v.IsNull()) {
      EXPECT_EQ(back.Compare(v, true, false, false), kCompareEqual);
    }
  }
}

TEST(Variant, DamagedStreamsRaise) {
  // Writes the bytes, rewinds, then loads; answers the raised code, or 0 when loading succeeds.
  auto load = [](std::vector<uint8_t> bytes) {
    return ErrorCode([&] {
      TKRVMemoryStream stream;
      stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
      stream.SetPosition(0);
      TKRVVariant v;
      v.LoadFromStream(stream);
    });
  };
  EXPECT_EQ(load({7}), 40000);                                 // ends early
  EXPECT_EQ(load({7, 0, 4, 0, 0, 0, 1}), 40010);               // size beyond the stream
  EXPECT_EQ(load({7, 0, 0xFF, 0xFF, 0xFF, 0x7F}), 40010);      // impossible size
  EXPECT_EQ(load({7, 0, 0xFC, 0xFF, 0xFF, 0xFF}), 40010);      // negative size
  EXPECT_EQ(load({7, 0, 2, 0, 0, 0, 1, 2}), 40010);            // too short for an integer
  EXPECT_EQ(load({99, 255}), 40010);                           // no such type
  EXPECT_EQ(load({3, 0, 2, 0, 0, 0, 'a', 'b'}), 0);            // text without terminator is bounded
}

TEST(Variant, PlatformVariant) {
  using platform::Variant;
  TKRVVariant v;
  // A platform currency is stored as stCurrency but read back as a double Variant.
  v.SetAsVariant(Variant::FromCurrency(12.5));
  EXPECT_EQ(v.DataType(), stCurrency);
  EXPECT_EQ(v.AsCurrency(), 12.5);
  EXPECT_EQ(v.AsVariant().VarType(), platform::varDouble);
  // A platform Null clears the value but keeps the type it had.
  v.SetAsVariant(Variant::Null());
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.DataType(), stCurrency);
  EXPECT_EQ(v.AsVariant().VarType(), platform::varNull);

  const std::pair<Variant, TKRVStorageType> kinds[] = {
      {Variant::FromSmallint(-2), stSmallInt}, {Variant::FromInteger(3), stInteger},
      {Variant::FromSingle(1.5f), stSingle},   {Variant::FromDouble(2.5), stDouble},
      {Variant::FromDate(2.5), stDateTime},    {Variant::FromOleStr(u"a"), stWideString},
      {Variant::FromBoolean(true), stBoolean}, {Variant::FromShortInt(-1), stShortInt},
      {Variant::FromByte(200), stByte},        {Variant::FromWord(60000), stWord},
      {Variant::FromLongWord(4000000000u), stCardinal}, {Variant::FromInt64(-5), stLargeInt},
      {Variant::FromString("s"), stString}};
  for (const auto& [platformValue, type] : kinds) {
    TKRVVariant x;
    x.SetAsVariant(platformValue);
    EXPECT_EQ(x.DataType(), type);
    const Variant back = x.AsVariant();
    // A single is handed back as a double; 1.5 is exact in both, so equality holds.
    if (type == stSingle) {
      EXPECT_EQ(back, Variant::FromDouble(1.5));
    } else {
      EXPECT_EQ(back, platformValue) << int(type);
    }
  }
  try {
    // Variant type 10 has no storage type, so the setter raises with native code 30113.
    v.SetAsVariant(Variant::FromError(1));
    FAIL();
  } catch (const EKRVException& e) {
    EXPECT_EQ(e.Message(), "Unsupported Variant Type 10 - Native error: 30113");
  }
  // Only the string types have a text Variant: a BLOB is read through the string getter,
  // which cannot convert it; the memo types and byte arrays have none.
  const std::pair<TKRVStorageType, std::string> unsupported[] = {
      {stMemo, "Unsupported Variant Type MEMO - Native error: 30114"},
      {stWideMemo, "Unsupported Variant Type WIDEMEMO - Native error: 30114"},
      {stBytes, "Unsupported Variant Type BYTES - Native error: 30114"},
      {stVarBytes, "Unsupported Variant Type VARBYTES - Native error: 30114"},
      {stBlob, "Cannot cast from 'BLOB' to 'STRING' - Native error: 30052"},
  };
  for (const auto& [type, message] : unsupported) {
    TKRVVariant value;
    value.SetData("ab", 2, type, true);
    try {
      value.AsVariant();
      ADD_FAILURE() << StorageTypeName(type);
    } catch (const EKRVException& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
}

TEST(Variant, PlatformDateTimes) {
  TKRVVariant v;
  v.SetAsDateTime(2.5);  // 1 January 1900, noon
  // Half a day is 12 × 3,600,000 = 43,200,000 ms, and day 2.0 maps to day number 693596.
  EXPECT_EQ(v.AsTimeStamp(), (TKRVTimeStamp{693596, 43200000}));
  EXPECT_EQ(v.AsDateTime(), 2.5);
  TKRVVariant d;
  d.SetAsDateAsDateTime(2.5);
  EXPECT_EQ(d.DataType(), stDate);
  // A date keeps only the whole day: 2.5 reads back as 2.0.
  EXPECT_EQ(d.AsDateAsDateTime(), 2.0);
  TKRVVariant t;
  t.SetAsTimeAsDateTime(2.25);
  // The quarter day that remains after dropping the 2 days is 6 h, or 21,600,000 ms.
  EXPECT_EQ(t.AsTime(), 21600000);
  EXPECT_EQ(t.AsTimeAsDateTime(), 0.25);
  // NaN is no date: the setter raises 30051 and leaves NULL behind.
  EXPECT_EQ(ErrorCode([&] { v.SetAsDateTime(std::nan("")); }), 30051);
  EXPECT_TRUE(v.IsNull());
}

}  // namespace
}  // namespace korvel
