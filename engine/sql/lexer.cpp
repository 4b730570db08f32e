/*
 * Splits SQL text into statements of tokens, then serves them one statement and one token at a
 * time. The constructor runs a Scanner over the whole text at once, so errors in quoting,
 * parentheses or numbers throw from construction; each ';' closes a statement and empty statements
 * are dropped. Scanner keeps a single open token (name, number or dot) that grows character by
 * character until a delimiter ends it, while quoted tokens, parentheses and operators are read and
 * finished in one step. The TKRVLexer methods move a current-command index and each command's
 * CurrentToken, returning a position-only end token once the tokens run out.
 */
#include "engine/sql/lexer.h"

#include <string>

#include "engine/common/exception.h"

namespace korvel {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// One-based line and column of the next character to be read.
struct Position {
  int32_t line = 1;
  int32_t column = 1;
};

// One pass over the text: the current place, the open token, the statement being filled.
class Scanner {
 public:
  Scanner(std::string_view text, const TKRVSQLParams* params, std::vector<TSQLCommand>& commands)
      : text_(text), params_(params), commands_(commands) {}

  void Run() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      const char next = pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0';
      if (c == ';') {
        EndStatement();
        Advance();
      } else if (c == '-' && next == '-') {
        EndOpenToken();
        SkipLineComment();
      } else if (c == '/' && next == '*') {
        EndOpenToken();
        SkipBlockComment();
      } else if (IsBlank(c)) {
        EndOpenToken();
        Advance();
      } else if (open_ != Open::None && !EndsOpenToken(c)) {
        ExtendOpenToken(c);
      } else {
        EndOpenToken();
        // The open token, if any, is finished before the new one begins, so "a(" gives a name and
        // then a parenthesis.
        StartToken(c, next);
      }
    }
    EndStatement();
  }

 private:
  enum class Open { None, Name, Number, Dot };

  // A carriage return moves neither line nor column, so CRLF and LF count alike; a line feed
  // starts the next line at column 1.
  void Advance() {
    const char c = text_[pos_++];
    if (c == '\n') {
      ++here_.line;
      here_.column = 1;
    } else if (c != '\r') {
      ++here_.column;
    }
  }

  void SkipLineComment() {
    while (pos_ < text_.size() && text_[pos_] != '\n') Advance();
    if (pos_ < text_.size()) Advance();  // the line feed
  }

  void SkipBlockComment() {
    Advance();
    Advance();
    while (pos_ < text_.size()) {
      if (text_[pos_] == '*' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
        Advance();
        Advance();
        return;
      }
      Advance();
    }
  }

  // Whether `c` ends the open token (and starts a new one).
  bool EndsOpenToken(char c) const {
    switch (c) {
      case '>': case '<': case '=': case '(': case ')': case ',':
      case '/': case '*': case ':': case '?': case '|':
        return true;
      default:
        break;
    }
    if (open_ == Open::Dot) return !IsDigit(c);
    if (c == '.') return open_ != Open::Number;
    if (c == '+' || c == '-') {
      if (open_ == Open::Name) return true;
      const char previous = token_.Text.back();
      return previous != 'E' && previous != 'e';
    }
    return false;
  }

  void ExtendOpenToken(char c) {
    if (open_ == Open::Dot) {  // a dot followed by digits is a number: ".5"
      open_ = Open::Number;
      token_.TokenType = tktInt;
    } else if (open_ == Open::Number && !IsDigit(c) && c != '.' && c != 'E' && c != 'e' && c != '+' && c != '-') {
      throw KRVError(30062, std::string(1, c), here_.line, here_.column);
    }
    token_.Text += c;
    Advance();
  }

  // Resets backQuoted_, so StartToken sets that flag only after this call.
  void BeginToken(TTokenType type) {
    token_ = TToken();
    token_.TokenType = type;
    token_.LineNum = here_.line;
    token_.ColumnNum = here_.column;
    backQuoted_ = false;
  }

  // Picks the token kind from its first character. Quoted, bracketed and back-quoted tokens are
  // read to their closing character here, parentheses, commas and operators finish at once, and a
  // dot, digit or other character opens a token that Run extends. A sign is always its own token,
  // so "-5" reads as "-" then "5".
  void StartToken(char c, char next) {
    switch (c) {
      case '\'':
      case '"':
        BeginToken(tktQuotedString);
        ReadQuoted(c, 1);
        return;
      case '[':
        BeginToken(tktBracketedString);
        ReadQuoted(']', 1);
        return;
      case '`':
        BeginToken(tktString);
        backQuoted_ = true;
        ReadQuoted('`', 1);
        return;
      case '(':
      case ')':
      case ',': {
        BeginToken(c == '(' ? tktLeftParenthesis : c == ')' ? tktRightParenthesis : tktComma);
        if (c == '(') {
          // depth_ counts open parentheses within the statement; the last opening and closing
          // positions go into EndStatement's errors.
          ++depth_;
          lastOpen_ = here_;
        } else if (c == ')') {
          --depth_;
          lastClose_ = here_;
        }
        token_.Text = c;
        Advance();
        FinishToken();
        return;
      }
      case '.':
        BeginToken(tktDot);
        token_.Text = c;
        Advance();
        open_ = Open::Dot;
        return;
      default:
        break;
    }
    // A ':' before a quote or bracket reads a quoted parameter name, kept as ':' plus the name for
    // FinishToken to bind.
    if (c == ':' && (next == '\'' || next == '"' || next == '[')) {
      BeginToken(tktString);
      token_.Text = ":";
      ReadQuoted(next == '[' ? ']' : next, 2);
      return;
    }
    if (IsDigit(c)) {
      BeginToken(tktInt);
      token_.Text = c;
      Advance();
      open_ = Open::Number;
      return;
    }
    // Any other character, ':' and '?' included, opens a name token; ":name" and '?' are then
    // bound as parameters by FinishToken.
    BeginToken(tktString);
    // Operators end at once: the one-character ones, "||", "<=", "<>" and ">=".
    int length = 0;
    switch (c) {
      case '-': case '+': case '*': case '/': case '=':
        length = 1;
        break;
      case '|':
        length = next == '|' ? 2 : 1;
        break;
      case '<':
        length = (next == '=' || next == '>') ? 2 : 1;
        break;
      case '>':
        length = next == '=' ? 2 : 1;
        break;
      default:
        break;
    }
    if (length > 0) {
      token_.Text.assign(text_.substr(pos_, static_cast<size_t>(length)));
      for (int i = 0; i < length; ++i) Advance();
      FinishToken();
      return;
    }
    token_.Text = c;
    Advance();
    open_ = Open::Name;
  }

  // Reads a quoted token from its opening (`skip` characters: the quote, or ":" and the
  // quote) up to and including `close`. A doubled `close` stands for one; in a back-quoted
  // name a backslash takes the next character as it is.
  void ReadQuoted(char close, int skip) {
    const Position opening = here_;
    for (int i = 0; i < skip; ++i) Advance();
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (backQuoted_ && c == '\\' && pos_ + 1 < text_.size()) {
        Advance();
        token_.Text += text_[pos_];
        Advance();
        continue;
      }
      if (c == close) {
        // A doubled closing character stands for one, so 'it''s' reads as it's, and the same holds
        // for "]]" and "``".
        if (pos_ + 1 < text_.size() && text_[pos_ + 1] == close) {
          token_.Text += close;
          Advance();
          Advance();
          continue;
        }
        Advance();
        FinishToken();
        return;
      }
      token_.Text += c;
      Advance();
    }
    // Running out of text leaves the token unfinished and records only where it opened;
    // EndStatement then raises 30061 at that position.
    unterminated_ = true;
    unterminatedAt_ = opening;
  }

  void EndOpenToken() {
    if (open_ == Open::None) return;
    open_ = Open::None;
    // A digit run becomes tktFloat once it holds '.', E or e: ".5" and "1e5" are floats, while
    // "15" stays tktInt.
    if (token_.TokenType == tktInt) {
      for (const char ch : token_.Text)
        if (ch == '.' || ch == 'E' || ch == 'e') token_.TokenType = tktFloat;
    }
    FinishToken();
  }

  // Gives a complete token its kind (parameter, reserved word) and adds it to the statement.
  void FinishToken() {
    // The end position is that of the character after the token's last one.
    token_.EndLineNum = here_.line;
    token_.EndColumnNum = here_.column;
    // Parameters are bound before the reserved-word check, which then sees only tokens still typed
    // tktString; quoted strings and back-quoted names are never bound.
    if (token_.TokenType == tktString && !backQuoted_ && !token_.Text.empty()) {
      if (token_.Text[0] == ':') {
        BindNamedParameter();
      } else if (token_.Text[0] == '?') {
        BindPositionalParameter();
      }
    }
    if (token_.TokenType == tktString) {
      const int code = FindReservedWord(token_.Text);
      if (code > 0) {
        token_.TokenType = tktReservedWord;
        // A back-quoted word that spells a reserved word is still typed tktReservedWord, but with
        // rwNone as its code.
        token_.ReservedWord = static_cast<uint16_t>(backQuoted_ ? int{rwNone} : code);
      }
    }
    statement_.Tokens.push_back(std::move(token_));
    token_ = TToken();
  }

  void BindNamedParameter() {
    token_.TokenType = tktParameter;
    token_.Text.erase(0, 1);
    const TKRVSQLParam* param = params_ ? params_->FindParam(token_.Text) : nullptr;
    if (!param) throw KRVError(30358, token_.Text);
    // The token holds its own copy of the parameter's value, taken at scan time.
    token_.ParamValue = std::make_shared<const TKRVVariant>(static_cast<const TKRVVariant&>(*param));
  }

  void BindPositionalParameter() {
    token_.TokenType = tktParameter;
    token_.Positional = true;
    // Numbering runs over the whole text rather than per statement: the second '?' of the text is
    // Param2 and reads item 1.
    ++positional_;
    token_.Text = "Param" + std::to_string(positional_);
    if (!params_) throw KRVError(30358, token_.Text);
    const TKRVSQLParam& param = params_->Items(positional_ - 1);
    token_.ParamValue = std::make_shared<const TKRVVariant>(static_cast<const TKRVVariant&>(param));
  }

  void EndStatement() {
    EndOpenToken();
    // The parenthesis balance is checked at the statement's end: an unclosed '(' reports the last
    // '(' and a surplus ')' reports the last ')'.
    if (depth_ > 0) throw KRVError(30059, lastOpen_.line, lastOpen_.column);
    if (depth_ < 0) throw KRVError(30060, lastClose_.line, lastClose_.column);
    if (unterminated_) throw KRVError(30061, unterminatedAt_.line, unterminatedAt_.column);
    // Empty statements, such as the one between ";;" or after a trailing ';', are not kept.
    if (!statement_.Tokens.empty()) commands_.push_back(std::move(statement_));
    statement_ = TSQLCommand();
    depth_ = 0;
  }

  std::string_view text_;
  const TKRVSQLParams* params_;
  std::vector<TSQLCommand>& commands_;
  size_t pos_ = 0;
  Position here_;
  Open open_ = Open::None;
  TToken token_;
  bool backQuoted_ = false;
  TSQLCommand statement_;
  int depth_ = 0;
  Position lastOpen_;
  Position lastClose_;
  bool unterminated_ = false;
  Position unterminatedAt_;
  // The number of '?' parameters seen so far in the whole text.
  int positional_ = 0;
};

}  // namespace

