// The statement processor's request loop: blank requests, one command at a time, rows
// affected summed over the statements, a failing statement stopping the request, and the
// clear error of a statement whose execution is not there.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/common/exception.h"
#include "engine/sql/sql_processor.h"

namespace korvel {
namespace {

std::string ErrorOf(TKRVSQLProcessor& processor) {
  try {
    processor.Execute();
  } catch (const EKRVException& e) {
    return e.Message();
  }
  return std::string();
}

TEST(SqlProcessor, BlankRequests) {
  TKRVStatementQuery query;
  TKRVSQLProcessor processor(query);
  for (const char* sql : {"", " ;; ", "-- nothing\n", "/* nothing */"}) {
    SCOPED_TRACE(sql);
    processor.SetSQLText(sql);
    EXPECT_EQ(ErrorOf(processor), "Blank SQL command - Native error: 30145");
  }
}

// A query without a database only parses: its statements say so when run and count nothing.
TEST(SqlProcessor, StatementsWithoutExecutionReportIt) {
  constexpr const char* kNoDatabase = ": the query has no database to run on - Native error: 40650";
  const struct {
    const char* sql;
    const char* statement;
    const char* reason;
  } cases[] = {
      {"INSERT INTO t VALUES (1)", "INSERT", kNoDatabase},
      {"UPDATE t SET a = 1", "UPDATE", kNoDatabase},
      {"DELETE FROM t", "DELETE", kNoDatabase},
      {"CREATE TABLE t (a INTEGER)", "CREATE TABLE", kNoDatabase},
      {"DROP TABLE t", "DROP TABLE", kNoDatabase},
      {"TRUNCATE t", "TRUNCATE", kNoDatabase},
      {"ALTER TABLE t DROP (a)", "ALTER TABLE", kNoDatabase},
      {"RENAME t TO u", "RENAME TABLE", kNoDatabase},
      {"CREATE INDEX i ON t (a)", "CREATE INDEX", kNoDatabase},
      {"DROP INDEX t.i", "DROP INDEX", kNoDatabase},
      {"START TRANSACTION", "START TRANSACTION", kNoDatabase},
      {"COMMIT", "COMMIT", kNoDatabase},
      {"ROLLBACK", "ROLLBACK", kNoDatabase},
  };
  TKRVStatementQuery query;
  TKRVSQLProcessor processor(query);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    processor.SetSQLText(c.sql);
    EXPECT_EQ(ErrorOf(processor), std::string("Cannot execute ") + c.statement + c.reason);
    EXPECT_EQ(processor.RowsAffected(), 0);
    EXPECT_EQ(processor.LastCommand(), nullptr);
  }
  // A query that only parses has no session to read tables from.
  for (const char* sql : {"SELECT a FROM t", "(SELECT a FROM t) UNION SELECT b FROM u"}) {
    processor.SetSQLText(sql);
    EXPECT_EQ(ErrorOf(processor), "Cannot execute SELECT: the query has no database session - Native error: 40620");
  }
}

// A statement "ROWS n" that affects n rows and records when commands are made, run and freed.
class RowsCommand : public TKRVSQLCommand {
 public:
  RowsCommand(TKRVLexer& lexer, TKRVStatementQuery& query, std::vector<std::string>& log)
      : TKRVSQLCommand(lexer, query), log_(log) {
    log_.push_back("make");
  }
  ~RowsCommand() override { log_.push_back("free " + std::to_string(rows_)); }

  void Parse() override {
    ReadToken();
    NextToken();
    if (!IsKind(tktInt) && !IsKind(tktParameter)) RaiseFound(30158);
    rows_ = IsKind(tktInt) ? std::stoll(FToken.Text) : FToken.ParamValue->AsLargeInt();
    NextToken();
    CheckEndOfStatement();
  }
  void Execute(TKRVStatementQuery&, bool, bool& readOnly) override {
    FRowsAffected = rows_;
    readOnly = true;
    log_.push_back("run " + std::to_string(rows_));
  }
  std::string_view StatementName() const override { return "ROWS"; }

