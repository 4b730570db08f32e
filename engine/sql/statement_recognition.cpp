/*
 * Chooses the command class for a statement from its first token, or from its second for CREATE,
 * DROP and ALTER, then has that command parse the statement. CreateStatementCommand takes the
 * lexer's current token. A parenthesis goes straight to a union. A reserved word goes through
 * CommandFor, and a nullptr from it becomes error 30153. Parse runs only once the command is
 * chosen, and only a union is then checked for tokens left over.
 */
#include "engine/sql/statement_recognition.h"

#include "engine/common/exception.h"
#include "engine/sql/ddl_alter_table.h"
#include "engine/sql/ddl_create_table.h"
#include "engine/sql/ddl_drop_table.h"
#include "engine/sql/ddl_index.h"
#include "engine/sql/ddl_truncate_table.h"
#include "engine/sql/sql_delete.h"
#include "engine/sql/sql_insert.h"
#include "engine/sql/sql_transaction.h"
#include "engine/sql/sql_union.h"
#include "engine/sql/sql_update.h"

namespace korvel {

namespace {

// Errors that name a token carry its text and position; RaiseEnd carries only the position of the
// end token.
[[noreturn]] void Raise(int code, const TToken& token) {
  throw KRVError(code, token.Text, token.LineNum, token.ColumnNum);
}

[[noreturn]] void RaiseEnd(int code, const TToken& end) { throw KRVError(code, end.LineNum, end.ColumnNum); }

// The command of a statement whose first word is `verb`, or nullptr for a word no statement
// starts with.
std::unique_ptr<TKRVSQLCommand> CommandFor(uint16_t verb, TKRVLexer& lexer, TKRVStatementQuery& query) {
  // This is nullptr when the statement has no second token, and every branch that uses it checks
  // for that first.
  const TToken* second = lexer.TokenAt(lexer.GetCurrentTokenNo() + 1);
  // Answers the reserved word after the verb. The end of the statement raises endCode at the end
  // token, and a token that is not a reserved word raises wrongCode naming it, e.g. "CREATE foo"
  // raises 30147 with 'foo'.
  auto objectWord = [&](int endCode, int wrongCode) -> uint16_t {
    if (!second) RaiseEnd(endCode, lexer.EndToken());
    if (second->TokenType != tktReservedWord) Raise(wrongCode, *second);
    return second->ReservedWord;
  };
  switch (verb) {
    case rwSELECT: return std::make_unique<TKRVSQLUnion>(lexer, query);
    case rwINSERT: return std::make_unique<TKRVSQLInsert>(lexer, query);
    case rwUPDATE: return std::make_unique<TKRVSQLUpdate>(lexer, query);
    case rwDELETE: return std::make_unique<TKRVSQLDelete>(lexer, query);
    case rwTRUNCATE: return std::make_unique<TKRVDDLTruncateTable>(lexer, query);
    case rwSTART: return std::make_unique<TKRVSQLStartTransaction>(lexer, query);
    case rwCOMMIT: return std::make_unique<TKRVSQLCommit>(lexer, query);
    case rwROLLBACK: return std::make_unique<TKRVSQLRollback>(lexer, query);
    case rwRENAME:
      // RENAME only needs some token after it; the rename command reads whether it is TABLE.
      if (!second) RaiseEnd(30353, lexer.EndToken());
      return std::make_unique<TKRVDDLRenameTable>(lexer, query);
    case rwCREATE:
      // CREATE UNIQUE is taken as the start of an index definition, like CREATE INDEX.
      switch (objectWord(30148, 30147)) {
        case rwTABLE: return std::make_unique<TKRVDDLCreateTable>(lexer, query);
        case rwUNIQUE:
        case rwINDEX: return std::make_unique<TKRVDDLCreateIndex>(lexer, query);
        // Raise never returns, so no case falls through into the next verb.
        default: Raise(30147, *second);
      }
    case rwDROP:
      switch (objectWord(30150, 30149)) {
        case rwTABLE: return std::make_unique<TKRVDDLDropTable>(lexer, query);
        case rwINDEX: return std::make_unique<TKRVDDLDropIndex>(lexer, query);
        default: Raise(30149, *second);
      }
    case rwALTER:
      // Only TABLE may follow ALTER; any other reserved word raises the same code as a token that
      // is not a reserved word.
      if (objectWord(30152, 30151) != rwTABLE) Raise(30151, *second);
      return std::make_unique<TKRVDDLAlterTable>(lexer, query);
    // No statement starts with this word, and the caller turns nullptr into 30153 naming the word.
    default: return nullptr;
  }
}

}  // namespace

std::unique_ptr<TKRVSQLCommand> CreateStatementCommand(TKRVLexer& lexer, TKRVStatementQuery& query) {
  TToken first;
  // With no current token at all, the error carries no position.
  if (!lexer.GetCurrentToken(first)) throw KRVError(30145);
  std::unique_ptr<TKRVSQLCommand> command;
  if (first.TokenType == tktLeftParenthesis) {
    command = std::make_unique<TKRVSQLUnion>(lexer, query);
  } else if (first.TokenType == tktReservedWord && first.ReservedWord != rwNone) {
    command = CommandFor(first.ReservedWord, lexer, query);
    if (!command) Raise(30153, first);
  } else {
    Raise(30154, first);
  }
  command->Parse();
  // Only a query expression is checked here: any token still at the lexer's current position after
  // Parse raises 20260 naming it.
  if (dynamic_cast<TKRVSQLUnion*>(command.get()))
    if (const TToken* rest = lexer.TokenAt(lexer.GetCurrentTokenNo())) Raise(20260, *rest);
  return command;
}

}  // namespace korvel
