/*
 * Keeps a query result in a table of its own: Store opens a private connected session on the TEMP
 * database, creates a table under a generated unused name with the rows' column names, types and
 * sizes, posts every row and rewinds the cursor. Cursor and CopyInto both work on what Store made,
 * so Store must run first.
 */
#include "engine/sql/query_result_table.h"

#include <atomic>
#include <string>

#include "engine/access/local_cursor.h"
#include "engine/access/local_session.h"
#include "engine/access/table_copy.h"
#include "engine/common/exception.h"
#include "engine/sql/cursor_values.h"

namespace korvel {

namespace {

// Shared by all result tables; the atomic increment hands each Store a distinct number.
std::atomic<int64_t> nextTableNumber{1};

}  // namespace

TKRVQueryResultTable::TKRVQueryResultTable() = default;

TKRVQueryResultTable::~TKRVQueryResultTable() {
  if (cursor_) cursor_->CloseTable();
}

void TKRVQueryResultTable::Store(TKRVQueryRows& rows) {
  session_ = std::make_unique<TKRVLocalSession>();
  session_->SetDatabaseName("TEMP");
  session_->SetConnected(true);
  cursor_ = std::make_unique<TKRVLocalCursor>(*session_);
  TKRVLocalCursorOptions options;
  // A drawn name can still match a table already in TEMP, so numbers are drawn until one is free.
  do {
    options.TableName = "TEMPORARY_TABLE_" + std::to_string(nextTableNumber++);
  } while (session_->TableExists(options.TableName));
  options.TemporaryDatabase = true;
  options.CreateIfMissing = true;
  cursor_->SetOptions(options);
  TKRVFieldDefs& defs = cursor_->TableFieldDefs();
  for (int i = 0; i < rows.ColumnCount(); ++i) {
    const TKRVFieldDef& column = rows.Column(i);
    TKRVFieldDef& def = defs.AddCreated();
    def.SetName(column.Name());
    def.SetDataType(column.DeclaredType(), column.Size());
  }
  // Offsets are computed once every column is added, before OpenTable creates the table from these
  // definitions.
  defs.ComputeOffsets();
  cursor_->OpenTable();
  for (TKRVQueryRow& row : rows.Rows()) {
    cursor_->InitRecord(cursor_->RecordBuffer(), false);
    for (int i = 0; i < rows.ColumnCount(); ++i) WriteCursorValue(*cursor_, i, row[static_cast<size_t>(i)]);
    // A refused row stops the store with 40624 naming the table.
    if (cursor_->Post(true) != 0) throw KRVError(40624, cursor_->TableName());
  }
  cursor_->First();
}

TKRVCursor* TKRVQueryResultTable::Cursor() const noexcept { return cursor_.get(); }

void TKRVQueryResultTable::CopyInto(TKRVLocalSession& target, std::string_view tableName, std::string& errors) const {
  CopyTable(*session_, cursor_->TableName(), target, errors, tableName);
}

}  // namespace korvel
