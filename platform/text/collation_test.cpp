#include "platform/text/collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/common/error_code_test_support.h"
#include "engine/common/exception.h"
#include "platform/text/code_page_1254.h"
#include "platform/text/unicode_text.h"

namespace platform {
namespace {

// Test texts are written in UTF-8 and compared as the engine holds them, in code page 1254.
std::string Cp(std::string_view utf8) { return Utf8ToCp1254(utf8); }

int Cs(std::string_view a, std::string_view b) { return CollateCp1254(Cp(a), Cp(b), false); }
int Ci(std::string_view a, std::string_view b) { return CollateCp1254(Cp(a), Cp(b), true); }

// Every test starts and ends with the default locale, not fixed.
class Collation : public ::testing::Test {
 protected:
  void SetUp() override { SetCollationLocale("tr_TR"); }
  void TearDown() override {
    UnfixCollationLocaleForTests();
    SetCollationLocale("tr_TR");
  }
};

TEST(CollationDefault, TurkishWhateverTheEnvironmentSays) {
  // A fresh process, so that the collators are created here for the first time.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("LANG", "en_US.UTF-8", 1);
        setenv("LC_ALL", "en_US.UTF-8", 1);
        setenv("LC_COLLATE", "en_US.UTF-8", 1);
        const bool turkish = CollationLocale() == "tr_TR" && Ci("i", "İ") == 0 && Ci("ı", "I") == 0;
        std::exit(turkish ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(Collation, TurkishAlphabet) {
  const std::vector<std::string> alphabet = {"a", "b", "c", "ç", "d", "e", "f", "g", "ğ", "h", "ı", "i", "j", "k",
                                             "l", "m", "n", "o", "ö", "p", "r", "s", "ş", "t", "u", "ü", "v", "y", "z"};
  for (size_t i = 0; i + 1 < alphabet.size(); ++i) {
    SCOPED_TRACE(alphabet[i] + " < " + alphabet[i + 1]);
    EXPECT_EQ(Cs(alphabet[i], alphabet[i + 1]), -1);
    EXPECT_EQ(Cs(alphabet[i + 1], alphabet[i]), 1);
    EXPECT_EQ(Ci(alphabet[i], alphabet[i + 1]), -1);
  }
  // The letters decide before the length: "ça" sorts after "cz".
  EXPECT_EQ(Cs("cz", "ça"), -1);
  EXPECT_EQ(Cs("ığdır", "iğne"), -1);
  EXPECT_EQ(Cs("Şule", "Tuna"), -1);

  std::vector<std::string> words = {"üzüm", "çay", "ıhlamur", "şeker", "ördek", "ğ", "iğne", "uçak", "sabah", "cam", "dere", "oda", "gaz"};
  std::vector<std::string> sorted = {"cam", "çay", "dere", "gaz", "ğ", "ıhlamur", "iğne", "oda", "ördek", "sabah", "şeker", "uçak", "üzüm"};
  for (auto& w : words) w = Cp(w);
  for (auto& w : sorted) w = Cp(w);
  std::sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) { return CollateCp1254(a, b, false) < 0; });
  EXPECT_EQ(words, sorted);
}

TEST_F(Collation, CaseAndAccents) {
  struct Case {
    const char* a;
    const char* b;
    int caseSensitive;
    int caseInsensitive;
  };
  const Case cases[] = {
      {"abc", "ABC", -1, 0},    // lower case first; equal without case
      {"ı", "I", -1, 0},        // I is the capital of ı
      {"i", "İ", -1, 0},        // İ is the capital of i
      {"i", "I", 1, 1},         // different letters: I goes with ı, before i
      {"İstanbul", "ISTANBUL", 1, 1},
      {"istanbul", "İSTANBUL", -1, 0},
      {"ç", "c", 1, 1},         // accents count in both orders
      {"ç", "Ç", -1, 0},
      {"şeker", "ŞEKER", -1, 0},
      {"ğ", "g", 1, 1},
      {"Ö", "o", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(Cs(c.a, c.b), c.caseSensitive);
    EXPECT_EQ(Cs(c.b, c.a), -c.caseSensitive);
    EXPECT_EQ(Ci(c.a, c.b), c.caseInsensitive);
    EXPECT_EQ(Ci(c.b, c.a), -c.caseInsensitive);
    // The same texts in UTF-16 answer alike.
    EXPECT_EQ(CollateUtf16(Utf8ToUtf16(c.a), Utf8ToUtf16(c.b), false), c.caseSensitive);
    EXPECT_EQ(CollateUtf16(Utf8ToUtf16(c.a), Utf8ToUtf16(c.b), true), c.caseInsensitive);
  }
}

TEST_F(Collation, BlanksAndPunctuationCount) {
  // Trailing blanks are significant in both orders.
  EXPECT_EQ(Cs("abc", "abc "), -1);
  EXPECT_EQ(Ci("abc", "ABC "), -1);
  EXPECT_EQ(Cs("abc ", "abc  "), -1);
  EXPECT_EQ(Cs("abc ", "abcd"), -1);  // a blank sorts before every letter
  // Punctuation is not ignored: it sorts before digits, digits before letters.
  EXPECT_NE(Cs("a-b", "ab"), 0);
  EXPECT_NE(Ci("a.b", "ab"), 0);
  EXPECT_EQ(Cs("-", "1"), -1);
  EXPECT_EQ(Cs("1", "a"), -1);
  EXPECT_EQ(Cs("9", "A"), -1);
  EXPECT_EQ(Cs("a b", "ab"), -1);
  EXPECT_EQ(Cs("", "a"), -1);
  EXPECT_EQ(Cs("", " "), -1);
  EXPECT_EQ(Cs("", ""), 0);
}

TEST_F(Collation, EqualCollatingTextsAreOrderedByCodeUnits) {
  // The undefined byte 0x81 and the control character 0x01 are ignored by the collation;
  // only the tie-break tells the texts apart, and only in the case-sensitive order.
  const std::string plain = "ab";
  const std::string withUndefined = "a\x81" "b";
  const std::string withControl = "a\x01" "b";
  EXPECT_EQ(CollateCp1254(plain, withUndefined, false), -1);  // 'b' < U+0081
  EXPECT_EQ(CollateCp1254(withUndefined, plain, false), 1);
  EXPECT_EQ(CollateCp1254(withControl, plain, false), -1);    // U+0001 < 'b'
  EXPECT_EQ(CollateCp1254(plain, withUndefined, true), 0);
  EXPECT_EQ(CollateCp1254(withControl, plain, true), 0);
  EXPECT_EQ(CollateCp1254("a\xAD" "b", plain, true), 0);  // soft hyphen
  EXPECT_NE(CollateCp1254("a\tb", plain, true), 0);        // a tab sorts as a blank
  // Composed and decomposed é: equal letters, different code units.
  const std::u16string composed = u"caf\u00E9";
  const std::u16string decomposed = u"cafe\u0301";
  EXPECT_EQ(CollateUtf16(composed, decomposed, false), 1);  // U+00E9 > 'e'
  EXPECT_EQ(CollateUtf16(decomposed, composed, false), -1);
  EXPECT_EQ(CollateUtf16(composed, decomposed, true), 0);
  // The tie-break does not override a real difference: "ab\x81" is still below "ac".
  EXPECT_EQ(CollateCp1254("ab\x81", "ac", false), -1);
}

// Sort keys order every pair of texts as the case-sensitive comparison does: letters of
// the Turkish alphabet, case, blanks, punctuation, ignorable bytes and their tie-break,
// prefixes, the empty text and a text longer than the first key buffer.
TEST_F(Collation, SortKeysOrderAsTheComparison) {
  std::vector<std::string> texts = {"", "a", "A", "ab", "ab ", "a b", "a-b", "ac", "c", "ç", "Ç", "d", "ı", "I",
                                    "i", "İ", "ş", "Ş", "s", "t", "ğ", "ö", "ü", "Ü", "z", "1", "10", "9", "a\tb"};
  for (std::string& t : texts) t = Cp(t);
  // Bytes of code page 1254 that the collation ignores.
  for (const char* raw : {"ab\x81", "a\x81" "b", "a\x01" "b", "a\xAD" "b"}) texts.push_back(raw);
  texts.push_back(std::string(600, 'k') + Cp("ç"));
  texts.push_back(std::string(600, 'k') + "d");
  for (const std::string& a : texts) {
    for (const std::string& b : texts) {
      const int keys = SortKeyCp1254(a).compare(SortKeyCp1254(b));
      EXPECT_EQ((keys > 0) - (keys < 0), CollateCp1254(a, b, false)) << a << " / " << b;
    }
  }
}

TEST_F(Collation, LongTextsLeaveTheStackBuffer) {
  const std::string base(1000, 'k');
  EXPECT_EQ(CollateCp1254(base + Cp("ç"), base + "d", false), -1);
  EXPECT_EQ(CollateCp1254(base + "c", base + Cp("ç"), false), -1);
  EXPECT_EQ(CollateCp1254(base + Cp("ı"), base + "I", true), 0);
  EXPECT_EQ(CollateCp1254(base, base + " ", false), -1);
  EXPECT_EQ(CollateCp1254(std::string(300, 'a'), std::string(10, 'b'), false), -1);  // one long, one short
}

TEST_F(Collation, LocaleSetting) {
  EXPECT_EQ(CollationLocale(), "tr_TR");
  for (const char* bad : {"xx_YY", "", "tr_XX", "qq", "root"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(korvel::testing::ErrorCode([&] { SetCollationLocale(bad); }), 40020);
  }
  EXPECT_EQ(CollationLocale(), "tr_TR");  // a refused locale changes nothing

  // English has no Turkish i: İ is an I with a dot accent, so it is not i without case.
  SetCollationLocale("en_US");
  EXPECT_EQ(CollationLocale(), "en_US");
  EXPECT_NE(Ci("i", "İ"), 0);
  EXPECT_EQ(Ci("abc", "ABC"), 0);
  SetCollationLocale("tr_TR");
  EXPECT_EQ(Ci("i", "İ"), 0);
}

// Index order is stored, so once a database is open the order never changes under it.
TEST_F(Collation, TheLocaleIsFixedOnceTheFirstDatabaseOpens) {
  SetCollationLocale("en_US");
  EXPECT_FALSE(CollationLocaleFixed());
  FixCollationLocale();
  EXPECT_TRUE(CollationLocaleFixed());
  try {
    SetCollationLocale("tr_TR");
    ADD_FAILURE() << "a change of a fixed locale was applied";
  } catch (const korvel::EKRVException& e) {
    EXPECT_EQ(e.NativeError(), 40019);
    EXPECT_EQ(e.Message(), "The collation 'en_US' is in use by open databases and cannot change to 'tr_TR' - Native error: 40019");
  }
  EXPECT_EQ(CollationLocale(), "en_US");
  EXPECT_NE(Ci("i", "İ"), 0);  // still the English order
  SetCollationLocale("en_US");  // the locale in use: nothing changes
  FixCollationLocale();
  EXPECT_EQ(CollationLocale(), "en_US");
}

}  // namespace
}  // namespace platform
