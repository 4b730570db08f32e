// The transaction statements, run on the query's database component.
//
// TKRVSQLStartTransaction: START TRANSACTION (30458 "Token 'START' expected ...", 30460 "Token
// 'TRANSACTION' expected ...", 30459 "Unexpected end of SQL command ..." after START; 30457
// "Blank SQL command"; tokens after it 20260).
// TKRVSQLCommit: COMMIT followed by any tokens; FLUSH among them asks for a flush to disk
// (30462 "Token 'COMMIT' expected ..."; 30461 "Blank SQL command").
// TKRVSQLRollback: ROLLBACK (30464 "Token 'ROLLBACK' expected ..."; 30463 "Blank SQL command";
// tokens after it 20260).
#pragma once

#include "engine/sql/sql_command.h"

namespace korvel {

class TKRVSQLStartTransaction : public TKRVSQLCommand {
 public:
  using TKRVSQLCommand::TKRVSQLCommand;
  void Parse() override;
  std::string_view StatementName() const override { return "START TRANSACTION"; }
};

class TKRVSQLCommit : public TKRVSQLCommand {
 public:
  using TKRVSQLCommand::TKRVSQLCommand;
  void Parse() override;
  std::string_view StatementName() const override { return "COMMIT"; }

  bool Flush() const noexcept { return FFlush; }

 protected:
  bool FFlush = false;
};

class TKRVSQLRollback : public TKRVSQLCommand {
 public:
  using TKRVSQLCommand::TKRVSQLCommand;
  void Parse() override;
  std::string_view StatementName() const override { return "ROLLBACK"; }
};

}  // namespace korvel