 private:
  std::vector<std::string>& log_;
  int64_t rows_ = 0;
};

// The log outlives the processor's base, whose destructor frees the last command (which
// writes to the log): base classes are destroyed after the derived part, in reverse order.
struct RowsLog {
  std::vector<std::string> log;
};

class RowsProcessor : public RowsLog, public TKRVSQLProcessor {
 public:
  explicit RowsProcessor(TKRVStatementQuery& query) : TKRVSQLProcessor(query), query_(query) {}

 protected:
  std::unique_ptr<TKRVSQLCommand> CreateCommand(TKRVLexer& lexer) override {
    TToken first;
    lexer.GetCurrentToken(first);
    if (first.Text != "ROWS") return TKRVSQLProcessor::CreateCommand(lexer);
    auto command = std::make_unique<RowsCommand>(lexer, query_, log);
    command->Parse();
    return command;
  }

 private:
  TKRVStatementQuery& query_;
};

TEST(SqlProcessor, RunsOneCommandAtATimeAndSumsRows) {
  TKRVStatementQuery query;
  RowsProcessor processor(query);
  TKRVSQLParam& n = processor.Params().AddParam();
  n.SetName("n");
  n.SetAsInteger(4);
  processor.SetSQLText("ROWS 2; ROWS :n;\nROWS 3");
  EXPECT_EQ(processor.Execute(), nullptr);
  EXPECT_EQ(processor.RowsAffected(), 9);
  EXPECT_TRUE(processor.ReadOnly());
  // Each command is freed before the next is made; the last one stays for its result.
  const std::vector<std::string> expected = {"make", "run 2", "free 2", "make", "run 4", "free 4", "make", "run 3"};
  EXPECT_EQ(processor.log, expected);
  ASSERT_NE(processor.LastCommand(), nullptr);
  EXPECT_EQ(processor.LastCommand()->RowsAffected(), 3);

  // A new request starts its count again and frees the last command first.
  processor.log.clear();
  processor.SetSQLText("ROWS 1");
  processor.Execute();
  EXPECT_EQ(processor.RowsAffected(), 1);
  EXPECT_EQ(processor.log, (std::vector<std::string>{"free 3", "make", "run 1"}));
}

TEST(SqlProcessor, AFailingStatementStopsTheRequest) {
  const struct {
    const char* sql;
    const char* message;
    int64_t rows;
  } cases[] = {
      // The statements before the failing one have run; the ones after it are never read.
      {"ROWS 2; SELECT; ROWS 3", "Field list expected, but '' found at line 1, column 15 - Native error: 30164", 2},
      {"ROWS 2; ROWS 5; DROP TABLE t; ROWS 3",
       "Cannot execute DROP TABLE: the query has no database to run on - Native error: 40650", 7},
      {"ROWS 2 x", "End of SQL command expected, but 'x' found at line 1, column 8 - Native error: 20260", 0},
      // Tokenising happens before anything runs: a lexer error in a later statement stops all.
      {"ROWS 2; SELECT 'a FROM t", "Unterminated string at line 1, column 16 - Native error: 30061", 0},
      {"ROWS 2; SELECT :missing FROM t", "Value for parameter 'missing' not found - Native error: 30358", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    TKRVStatementQuery query;
    RowsProcessor processor(query);
    processor.SetSQLText(c.sql);
    EXPECT_EQ(ErrorOf(processor), c.message);
    EXPECT_EQ(processor.RowsAffected(), c.rows);
    EXPECT_EQ(processor.LastCommand(), nullptr);
    EXPECT_EQ(std::count_if(processor.log.begin(), processor.log.end(), [](auto& e) { return e.starts_with("make"); }),
              std::count_if(processor.log.begin(), processor.log.end(), [](auto& e) { return e.starts_with("free"); }));
  }
}

}  // namespace
}  // namespace korvel
