// Test support for running statements: a query over the in-memory database of the test's
// engine, tables filled from text values, and results read back as text.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/access/access_test_support.h"
#include "engine/core/cursor.h"
#include "engine/sql/cursor_values.h"
#include "engine/sql/sql_processor.h"
#include "engine/sql/statement_query.h"

namespace korvel::testing {

// A statement query whose statements run on `session`.
class SessionQuery : public TKRVStatementQuery {
 public:
  explicit SessionQuery(TKRVLocalSession& session) : session_(session) {}
  TKRVLocalSession* ExecutionSession() override { return &session_; }

 private:
  TKRVLocalSession& session_;
};

// The rows of `cursor` from its first: values joined by ",", rows by ";", NULL as "NULL";
// BLOB values whole when the cursor is a local cursor.
inline std::string RowsText(TKRVCursor& cursor) {
  std::string out;
  auto* local = dynamic_cast<TKRVLocalCursor*>(&cursor);
  cursor.First();
  while (cursor.GetRecord(grmNext) == grrOK) {
    if (!out.empty()) out += ';';
    for (int i = 0; i < cursor.TableFieldDefs().Count(); ++i) {
      if (i > 0) out += ',';
      TKRVVariant value;
      if (local != nullptr)
        ReadCursorValue(*local, i, value);
      else
        cursor.GetFieldValue(value, i, true);
      out += value.IsNull() ? std::string("NULL") : value.AsString();
    }
  }
  return out;
}

// The names of the result's columns joined by ",".
inline std::string ColumnNames(TKRVCursor& cursor) {
  std::string out;
  for (int i = 0; i < cursor.TableFieldDefs().Count(); ++i) {
    if (i > 0) out += ',';
    out += cursor.TableFieldDefs().GetItem(i).Name();
  }
  return out;
}

class StatementTest : public EngineTest {
 protected:
  StatementTest() : query_(MemorySession()), processor_(query_) {}

  // Creates table `name` of the in-memory database and inserts `rows`, each value a text
  // converted to its column's type ("NULL" for a NULL).
  void MakeTable(std::string_view name, const TKRVFieldDefs& fields, const std::vector<std::vector<std::string>>& rows,
                 const TKRVIndexDefs& indexes = {}) {
    CreateMemoryTable(name, fields, indexes);
    TKRVLocalCursor cursor(MemorySession());
    TKRVLocalCursorOptions options;
    options.TableName = std::string(name);
    cursor.SetOptions(options);
    cursor.OpenTable();
    for (const std::vector<std::string>& row : rows) {
      cursor.InitRecord(cursor.RecordBuffer(), true);
      for (size_t i = 0; i < row.size(); ++i) {
        TKRVVariant value;
        if (row[i] != "NULL") value.SetAsString(row[i]);
        WriteCursorValue(cursor, static_cast<int>(i), value);
      }
      ASSERT_EQ(cursor.Post(true), 0);
    }
    cursor.CloseTable();
  }

  // Runs `sql` and answers the rows of its result ("" without a result).
  std::string Rows(std::string_view sql) {
    processor_.SetSQLText(sql);
    TKRVCursor* cursor = processor_.Execute();
    return cursor ? RowsText(*cursor) : std::string();
  }

  SessionQuery query_;
  TKRVSQLProcessor processor_;
};

}  // namespace korvel::testing
