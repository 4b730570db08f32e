#include "platform/db/variant.h"

#include <gtest/gtest.h>

#include <limits>
#include <variant>

#include "platform/text/number_text.h"

namespace platform {
namespace {

TEST(PlatformVariant, TypeCodesAndPayloads) {
  EXPECT_TRUE(Variant().IsEmpty());
  EXPECT_TRUE(Variant::Null().IsNull());
  EXPECT_EQ(Variant::FromLongWord(4000000000u).VarType(), 19);
  EXPECT_EQ(Variant::FromLongWord(4000000000u).IntegerValue(), 4000000000LL);
  EXPECT_EQ(Variant::FromString("a").VarType(), 0x100);
  EXPECT_EQ(Variant::FromOleStr(u"a").VarType(), 8);
  EXPECT_THROW(Variant::FromInteger(1).FloatValue(), std::bad_variant_access);
  EXPECT_NE(Variant::FromInteger(1), Variant::FromSmallint(1));  // the type code counts
}

TEST(PlatformVariant, CurrencyIsFixedPointAtFourDecimals) {
  EXPECT_EQ(Variant::FromCurrency(1.23456).CurrencyScaled(), 12346);
  EXPECT_EQ(Variant::FromCurrency(0.03125).CurrencyScaled(), 312);  // 312.5: half to even
  EXPECT_EQ(Variant::FromCurrency(0.09375).CurrencyScaled(), 938);  // 937.5
  EXPECT_EQ(Variant::FromCurrency(-2.5).CurrencyValue(), -2.5);
  EXPECT_EQ(Variant::FromCurrency(1e300).CurrencyScaled(), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(Variant::FromCurrency(-1e300).CurrencyScaled(), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(Variant::FromCurrency(std::numeric_limits<double>::quiet_NaN()).CurrencyScaled(), 0);
}

// The value and the currency text round the same exact product: 0.00035 is a little less than
// 3.5 ten-thousandths, so both give 3 (a product rounded in double would be 3.5, hence 4).
TEST(PlatformVariant, CurrencyRoundsLikeCurrencyText) {
  const struct {
    double amount;
    int64_t scaled;
    const char* text;
  } rows[] = {{0.00035, 3, "0.0003"}, {-0.00035, -3, "-0.0003"}, {0.03125, 312, "0.0312"}, {1.23456, 12346, "1.2346"}};
  for (const auto& row : rows) {
    EXPECT_EQ(Variant::FromCurrency(row.amount).CurrencyScaled(), row.scaled) << row.amount;
    EXPECT_EQ(CurrToStr(row.amount, FormatSettings::English()), row.text) << row.amount;
  }
}

}  // namespace
}  // namespace platform
