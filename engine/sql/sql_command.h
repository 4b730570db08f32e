// TKRVSQLCommand: the base of the commands that the statements of a request become. A
// command reads its statement's tokens into its fields (Parse) and runs the statement
// (Execute), counting the rows it affects; a command that produces rows hands out the
// cursor and the table of its result.
//
// Parsing. Parse starts at the lexer's current token, the first token of the statement, and
// leaves the lexer at the first token it did not use. FToken is always a copy of the lexer's
// current token; past the last token it is the end token (tktNone, no text), placed where the
// statement's last token ends. The parsing services below follow that rule.
//
// Errors are EKRVException with the code of the place where the parse failed and the
// offending token's text, line and column. Where a statement ends at a place that needs a
// token, the place's own error is raised with an empty token text at the end of the statement,
// except where the place has a code of its own for the end ("Unexpected end of SQL command
// found at line %d, column %d"). A statement that parses completely and still has tokens
// raises 20260 "End of SQL command expected, but '%s' found at line %d, column %d"; only COMMIT
// accepts any tokens after its word.
//
// In a name position a parameter gives its value as text, so tables and aliases may be
// parameters; a parameter never names a database file (40612 "A parameter cannot name a
// database file: '%s' at line %d, column %d"): file names come from the SQL text only.
//
// Nesting of statements (derived tables, parenthesised query expressions and references,
// sub-selects) counts in the query's ParseNesting together with the nesting of expressions;
// beyond kMaxParseNesting levels 40611 "Statement is nested too deeply (more than %d levels)
// at line %d, column %d" is raised.
//
// Running. Execute, GetResultCursor and GetResultTable are where the statements' execution
// plugs in. Until a command's execution is built, its Execute raises 40610 "Cannot execute %s:
// statement execution is not available" naming the statement, and a command without rows
// answers no result cursor and no result table.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sql/lexer.h"
#include "engine/sql/select_list_item.h"
#include "engine/sql/statement_query.h"

namespace korvel {

class TKRVCursor;
class TKRVTable;

// Which tokens a name position accepts beyond names (tktString that is no operator,
// tktBracketedString, a back-quoted reserved word).
enum TKRVNameTokens : uint8_t {
  ntNames = 0,
  ntQuoted = 1,      // tktQuotedString
  ntParameter = 2,   // tktParameter, whose value is the name
  ntReserved = 4,    // any reserved word, by its text
  ntNumber = 8,      // tktInt, by its text
};

// The error codes of a table name position: [MEMORY] name [. name] [alias] [PASSWORD secret].
struct TKRVTableNameCodes {
  int Name;         // no name where the reference starts
  int AfterMemory;  // no name after MEMORY
  int AfterDot;     // no name after "database."
  int Password;     // PASSWORD not followed by a quoted string or a parameter
  bool Alias;       // an alias may follow the name
};

class TKRVSQLCommand {
 public:
  TKRVSQLCommand(TKRVLexer& lexer, TKRVStatementQuery& query);
  TKRVSQLCommand(const TKRVSQLCommand&) = delete;
  TKRVSQLCommand& operator=(const TKRVSQLCommand&) = delete;
  virtual ~TKRVSQLCommand();

  // Reads the statement from the lexer's current token on into the command's fields.
  virtual void Parse() = 0;
  // Runs the statement for `query`; `requestLive` asks for a result that can be edited, and
  // a query command sets `readOnly` when its result cannot be. Counts RowsAffected.
  virtual void Execute(TKRVStatementQuery& query, bool requestLive, bool& readOnly);
  // The cursor over the result, or nullptr for a statement without rows.
  virtual TKRVCursor* GetResultCursor();
  // The table object that holds the result, or nullptr for a statement without rows.
  virtual TKRVTable* GetResultTable();

  int64_t RowsAffected() const noexcept { return FRowsAffected; }
  // The statement's kind as its errors name it ("SELECT", "CREATE TABLE", ...).
  virtual std::string_view StatementName() const = 0;

 protected:
  // Copies the lexer's current token into FToken; false past the last token.
  bool ReadToken();
  // Moves to the next token and copies it into FToken; false past the last token.
  bool NextToken();
  // NextToken; at the end of the statement 30161 "Unexpected end of SQL command found at line
  // %d, column %d"; a token of another kind than `kinds` raises `code` with its text and place.
  void NextTokenExpect(std::initializer_list<TTokenType> kinds, int code);
  // Whether FToken is the reserved word `code`.
  bool IsWord(uint16_t code) const noexcept;
  bool IsKind(TTokenType kind) const noexcept { return FToken.TokenType == kind; }
  bool AtEnd() const noexcept { return FToken.TokenType == tktNone; }
  // Whether FToken is the one-character operator `text` ("*", "=").
  bool IsOperator(std::string_view text) const noexcept;
  // Whether `token` may stand in a name position that accepts `accepted` (TKRVNameTokens).
  static bool IsNameToken(const TToken& token, unsigned accepted) noexcept;
  // The name a name token gives: its text, or a parameter's value as text.
  std::string NameText(const TToken& token) const;

  // [MEMORY] name [. name] [alias] [PASSWORD secret] at FToken. With two names the first is
  // the database file. Names may be quoted; a parameter gives its value as a table name.
  void ParseTableName(const TKRVTableNameCodes& codes, std::string& database, std::string& table, bool& inMemory,
                      std::string& password, std::string& alias);
  // "name" or "database . name" at FToken (the INTO table; no alias or password).
  void ParseQualifiedName(int nameCode, int afterDotCode, std::string& database, std::string& name);
  // AS name (the name a name, quoted name or parameter: 30177 "Field pseudonym expected, but
  // '%s' found at line %d, column %d" otherwise, 30161 at the end), or a bare name or
  // parameter taken as the alias; false when neither is there.
  bool ParseAlias(std::string& alias);
  // name { , name } ")" at FToken: each a name or quoted name (`nameCode` otherwise); after
  // a name anything but "," or ")" raises `separatorCode`. Leaves FToken after the ")".
  void ParseFieldNameList(std::vector<std::string>& names, int nameCode, int separatorCode);
  // value expressions separated by commas, each a plain column reference (10409 "Field name
  // expected, but expression '%s...' found at line %d, column %d" otherwise).
  void ParseColumnRefList(std::vector<TKRVSelectListItem>& fields);
  // After an item of a parenthesised list: "," moves past it and answers true, ")" moves past
  // it and answers false; anything else raises `separatorCode`.
  bool ListContinues(int separatorCode);
  // 20260 when FToken is not the end of the statement.
  void CheckEndOfStatement() const;

  // "<message with FToken's text>, line, column" of a catalogue code.
  [[noreturn]] void RaiseFound(int code) const;
  // "Token '<expected>' expected, but '<FToken>' found at line %d, column %d".
  [[noreturn]] void RaiseExpected(int code, std::string_view expected) const;
  // "... at line %d, column %d" at FToken (the end-of-statement messages).
  [[noreturn]] void RaiseAt(int code) const;

  // Counts levels of statement nesting in the query's parse depth for its lifetime: `levels`
  // when made, one more for each Deeper (a join or set operation that deepens a left-deep
  // tree).
  class Nesting {
   public:
    explicit Nesting(const TKRVSQLCommand& command, int levels = 1);
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;
    ~Nesting();
    void Deeper();

   private:
    const TKRVSQLCommand& command_;
    int& depth_;
    int levels_ = 0;
  };

  TKRVLexer* FLexer;
  TToken FToken;
  TKRVStatementQuery* FQuery;
  int64_t FRowsAffected = 0;
};

}  // namespace korvel
