/*
 * Runs a request by tokenising the whole text first. It then creates, runs and frees one command
 * per statement, sums their rows affected and answers the last command's cursor.
 */
#include "engine/sql/sql_processor.h"

#include "engine/common/exception.h"
#include "engine/core/cursor.h"
#include "engine/sql/statement_recognition.h"

namespace korvel {

TKRVSQLProcessor::TKRVSQLProcessor(TKRVStatementQuery& query) : FQuery(&query) {}

TKRVSQLProcessor::~TKRVSQLProcessor() = default;

std::unique_ptr<TKRVSQLCommand> TKRVSQLProcessor::CreateCommand(TKRVLexer& lexer) {
  return CreateStatementCommand(lexer, *FQuery);
}

TKRVCursor* TKRVSQLProcessor::Execute() {
  FRowsAffected = 0;
  // The old command is freed before its lexer, which it reads.
  FCommand.reset();
  FLexer.reset();
  FLexer = std::make_unique<TKRVLexer>(FSQLText, &FParams);
  if (FLexer->CommandCount() == 0) throw KRVError(30145);
  try {
    while (FLexer->NextCommand()) {
      FCommand.reset();
      FCommand = CreateCommand(*FLexer);
      FCommand->Execute(*FQuery, FRequestLive, FReadOnly);
      FRowsAffected += FCommand->RowsAffected();
    }
  } catch (...) {
    // Freeing the failing command leaves LastCommand() null after an error.
    FCommand.reset();
    throw;
  }
  TKRVCursor* cursor = FCommand->GetResultCursor();
  if (cursor) cursor->First();
  return cursor;
}

}  // namespace korvel
