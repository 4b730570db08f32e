/*
 * Tests the arithmetic of TKRVVariant values: Add, Subtract, Multiply, Divide and Negate each
 * change the left operand in place, with the right one as the argument. Table cases and a sweep
 * over the seven integer kinds check that an integer result takes the common storage type of the
 * operands and is either exact or raises an error: the overflow code, or the division code for
 * division. Further tests cover doubles, dates, timestamps, booleans, text, NULL operands, the
 * exact error messages, and a value over borrowed bytes leaving those bytes untouched. Make builds
 * each operand from a setter lambda, and ErrorOf or ErrorCode catch whatever an operation raises.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/common/error_code_test_support.h"
#include "engine/common/exception.h"
#include "engine/core/common_type.h"
#include "engine/core/native_value.h"
#include "engine/core/variant.h"

namespace korvel {
namespace {

using testing::ErrorCode;
using Setter = std::function<void(TKRVVariant&)>;

// Builds a value by running a setter on a default variant, so case tables can hold operands as
// lambdas rather than as finished variants.
TKRVVariant Make(const Setter& set) {
  TKRVVariant v;
  set(v);
  return v;
}

// Runs f and answers the message of the EKRVException it raises, or an empty string when it raises
// nothing; other exception types are not caught.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EKRVException& e) {
    return e.Message();
  }
  return "";
}

// Applies one of the four operators of the value arithmetic.
void Apply(TKRVVariant& a, char op, const TKRVVariant& b) {
  switch (op) {
    case '+': a.Add(b); break;
    case '-': a.Subtract(b); break;
    case '*': a.Multiply(b); break;
    // '/' and any other character fall through to Divide.
    default: a.Divide(b); break;
  }
}

// The result keeps the common type of the operands, and is the true result or an error:
// never a number wrapped into that type.
TEST(ValueArithmetic, IntegersAreExactOrOverflow) {
  constexpr int kOverflow = 40017;       // "Integer overflow"
  constexpr int kDivisionError = 30128;  // "Division error: ..."
  struct Case {
    const char* name;
    Setter a, b;
    char op;
    TKRVStorageType type;
    int64_t expected;
    int error;
  } cases[] = {
      {"SmallInt -4 / Word 2 is -2, which a Word cannot hold", [](auto& v) { v.SetAsSmallInt(-4); },
       [](auto& v) { v.SetAsWord(2); }, '/', stWord, 0, kDivisionError},
      {"SmallInt -4 * Word 2 is -8", [](auto& v) { v.SetAsSmallInt(-4); }, [](auto& v) { v.SetAsWord(2); }, '*',
       stWord, 0, kOverflow},
      {"SmallInt 4 * Word 2", [](auto& v) { v.SetAsSmallInt(4); }, [](auto& v) { v.SetAsWord(2); }, '*', stWord, 8, 0},
      {"ShortInt -1 + Word 1", [](auto& v) { v.SetAsShortInt(-1); }, [](auto& v) { v.SetAsWord(1); }, '+', stWord, 0, 0},
      {"ShortInt 100 + Word 100", [](auto& v) { v.SetAsShortInt(100); }, [](auto& v) { v.SetAsWord(100); }, '+',
       stWord, 200, 0},
      {"ShortInt 100 + ShortInt 100", [](auto& v) { v.SetAsShortInt(100); }, [](auto& v) { v.SetAsShortInt(100); },
       '+', stShortInt, 0, kOverflow},
      {"Integer max + 1", [](auto& v) { v.SetAsInteger(INT32_MAX); }, [](auto& v) { v.SetAsInteger(1); }, '+',
       stInteger, 0, kOverflow},
      {"LargeInt max * 2", [](auto& v) { v.SetAsLargeInt(INT64_MAX); }, [](auto& v) { v.SetAsLargeInt(2); }, '*',
       stLargeInt, 0, kOverflow},
      {"Byte 15 * Byte 17", [](auto& v) { v.SetAsByte(15); }, [](auto& v) { v.SetAsByte(17); }, '*', stByte, 255, 0},
      {"Byte 16 * Byte 16", [](auto& v) { v.SetAsByte(16); }, [](auto& v) { v.SetAsByte(16); }, '*', stByte, 0,
       kOverflow},
      {"Cardinal 7 / 2 truncates", [](auto& v) { v.SetAsCardinal(7); }, [](auto& v) { v.SetAsCardinal(2); }, '/',
       stCardinal, 3, 0},
      {"Integer -7 / 2 truncates toward zero", [](auto& v) { v.SetAsInteger(-7); }, [](auto& v) { v.SetAsInteger(2); },
       '/', stInteger, -3, 0},
      {"ShortInt -128 / -1", [](auto& v) { v.SetAsShortInt(-128); }, [](auto& v) { v.SetAsShortInt(-1); }, '/',
       stShortInt, 0, kDivisionError},
      {"Integer -5 + Cardinal 4000000000", [](auto& v) { v.SetAsInteger(-5); },
       [](auto& v) { v.SetAsCardinal(4000000000u); }, '+', stLargeInt, 3999999995, 0},
      {"Word 5 - Word 2", [](auto& v) { v.SetAsWord(5); }, [](auto& v) { v.SetAsWord(2); }, '-', stWord, 3, 0},
      {"Word 2 - Word 5", [](auto& v) { v.SetAsWord(2); }, [](auto& v) { v.SetAsWord(5); }, '-', stWord, 0, kOverflow},
      {"Cardinal 4000000000 - Cardinal 1", [](auto& v) { v.SetAsCardinal(4000000000u); },
       [](auto& v) { v.SetAsCardinal(1); }, '-', stCardinal, 3999999999, 0},
      {"Integer min - Byte 1", [](auto& v) { v.SetAsInteger(INT32_MIN); }, [](auto& v) { v.SetAsByte(1); }, '-',
       stInteger, 0, kOverflow},
      {"LargeInt min - LargeInt -1", [](auto& v) { v.SetAsLargeInt(INT64_MIN); }, [](auto& v) { v.SetAsLargeInt(-1); },
       '-', stLargeInt, INT64_MIN + 1, 0},
  };
  for (const Case& c : cases) {
    TKRVVariant a = Make(c.a);
    const TKRVVariant b = Make(c.b);
    // An expected error of 0 means the operation must raise nothing.
    EXPECT_EQ(ErrorCode([&] { Apply(a, c.op, b); }), c.error) << c.name;
    // After a raised error the case states nothing about a, so only successful cases check the
    // type and value.
    if (c.error != 0) continue;
    EXPECT_EQ(a.DataType(), c.type) << c.name;
    // The result is read back widened to 64 bits, so one expected field serves every kind;
    // Cardinal 3999999999 still fits.
    EXPECT_EQ(a.AsLargeInt(), c.expected) << c.name;
  }
}

// Every operator over every pair of integer kinds, with values at the edges of each kind,
// against the exact result: it is the value of the common type when that type can hold
// it, and otherwise the overflow error.
TEST(ValueArithmetic, EveryPairOfIntegerKindsIsExact) {
  struct Kind {
    TKRVStorageType type;
    std::vector<int64_t> values;
  };
  const Kind kinds[] = {
      {stShortInt, {INT8_MIN, -2, -1, 0, 1, 2, INT8_MAX}},
      {stSmallInt, {INT16_MIN, -3, 0, 3, INT16_MAX}},
      {stInteger, {INT32_MIN, -7, 0, 7, INT32_MAX}},
      {stLargeInt, {INT64_MIN, -5, 0, 5, INT64_MAX}},
      {stByte, {0, 1, 2, UINT8_MAX}},
      {stWord, {0, 3, UINT16_MAX}},
      {stCardinal, {0, 7, UINT32_MAX}},
  };
  // Builds an operand of any integer kind from an int64_t, passing its bit pattern to
  // StoreIntegerValue, which answers the size it wrote. That lets one list of values per kind feed
  // every kind.
  auto make = [](TKRVStorageType type, int64_t v) {
    TKRVVariant value;
    uint8_t bytes[8];
    value.SetData(bytes, StoreIntegerValue(bytes, type, static_cast<uint64_t>(v)), type, true);
    return value;
  };
  // Whether an exact result lies in the range of a kind; the default branch covers stCardinal, the
  // only kind left.
  auto fits = [](__int128 r, TKRVStorageType type) {
    switch (type) {
      case stShortInt: return r >= INT8_MIN && r <= INT8_MAX;
      case stSmallInt: return r >= INT16_MIN && r <= INT16_MAX;
      case stInteger: return r >= INT32_MIN && r <= INT32_MAX;
      case stLargeInt: return r >= INT64_MIN && r <= INT64_MAX;
      case stByte: return r >= 0 && r <= UINT8_MAX;
      case stWord: return r >= 0 && r <= UINT16_MAX;
      default: return r >= 0 && r <= UINT32_MAX;
    }
  };
  for (const Kind& left : kinds) {
    for (const Kind& right : kinds) {
      const TKRVStorageType common = GetCommonStorageType(left.type, right.type, false);
      // The table's expectations assume integer arithmetic, so a common type that is not an
      // integer stops this pair at once.
      ASSERT_TRUE(IsIntegerType(common));
      for (const char op : {'+', '-', '*', '/'}) {
        for (const int64_t x : left.values) {
          for (const int64_t y : right.values) {
            const __int128 wx = x, wy = y;
            // The exact result is computed in 128 bits, which hold every sum, difference and
            // product of two 64-bit values, such as INT64_MIN * INT64_MAX. Division truncates
            // toward zero, and a zero divisor yields a placeholder that is never compared.
            const __int128 exact = op == '+' ? wx + wy : op == '-' ? wx - wy : op == '*' ? wx * wy : y == 0 ? 0 : wx / wy;
            // A zero divisor is the division error. A result that fits is success. Otherwise
            // division reports the division error and the other operators report overflow. For
            // example, ShortInt -128 / ShortInt -1 is 128, which does not fit ShortInt, so the
            // code is 30128, while Byte 255 * Byte 255 = 65025 gives 40017.
            const int expectedError = op == '/' && y == 0 ? 30128 : fits(exact, common) ? 0 : op == '/' ? 30128 : 40017;
            TKRVVariant a = make(left.type, x);
            const int error = ErrorCode([&] { Apply(a, op, make(right.type, y)); });
            // Names the operands and operator in any failure, since thousands of combinations
            // share these assertions.
            const std::string where = std::string(StorageTypeName(left.type)) + " " + std::to_string(x) + " " + op +
                                      " " + std::string(StorageTypeName(right.type)) + " " + std::to_string(y);
            ASSERT_EQ(error, expectedError) << where;
            if (error == 0) {
              ASSERT_EQ(a.DataType(), common) << where;
              // Reads the result's bytes as the common type and compares them with the 128-bit
              // exact value.
              ASSERT_EQ(static_cast<__int128>(LoadIntegerValue(a.Data(), common)), exact) << where;
            }
          }
        }
      }
    }
  }
}

TEST(ValueArithmetic, SubtractionOfOtherTypesIsDirect) {
  // A Byte is subtracted as 1, not added as the 255 that negating it gives.
  TKRVVariant d = Make([](auto& v) { v.SetAsDouble(5); });
  // Double 5 - Byte 1 is 4, where 5 plus the negated Byte (255) would give 260.
  d.Subtract(Make([](auto& v) { v.SetAsByte(1); }));
  EXPECT_EQ(d.DataType(), stDouble);
  EXPECT_EQ(d.AsDouble(), 4.0);
  // A Date minus an integer stays a Date, one day earlier.
  TKRVVariant date = Make([](auto& v) { v.SetAsDate(730000); });
  date.Subtract(Make([](auto& v) { v.SetAsByte(1); }));
  EXPECT_EQ(date.DataType(), stDate);
  EXPECT_EQ(date.AsDate(), 729999);
  // Half a day off 1 second past midnight borrows a day.
  TKRVVariant dt = Make([](auto& v) { v.SetAsTimeStamp({730000, 1000}); });
  // 0.5 days is 43,200,000 ms, and 1000 - 43,200,000 is negative, so the day drops to 729999 and
  // the milliseconds become 86,400,000 + 1000 - 43,200,000 = 43,201,000.
  dt.Subtract(Make([](auto& v) { v.SetAsDouble(0.5); }));
  EXPECT_EQ(dt.AsTimeStamp(), (TKRVTimeStamp{729999, 43201000}));
  TKRVVariant b = Make([](auto& v) { v.SetAsBoolean(false); });
  b.Subtract(Make([](auto& v) { v.SetAsBoolean(false); }));
  EXPECT_TRUE(b.AsBoolean());  // false OR NOT false
  // Whatever cannot be negated, or a NULL, goes through the addition of a negated copy.
  TKRVVariant t = Make([](auto& v) { v.SetAsTimeStamp({730000, 1000}); });
  // A timestamp cannot be negated, so subtracting one raises the same 30123 error that Negate
  // raises for DATETIME.
  EXPECT_EQ(ErrorCode([&] { t.Subtract(Make([](auto& v) { v.SetAsTimeStamp({1, 1}); })); }), 30123);
  TKRVVariant i = Make([](auto& v) { v.SetAsInteger(3); });
  // A NULL integer subtrahend turns the result into NULL.
  i.Subtract(TKRVVariant(stInteger));
  EXPECT_TRUE(i.IsNull());
  TKRVVariant s = Make([](auto& v) { v.SetAsString("a"); });
  s.Subtract(Make([](auto& v) { v.SetAsInteger(2); }));
  // Text minus a number appends the negated number as text, so "a" with -2 becomes "a-2".
  EXPECT_EQ(s.AsString(), "a-2");
}

TEST(ValueArithmetic, FloatsDatesBooleansAndText) {
  TKRVVariant d = Make([](auto& v) { v.SetAsDouble(1.5); });
  // A Double times an Integer stays a Double: 1.5 * 3 = 4.5.
  d.Multiply(Make([](auto& v) { v.SetAsInteger(3); }));
  EXPECT_EQ(d.AsDouble(), 4.5);
  TKRVVariant big = Make([](auto& v) { v.SetAsDouble(1e308); });
  big.Multiply(Make([](auto& v) { v.SetAsDouble(10); }));
  EXPECT_TRUE(std::isinf(big.AsDouble()));  // overflow of + and * is silent

  // One second before midnight plus 2000 ms carries into the next day.
  TKRVVariant dt = Make([](auto& v) { v.SetAsTimeStamp({730000, 86399000}); });
  // 86,399,000 + 2000 = 86,401,000 ms reaches a full day of 86,400,000, so the day becomes 730001
  // and 1000 ms remain.
  dt.Add(Make([](auto& v) { v.SetAsTimeStamp({0, 2000}); }));
  EXPECT_EQ(dt.AsTimeStamp(), (TKRVTimeStamp{730001, 1000}));

  TKRVVariant date = Make([](auto& v) { v.SetAsDate(730000); });
  // Adding an Integer to a Date keeps the Date type and counts days: 730000 + 5.
  date.Add(Make([](auto& v) { v.SetAsInteger(5); }));
  EXPECT_EQ(date.DataType(), stDate);
  EXPECT_EQ(date.AsDate(), 730005);

  TKRVVariant b = Make([](auto& v) { v.SetAsBoolean(true); });
  b.Multiply(Make([](auto& v) { v.SetAsBoolean(false); }));
  EXPECT_TRUE(b.AsBoolean());  // logical OR for every operation

  TKRVVariant s = Make([](auto& v) { v.SetAsString("SINIF "); });
  s.Add(Make([](auto& v) { v.SetAsInteger(9); }));
  // Adding a number to text appends the number's text.
  EXPECT_EQ(s.AsString(), "SINIF 9");
  TKRVVariant n = Make([](auto& v) { v.SetAsInteger(1); });
  n.Add(Make([](auto& v) { v.SetAsString("a"); }));
  // When the right side is text, the left number takes the text type and the two are concatenated.
  EXPECT_EQ(n.DataType(), stString);
  EXPECT_EQ(n.AsString(), "1a");
}

TEST(ValueArithmetic, NullOperands) {
  const TKRVVariant nullInt(stInteger);
  TKRVVariant s = Make([](auto& v) { v.SetAsString("x"); });
  s.Add(nullInt);
  EXPECT_EQ(s.AsString(), "x");  // text ignores a NULL addend
  TKRVVariant i = Make([](auto& v) { v.SetAsInteger(1); });
  // A number plus a NULL becomes NULL but keeps its own type.
  i.Add(nullInt);
  EXPECT_TRUE(i.IsNull());
  EXPECT_EQ(i.DataType(), stInteger);
  TKRVVariant nullText(stString);
  nullText.Add(Make([](auto& v) { v.SetAsInteger(4); }));
  EXPECT_EQ(nullText.DataType(), stInteger);  // a NULL text becomes a copy of the other value
  EXPECT_EQ(nullText.AsInteger(), 4);
  TKRVVariant nullNumber(stInteger);
  // A NULL number stays NULL whatever is added, unlike a NULL text.
  nullNumber.Add(Make([](auto& v) { v.SetAsInteger(4); }));
  EXPECT_TRUE(nullNumber.IsNull());
  TKRVVariant m = Make([](auto& v) { v.SetAsDouble(2); });
  m.Divide(nullInt);
  // Dividing by NULL gives NULL rather than a division error, and the Double type is kept.
  EXPECT_TRUE(m.IsNull());
  EXPECT_EQ(m.DataType(), stDouble);
}

TEST(ValueArithmetic, Errors) {
  // Divides a value built by one setter by a value built by another and answers the raised
  // message, or an empty string.
  auto divide = [](const Setter& a, const Setter& b) {
    return ErrorOf([&] {
      TKRVVariant x = Make(a);
      x.Divide(Make(b));
    });
  };
  EXPECT_EQ(divide([](auto& v) { v.SetAsInteger(1); }, [](auto& v) { v.SetAsInteger(0); }),
            "Division error: Division by zero - Native error: 30128");
  // INT32_MIN / -1 = 2^31 does not fit an Integer; it is reported as a division error whose text
  // names the overflow.
  EXPECT_EQ(divide([](auto& v) { v.SetAsInteger(INT32_MIN); }, [](auto& v) { v.SetAsInteger(-1); }),
            "Division error: Integer overflow - Native error: 30128");
  EXPECT_EQ(divide([](auto& v) { v.SetAsLargeInt(INT64_MIN); }, [](auto& v) { v.SetAsLargeInt(-1); }),
            "Division error: Integer overflow - Native error: 30128");
  // Unlike + and *, whose floating overflow is silent, floating division reports a zero divisor.
  EXPECT_EQ(divide([](auto& v) { v.SetAsDouble(1); }, [](auto& v) { v.SetAsDouble(0); }),
            "Division error: Floating point division by zero - Native error: 30128");
  EXPECT_EQ(divide([](auto& v) { v.SetAsDouble(0); }, [](auto& v) { v.SetAsDouble(0); }),
            "Division error: Invalid floating point operation - Native error: 30128");
  // 1e30 / 1e-30 = 1e60 exceeds the Single range, and division reports it.
  EXPECT_EQ(divide([](auto& v) { v.SetAsSingle(1e30f); }, [](auto& v) { v.SetAsSingle(1e-30f); }),
            "Division error: Floating point overflow - Native error: 30128");
  // Each operator has its own code for a non-numeric operand: '/' gives 30127 here, '*' gives
  // 30126 below.
  EXPECT_EQ(divide([](auto& v) { v.SetAsString("a"); }, [](auto& v) { v.SetAsString("b"); }),
            "Not numeric argument in numeric operator '/' - Native error: 30127");
  EXPECT_EQ(ErrorOf([] {
              TKRVVariant x = Make([](auto& v) { v.SetAsString("a"); });
              x.Multiply(Make([](auto& v) { v.SetAsInteger(2); }));
            }),
            "Not numeric argument in numeric operator '*' - Native error: 30126");
  // No common type: a text and a BLOB.
  EXPECT_EQ(ErrorOf([] {
              TKRVVariant x = Make([](auto& v) { v.SetAsString("a"); });
              TKRVVariant blob;
              blob.SetData("zz", 2, stBlob, true);
              x.Add(blob);
            }),
            "Not numeric argument in numeric operator '+' - Native error: 30124");
  EXPECT_EQ(ErrorOf([] {
              TKRVVariant x = Make([](auto& v) { v.SetAsTimeStamp({1, 1}); });
              x.Negate();
            }),
            "Cannot invert value with not numeric type 'DATETIME' - Native error: 30123");
}

TEST(ValueArithmetic, Negate) {
  TKRVVariant b = Make([](auto& v) { v.SetAsByte(1); });
  b.Negate();
  // Negating an unsigned Byte wraps modulo 256: -1 becomes 255.
  EXPECT_EQ(b.AsByte(), 255);
  TKRVVariant w = Make([](auto& v) { v.SetAsWord(1); });
  w.Negate();
  EXPECT_EQ(w.AsWord(), 65535);
  TKRVVariant s = Make([](auto& v) { v.SetAsShortInt(-128); });
  s.Negate();
  // -128 has no positive ShortInt counterpart, so its negation wraps back to -128.
  EXPECT_EQ(s.AsShortInt(), -128);
  TKRVVariant c = Make([](auto& v) { v.SetAsCardinal(0); });
  c.Negate();
  // Negating Cardinal 0 succeeds with 0, but any non-zero Cardinal raises overflow instead of
  // wrapping as Byte and Word do.
  EXPECT_EQ(c.AsCardinal(), 0u);
  c.SetAsCardinal(1);
  EXPECT_EQ(ErrorOf([&] { c.Negate(); }), "Integer overflow - Native error: 40017");
  TKRVVariant d = Make([](auto& v) { v.SetAsDate(5); });
  d.Negate();
  EXPECT_EQ(d.AsDate(), -5);
  TKRVVariant f = Make([](auto& v) { v.SetAsCurrency(2.5); });
  f.Negate();
  EXPECT_EQ(f.AsCurrency(), -2.5);
  TKRVVariant t = Make([](auto& v) { v.SetAsBoolean(true); });
  t.Negate();
  EXPECT_FALSE(t.AsBoolean());
  TKRVVariant n(stInteger);
  n.Negate();
  // Negating a NULL leaves it NULL.
  EXPECT_TRUE(n.IsNull());
}

TEST(ValueArithmetic, NeverWritesIntoBorrowedBytes) {
  uint8_t record[4] = {5, 0, 0, 0};
  TKRVVariant v;
  // The last argument false makes v use record's bytes instead of bytes of its own.
  v.SetData(record, 4, stInteger, false);
  v.Add(Make([](auto& x) { x.SetAsInteger(1); }));
  EXPECT_EQ(v.AsInteger(), 6);
  // The sum 6 is held by v while record still starts with 5.
  EXPECT_EQ(record[0], 5);
  // Points v at record again, so that Negate also starts from borrowed bytes.
  v.SetData(record, 4, stInteger, false);
  v.Negate();
  EXPECT_EQ(record[0], 5);
}

}  // namespace
}  // namespace korvel
