// TKRVLexer: turns the text of an SQL request into statements of tokens, in one pass with
// one character of look-ahead, before anything is parsed. Parsers then move back and forth
// over the stored tokens by index.
//
// Statements end at semicolons; statements without tokens vanish. "--" comments run to the
// end of the line, "/* */" comments to their end or the end of the text; a comment, like
// white space (blank, tab, CR, LF), ends an open token. Quotes: '...' and "..." are quoted
// strings, [...] a bracketed name, `...` a name in which a backslash takes the next
// character as it is (a back-quote included), :'...', :"..." and :[...] quoted parameter
// names; inside each, the closing character written twice stands for itself.
// Numbers: digits, "." and an exponent with its sign ("1e-5", "1.5E+3", ".5"); "1-2" is three
// tokens. Operators "<>", "<=", ">=" and "||" are single tokens; "<", ">", "=", "+", "-",
// "*", "/" and "|" are one-character tokens; any other character continues the name it
// follows ("!=" is "!" then "="). A name in the reserved-word table becomes a reserved word;
// a back-quoted one is a reserved word with no code (rwNone), usable as a name.
// Parameters: ":name" takes the value of the collection's parameter of that name (any
// case), the n-th "?" of the whole request the n-th parameter (its text "Param"n).
// Positions: lines and columns from 1; every character except CR and LF advances the
// column, LF starts a new line.
//
// Errors (EKRVException), all raised while the request is tokenised:
//   30059 "Missing symbol ')' at line %d, column %d"        more "(" than ")" in a statement (the last "(")
//   30060 "Unexpected symbol ')' found at line %d, column %d" more ")" than "(" (the last ")")
//   30061 "Unterminated string at line %d, column %d"        the text ends inside quotes (the opening one)
//   30062 "Invalid numeric symbol '%s' at line %d, column %d" a character that cannot follow a number
//   30358 "Value for parameter '%s' not found"               a parameter without a value
//   40011 "List index out of bounds (%d)"                    a "?" beyond the collection (0-based index)
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/sql/sql_params.h"
#include "engine/sql/token.h"

namespace korvel {

class TKRVLexer {
 public:
  // Tokenises the whole text. `params` is not owned and may be nullptr; it is read only here.
  TKRVLexer(std::string_view sqlText, const TKRVSQLParams* params);
  TKRVLexer(const TKRVLexer&) = delete;
  TKRVLexer& operator=(const TKRVLexer&) = delete;

  const std::string& SQLText() const noexcept { return FSQLText; }
  int CommandCount() const noexcept { return static_cast<int>(FCommands.size()); }
  const TSQLCommand& Command(int index) const { return FCommands.at(static_cast<size_t>(index)); }
  int CurrentCommand() const noexcept { return FCurrentCommand; }

  // Moves to the next statement; true while there is one.
  bool NextCommand();
  // The current statement's token at CurrentToken. Past the last token: a tktNone token
  // placed where the statement's last token ends, and false.
  bool GetCurrentToken(TToken& token) const;
  // LookAhead, then CurrentToken advances by one whether or not a token was there.
  bool GetNextToken(TToken& token);
  // The token after the current one, without moving; tktNone and false when there is none.
  bool LookAhead(TToken& token) const;
  int GetCurrentTokenNo() const;
  // Moves to token `index` without reading it.
  void SetCurrentTokenIndex(int index);
  // Moves to token `index` and reads it as GetCurrentToken does (parsers back-track this way).
  bool SetCurrentTokenNo(int index, TToken& token);
  // Appends an empty statement and makes it current.
  void AddCommand();
  // Appends a copy of `token` to the current statement.
  void AddToken(const TToken& token);

  // Parsers read tokens in place through these. Token `index` of the current statement, or
  // nullptr outside it.
  const TToken* TokenAt(int index) const noexcept;
  // The tktNone token that stands for the end of the current statement.
  TToken EndToken() const;

 private:
  TSQLCommand& Current();
  const TSQLCommand* CurrentOrNull() const noexcept;

  std::string FSQLText;
  std::vector<TSQLCommand> FCommands;
  int FCurrentCommand = -1;
};

}  // namespace korvel
