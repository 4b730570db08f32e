// LIKE matching, character by character: "%" matches any run of characters (also none), "_"
// exactly one, and after the escape character the next pattern character stands for itself;
// every other pattern character must equal the value's character. The value must be used
// up when the pattern is. Matching backtracks only to the last "%", so it takes at most
// value length times pattern length steps.
//
// Equality of two characters follows the engine collation. Case-sensitively two different
// characters never collate equal (equal-collating texts are told apart by their code units),
// so they are compared as they are. Case-insensitively they are equal when the collation's
// case-insensitive order makes them so ("i" and "İ", "ı" and "I" in Turkish); for code page
// 1254 the classes of equal characters are computed once per collation locale.
#pragma once

#include <string_view>

namespace korvel {

// `escape` is the escape character, or -1 for none.
bool LikeMatchCp1254(std::string_view value, std::string_view pattern, int escape, bool caseInsensitive);
bool LikeMatchUtf16(std::u16string_view value, std::u16string_view pattern, int escape, bool caseInsensitive);

}  // namespace korvel