// The whole text is scanned here, so every lexing error throws from this constructor.
TKRVLexer::TKRVLexer(std::string_view sqlText, const TKRVSQLParams* params) : FSQLText(sqlText) {
  Scanner(FSQLText, params, FCommands).Run();
}

// Moves at most one step past the last command and reports whether a command is now current.
bool TKRVLexer::NextCommand() {
  if (FCurrentCommand < CommandCount()) ++FCurrentCommand;
  return FCurrentCommand < CommandCount();
}

const TSQLCommand* TKRVLexer::CurrentOrNull() const noexcept {
  if (FCurrentCommand < 0 || FCurrentCommand >= CommandCount()) return nullptr;
  return &FCommands[static_cast<size_t>(FCurrentCommand)];
}

TSQLCommand& TKRVLexer::Current() {
  if (FCurrentCommand < 0 || FCurrentCommand >= CommandCount()) throw KRVError(40011, FCurrentCommand);
  return FCommands[static_cast<size_t>(FCurrentCommand)];
}

const TToken* TKRVLexer::TokenAt(int index) const noexcept {
  const TSQLCommand* command = CurrentOrNull();
  if (!command || index < 0 || index >= command->TokenCount()) return nullptr;
  return &command->Tokens[static_cast<size_t>(index)];
}

