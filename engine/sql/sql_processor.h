// TKRVSQLProcessor: runs the SQL requests of a query component. It receives the request text
// and its parameter values, has the lexer split the text into statements, turns each
// statement into a command, runs the commands one after the other and hands back the result
// cursor of the last one.
//
// Execute:
//   1. Resets RowsAffected, frees the command of the previous request and tokenises the text
//      with the parameters (all statements are tokenised and every parameter bound now).
//   2. A request without a statement raises 30145 "Blank SQL command".
//   3. For each statement in order: frees the previous statement's command, creates and
//      parses the statement's command (statement_recognition.h), runs it with the query, the
//      read-only flag and RequestLive, and adds its rows affected to RowsAffected. Only one
//      command exists at a time.
//   4. Answers the last command's result cursor moved to its first row, or nullptr when the
//      last statement produces no rows.
// An error in a statement stops the request there: the statements before it have taken
// effect and their rows are counted; the failing command is freed.
//
// The processor belongs to one query component and is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/sql/lexer.h"
#include "engine/sql/sql_command.h"
#include "engine/sql/sql_params.h"
#include "engine/sql/statement_query.h"

namespace korvel {

class TKRVCursor;

class TKRVSQLProcessor {
 public:
  // `query` is the query component the requests come from; it must outlive the processor.
  explicit TKRVSQLProcessor(TKRVStatementQuery& query);
  TKRVSQLProcessor(const TKRVSQLProcessor&) = delete;
  TKRVSQLProcessor& operator=(const TKRVSQLProcessor&) = delete;
  virtual ~TKRVSQLProcessor();

  void SetSQLText(std::string_view text) { FSQLText = text; }
  const std::string& SQLText() const noexcept { return FSQLText; }
  // The request's parameter values; the query component fills them before each Execute.
  TKRVSQLParams& Params() noexcept { return FParams; }
  bool RequestLive() const noexcept { return FRequestLive; }
  void SetRequestLive(bool v) noexcept { FRequestLive = v; }
  bool InMemory() const noexcept { return FInMemory; }
  void SetInMemory(bool v) noexcept { FInMemory = v; }
  // Set by the last query command: whether its result must not be edited.
  bool ReadOnly() const noexcept { return FReadOnly; }
  // The rows affected by all statements of the last request.
  int64_t RowsAffected() const noexcept { return FRowsAffected; }

  // Runs the request; the result cursor of the last statement, or nullptr.
  TKRVCursor* Execute();
  // Runs the request when no result is wanted.
  void ExecSQL() { (void)Execute(); }
  // The command of the last statement run, or nullptr.
  const TKRVSQLCommand* LastCommand() const noexcept { return FCommand.get(); }

 protected:
  // The command of the lexer's current statement, parsed.
  virtual std::unique_ptr<TKRVSQLCommand> CreateCommand(TKRVLexer& lexer);

 private:
  TKRVStatementQuery* FQuery;
  bool FReadOnly = false;
  bool FRequestLive = false;
  bool FInMemory = false;
  int64_t FRowsAffected = 0;
  std::string FSQLText;
  TKRVSQLParams FParams;
  // Declared before the command, which reads it, so that it is freed after the command.
  std::unique_ptr<TKRVLexer> FLexer;
  // The command of the statement being run; the previous one is freed before the next is made.
  std::unique_ptr<TKRVSQLCommand> FCommand;
};

}  // namespace korvel
