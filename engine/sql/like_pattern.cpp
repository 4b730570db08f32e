/*
 * Matches LIKE patterns over code page 1254 bytes and over UTF-16 code units with one template
 * matcher, Match, whose character equality is passed in. Case-sensitive matching compares
 * characters as they are. Case-insensitive 1254 matching looks both bytes up in a per-locale table
 * of byte classes, built once under a mutex, so no collation call is made while matching.
 * Case-insensitive UTF-16 matching instead calls the collation for each pair of unequal code
 * units.
 */
#include "engine/sql/like_pattern.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/text/collation.h"

namespace korvel {

namespace {

// For each 1254 byte, the smallest byte that collates equal to it without regard to case.
using ByteClasses = std::array<uint8_t, 256>;

// Each byte maps to the smallest byte it collates equal to, ignoring case; if 97 collates equal to
// 65, entry 97 holds 65, so two bytes match when their entries are the same.
const ByteClasses& CaseInsensitiveClasses() {
  static std::mutex mutex;
  // One table per collation locale; tables stay for the process's life (the locale is an
  // engine setting chosen at start, so there are very few).
  static std::map<std::string, std::unique_ptr<ByteClasses>>* tables = new std::map<std::string, std::unique_ptr<ByteClasses>>();
  const std::string locale = platform::CollationLocale();
  std::lock_guard lock(mutex);
  // operator[] adds an empty slot the first time a locale is seen; it is filled while the lock is
  // still held, so a table is never built twice.
  auto& slot = (*tables)[locale];
  if (!slot) {
    auto classes = std::make_unique<ByteClasses>();
    for (int b = 0; b < 256; ++b) {
      (*classes)[static_cast<size_t>(b)] = static_cast<uint8_t>(b);
      const char own = static_cast<char>(b);
      for (int c = 0; c < b; ++c) {
        // Only bytes that still map to themselves start a class; the first match wins, so a byte
        // joins the lowest class it collates equal to.
        if ((*classes)[static_cast<size_t>(c)] != c) continue;  // compare with each class's first member
        const char other = static_cast<char>(c);
        if (platform::CollateCp1254(std::string_view(&own, 1), std::string_view(&other, 1), true) == 0) {
          (*classes)[static_cast<size_t>(b)] = static_cast<uint8_t>(c);
          break;
        }
      }
    }
    slot = std::move(classes);
  }
  return *slot;
}

// On a mismatch, the matcher returns to the pattern place after the last "%" and lets that "%"
// take one more value character. Traced with value "abcbd" and pattern "a%bd": "%" is met at v=1;
// "b" matches, "d" fails on "c", so p=2 and v=2; "b" fails on "c", so v=3; then "b" and "d" match
// and both texts end.
template <class Char, class Equal>
bool Match(std::basic_string_view<Char> value, std::basic_string_view<Char> pattern, int escape, Equal equal) {
  const size_t npos = std::basic_string_view<Char>::npos;
  size_t v = 0, p = 0;
  size_t starP = npos, starV = 0;  // the pattern place after the last "%" and where it began matching
  // An escape character as the last pattern character escapes nothing and is compared as an
  // ordinary character.
  auto isEscape = [&](size_t at) { return escape >= 0 && static_cast<int>(pattern[at]) == escape && at + 1 < pattern.size(); };
  while (v < value.size()) {
    if (p < pattern.size()) {
      const Char c = pattern[p];
      if (isEscape(p)) {
        // An escaped character goes through `equal` too, so in case-insensitive matching escaped
        // letters fold like any other.
        if (equal(pattern[p + 1], value[v])) {
          p += 2;
          ++v;
          continue;
        }
      } else if (c == Char('%')) {
        starP = ++p;
        starV = v;
        continue;
      } else if (c == Char('_') || equal(c, value[v])) {
        ++p;
        ++v;
        continue;
      }
    }
    // A value character that is left over once the pattern is used up also ends up here, so it
    // fails unless a "%" can take it.
    if (starP == npos) return false;
    p = starP;
    v = ++starV;
  }
  while (p < pattern.size() && pattern[p] == Char('%') && !isEscape(p)) ++p;
  return p == pattern.size();
}

}  // namespace

bool LikeMatchCp1254(std::string_view value, std::string_view pattern, int escape, bool caseInsensitive) {
  // A code above 255 cannot be a byte, so it is treated as no escape.
  if (escape > 255) escape = -1;
  if (!caseInsensitive) return Match<char>(value, pattern, escape, [](char a, char b) { return a == b; });
  const ByteClasses& classes = CaseInsensitiveClasses();
  return Match<char>(value, pattern, escape, [&classes](char a, char b) {
    // The cast to uint8_t keeps bytes above 127 at table entries 128 to 255.
    return a == b || classes[static_cast<uint8_t>(a)] == classes[static_cast<uint8_t>(b)];
  });
}

bool LikeMatchUtf16(std::u16string_view value, std::u16string_view pattern, int escape, bool caseInsensitive) {
  if (!caseInsensitive) return Match<char16_t>(value, pattern, escape, [](char16_t a, char16_t b) { return a == b; });
  return Match<char16_t>(value, pattern, escape, [](char16_t a, char16_t b) {
    return a == b || platform::CollateUtf16(std::u16string_view(&a, 1), std::u16string_view(&b, 1), true) == 0;
  });
}

}  // namespace korvel