// A token with no text that carries only the end position of the current command's last token, or
// default positions when there is none.
TToken TKRVLexer::EndToken() const {
  TToken end;
  const TSQLCommand* command = CurrentOrNull();
  if (command && !command->Tokens.empty()) {
    end.LineNum = end.EndLineNum = command->Tokens.back().EndLineNum;
    end.ColumnNum = end.EndColumnNum = command->Tokens.back().EndColumnNum;
  }
  return end;
}

// Past the last token this yields the end token and false.
bool TKRVLexer::GetCurrentToken(TToken& token) const {
  const TSQLCommand* command = CurrentOrNull();
  if (const TToken* t = command ? TokenAt(command->CurrentToken) : nullptr) {
    token = *t;
    return true;
  }
  token = EndToken();
  return false;
}

bool TKRVLexer::LookAhead(TToken& token) const {
  const TSQLCommand* command = CurrentOrNull();
  if (const TToken* t = command ? TokenAt(command->CurrentToken + 1) : nullptr) {
    token = *t;
    return true;
  }
  token = EndToken();
  return false;
}

// Returns the token after the current one and then makes it current: with CurrentToken 0 it
// returns token 1 and leaves CurrentToken at 1. The index still advances past the end, after which
// GetCurrentToken yields the end token.
bool TKRVLexer::GetNextToken(TToken& token) {
  const bool found = LookAhead(token);
  if (FCurrentCommand >= 0 && FCurrentCommand < CommandCount()) ++Current().CurrentToken;
  return found;
}

int TKRVLexer::GetCurrentTokenNo() const {
  const TSQLCommand* command = CurrentOrNull();
  return command ? command->CurrentToken : 0;
}

// Any index is stored; TokenAt turns an index outside the tokens into the end token when it is
// read.
void TKRVLexer::SetCurrentTokenIndex(int index) { Current().CurrentToken = index; }

bool TKRVLexer::SetCurrentTokenNo(int index, TToken& token) {
  Current().CurrentToken = index;
  return GetCurrentToken(token);
}

// Appends an empty command and makes it current, so AddToken fills it.
void TKRVLexer::AddCommand() {
  FCommands.emplace_back();
  FCurrentCommand = CommandCount() - 1;
}

// Goes through Current, which throws 40011 when no command is selected.
void TKRVLexer::AddToken(const TToken& token) { Current().Tokens.push_back(token); }

}  // namespace korvel
