// Test support: statements parsed the way the processor parses them, and the message of the
// engine error a statement raises.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "engine/common/exception.h"
#include "engine/sql/statement_recognition.h"

namespace korvel::testing {

// One statement parsed for a query with the default settings; the parsed command reads the
// lexer and the query, which live as long as it.
struct ParsedStatement {
  TKRVStatementQuery query;
  std::unique_ptr<TKRVLexer> lexer;
  std::unique_ptr<TKRVSQLCommand> command;

  // The command as `T`; a test failure and a throw when it is another command.
  template <class T>
  const T& As() const {
    const T* typed = dynamic_cast<const T*>(command.get());
    if (!typed) {
      ADD_FAILURE() << "the statement parsed into another command";
      throw std::logic_error("unexpected command");
    }
    return *typed;
  }
};

// A new parameter of `params` named `name`, without a value.
inline TKRVSQLParam& AddParam(TKRVSQLParams& params, std::string_view name) {
  TKRVSQLParam& param = params.AddParam();
  param.SetName(name);
  return param;
}

// The first statement of `sql`, recognised and parsed.
inline std::unique_ptr<ParsedStatement> ParseStatement(std::string_view sql, const TKRVSQLParams* params = nullptr) {
  auto parsed = std::make_unique<ParsedStatement>();
  parsed->lexer = std::make_unique<TKRVLexer>(sql, params);
  if (!parsed->lexer->NextCommand()) throw std::logic_error("no statement");
  parsed->command = CreateStatementCommand(*parsed->lexer, parsed->query);
  return parsed;
}

// The message of the engine error that tokenising and parsing `sql` raises; empty when it
// parses.
inline std::string ParseError(std::string_view sql, const TKRVSQLParams* params = nullptr) {
  try {
    ParseStatement(sql, params);
  } catch (const EKRVException& e) {
    return e.Message();
  }
  return std::string();
}

}  // namespace korvel::testing
