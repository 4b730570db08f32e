// The engine's string order. Index order is stored in database files, so the collation is
// an engine setting (default "tr_TR") and is never taken from the environment.
//
// Case-sensitive order: tertiary strength, punctuation and blanks non-ignorable (so
// "abc" < "abc "), normalisation on; two texts that collate equal but differ are then
// ordered by their code units, so DISTINCT and unique indexes never merge different values.
// Case-insensitive order: secondary strength (accents still count: "ç" != "c"; in Turkish
// "ı" = "I" and "i" = "İ"), with no tie-break, so "abc" equals "ABC".
// Control characters (except tab, line feed, vertical tab, form feed and carriage return,
// which sort as blanks), the soft hyphen and the bytes that code page 1254 leaves undefined
// (0x81, 0x8D, 0x8E, 0x8F, 0x90, 0x9D, 0x9E, decoded to the controls U+0081 ...) are ignored
// by the collation: they order two texts only through the code-unit tie-break, and not at
// all in the case-insensitive order. Code page 1254 texts are decoded first, so a 1254 text
// and its UTF-16 form order the same way.
//
// All functions answer -1, 0 or +1 and are safe to call from several threads. A failure
// inside the collation library (it can only run out of memory) raises EKRVException 30045.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The collation locale is one setting of the whole process, because the order of stored
// indexes depends on it: it may change only until it is fixed, which the engine does when
// its first database opens (FixCollationLocale). Until it is set the order is "tr_TR".
//
// SetCollationLocale selects a locale. Setting the locale in use again changes nothing;
// after FixCollationLocale any other locale raises 40019, changing nothing. A locale whose
// language the collation library has no data for or whose country does not exist ("xx_YY",
// "tr_XX", "") raises 40020. The collators of the locale replaced are freed, so the locale
// is set at start-up, while no other thread compares texts.
void SetCollationLocale(std::string_view locale);
// Fixes the locale in use; idempotent. From then on texts always compare in that order.
void FixCollationLocale();
bool CollationLocaleFixed();
// For tests that fix the locale: lets it change again.
void UnfixCollationLocaleForTests();
std::string CollationLocale();

int CollateUtf16(std::u16string_view a, std::u16string_view b, bool caseInsensitive);
// Texts in code page 1254.
int CollateCp1254(std::string_view a, std::string_view b, bool caseInsensitive);
// A byte string whose plain byte order (a shorter string before a longer one it begins)
// is the case-sensitive order of code page 1254 texts: comparing the keys of two texts
// answers what CollateCp1254 answers for them. Sorting many texts by keys made once each
// costs one collation pass per text instead of one per comparison.
std::string SortKeyCp1254(std::string_view text);

}  // namespace platform
