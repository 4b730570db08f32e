// Whole requests on arbitrary text: every statement is recognised and parsed into its
// command or raises an engine error, and the parse depth is given back either way; a query
// expression writes text that parses back to the same text; the processor runs the request
// on a query that only parses, and then on a small in-memory database (a table with an index,
// a memo column and three rows, made again before every input; a transaction the input left
// open is rolled back first), to an engine error or a result.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "engine/access/database.h"
#include "engine/access/engine.h"
#include "engine/access/local_cursor.h"
#include "engine/access/local_session.h"
#include "engine/common/engine_error.h"
#include "engine/common/exception.h"
#include "engine/sql/sql_services.h"
#include "engine/sql/sql_processor.h"
#include "engine/sql/sql_union.h"
#include "engine/sql/statement_recognition.h"
#include "fuzz/sql_fuzz_rows.h"

using namespace korvel;

namespace {

// The written text of a query expression is one statement that parses to the same text. The
// text puts every operation of an expression in parentheses, so a query near the nesting
// bound may write a text beyond it, which the parsers refuse with their nesting errors
// (40600, 40611); nothing else may go wrong.
void CheckText(const TKRVSQLUnion& query, const TKRVSQLParams& params) {
  const std::string written = query.Text();
  TKRVStatementQuery again;
  TKRVLexer lexer(written, &params);
  if (lexer.CommandCount() != 1 || !lexer.NextCommand()) std::abort();
  std::unique_ptr<TKRVSQLCommand> reparsed;
  try {
    reparsed = CreateStatementCommand(lexer, again);
  } catch (const EKRVException& e) {
    if (e.NativeError() != 40600 && e.NativeError() != 40611) std::abort();
    return;
  }
  const auto* union_ = dynamic_cast<const TKRVSQLUnion*>(reparsed.get());
  if (!union_ || union_->Text() != written) std::abort();
}

// The in-memory database the requests run on, set to the same small content before each.
class FuzzDatabase {
 public:
  FuzzDatabase() {
    RegisterSqlServices();
    database_.SetDatabaseName("MEMORY");
    database_.Open();
  }

  TKRVDatabaseStatementQuery& Query() { return query_; }

  void Reset() {
    TKRVLocalSession& session = *database_.LocalSession();
    if (session.InTransaction()) session.Rollback();
    for (const std::string& table : session.GetTablesList()) {
      TKRVLocalCursor cursor(session);
      TKRVLocalCursorOptions options;
      options.TableName = table;
      cursor.SetOptions(options);
      cursor.DeleteTable();
    }
    TKRVSQLProcessor processor(query_);
    processor.SetSQLText(
        "CREATE TABLE t (a INTEGER, b VARCHAR(20) DEFAULT 'x', c FLOAT NOT NULL, d MEMO, PRIMARY KEY (a), INDEX ib (b));"
        "INSERT INTO t VALUES (1, 'bir', 1.5, 'not'), (2, 'iki', -2, NULL), (3, NULL, 0, 'uzun')");
    processor.ExecSQL();
  }

 private:
  TKRVEngine engine_;
  TKRVDatabase database_;
  TKRVDatabaseStatementQuery query_{database_};
};

// Runs the request for `query`; engine errors (and the dataset errors of refused rows) end it.
void RunRequest(TKRVStatementQuery& query, std::string_view text, const TKRVSQLParams& params) {
  TKRVSQLProcessor processor(query);
  for (int i = 0; i < params.Count(); ++i) {
    const TKRVSQLParam& from = params.Items(i);
    TKRVSQLParam& to = processor.Params().AddParam();
    to.SetName(from.Name());
    to.Assign(from);
  }
  processor.SetSQLText(text);
  try {
    processor.Execute();
  } catch (const EKRVException&) {
  } catch (const platform::EDatabaseError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzing::FuzzRows rows;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TKRVStatementQuery query;
  std::unique_ptr<TKRVLexer> lexer;
  try {
    lexer = std::make_unique<TKRVLexer>(text, &rows.Params());
  } catch (const EKRVException&) {
    return 0;
  }
  while (lexer->NextCommand()) {
    std::unique_ptr<TKRVSQLCommand> command;
    try {
      command = CreateStatementCommand(*lexer, query);
    } catch (const EKRVException&) {
    }
    if (query.ParseNesting() != 0) std::abort();
    if (const auto* select = dynamic_cast<const TKRVSQLUnion*>(command.get())) CheckText(*select, rows.Params());
  }

  RunRequest(query, text, rows.Params());
  static FuzzDatabase database;
  database.Reset();
  RunRequest(database.Query(), text, rows.Params());
  return 0;
}
