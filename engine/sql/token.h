// The tokens of an SQL request and the statements they form.
//
// A token records its kind, its reserved-word code, its text and where it starts (line and
// column, both from 1). Quoted, bracketed and back-quoted tokens hold their content without
// the quotes, a doubled closing character reduced to one; a parameter holds its name
// without the colon and a private copy of its value; every other token its characters as
// written (reserved words keep the user's letter case). A token is a value: copies share the
// parameter value, which nothing changes after the token is made.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/variant.h"
#include "engine/sql/reserved_words.h"

namespace korvel {

enum TTokenType : uint8_t {
  tktNone = 0,              // no token: a read past the end of a statement
  tktString = 1,            // a name or an operator, or a back-quoted name
  tktQuotedString = 2,      // text in single or double quotes
  tktBracketedString = 3,   // text in square brackets
  tktInt = 4,               // a number without decimal point or exponent
  tktFloat = 5,             // a number with a decimal point or an exponent letter
  tktReservedWord = 6,      // an unquoted word of the reserved-word table
  tktParameter = 7,         // ":name" or "?"
  tktLeftParenthesis = 8,
  tktRightParenthesis = 9,
  tktComma = 10,
  tktDot = 11,
};

struct TToken {
  TTokenType TokenType = tktNone;
  // The word's code for tktReservedWord (rwNone for a back-quoted word); rwNone otherwise.
  uint16_t ReservedWord = rwNone;
  std::string Text;
  // tktParameter only: the parameter's value as it was when the token was made.
  std::shared_ptr<const TKRVVariant> ParamValue;
  // tktParameter only: a "?" (its text is "Param" and its number), not a named parameter.
  bool Positional = false;
  int32_t LineNum = 0;
  int32_t ColumnNum = 0;
  // Where the token's last character ends (the column after it); errors that find the end
  // of a statement report this place of its last token.
  int32_t EndLineNum = 0;
  int32_t EndColumnNum = 0;
};

// One statement of a request.
struct TSQLCommand {
  std::vector<TToken> Tokens;
  int TokenCount() const noexcept { return static_cast<int>(Tokens.size()); }
  // The token the parser is at, from 0.
  int CurrentToken = 0;
};

// Whether a tktString's text is one of the operators the lexer makes ("<>", "<=", ">=", "||",
// and the one-character "=", "<", ">", "+", "-", "*", "/", "|"), not a name.
inline bool IsOperatorText(std::string_view text) noexcept {
  constexpr std::string_view kOperators[] = {"=", "<>", ">", "<", ">=", "<=", "+", "-", "*", "/", "||", "|"};
  for (const auto op : kOperators)
    if (text == op) return true;
  return false;
}

// True when `token` is a reserved word and its code is `code`, or `code` is rwNone (any
// reserved word, a back-quoted one included).
inline bool IsReservedWord(const TToken& token, uint16_t code) noexcept {
  return token.TokenType == tktReservedWord && (code == rwNone || token.ReservedWord == code);
}

}  // namespace korvel
