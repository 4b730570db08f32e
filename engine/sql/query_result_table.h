// TKRVQueryResultTable: the TEMP table that holds a query's result rows, with the cursor
// through which the query component reads them. The table is named "TEMPORARY_TABLE_<n>"
// with a number that no table of the TEMP database uses; it is dropped when the result is
// freed (its last cursor closes).
//
// Store writes every row: each value is converted to its column's type when it is posted
// (text columns are as wide as their widest value), a BLOB value is written through the
// cursor's BLOB stream. The rows are readable at once; the cursor is placed before the
// first row.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/sql/query_rows.h"

namespace korvel {

class TKRVCursor;
class TKRVLocalCursor;
class TKRVLocalSession;

class TKRVQueryResultTable {
 public:
  TKRVQueryResultTable();
  TKRVQueryResultTable(const TKRVQueryResultTable&) = delete;
  TKRVQueryResultTable& operator=(const TKRVQueryResultTable&) = delete;
  ~TKRVQueryResultTable();

  void Store(TKRVQueryRows& rows);
  TKRVCursor* Cursor() const noexcept;
  // Copies the stored result, structure and rows, into a new table `tableName` of `target`'s
  // database (table_copy.h); rows the new table refuses are reported in `errors`.
  void CopyInto(TKRVLocalSession& target, std::string_view tableName, std::string& errors) const;

 private:
  // Declared before the cursor, which reads it, so that it is freed after the cursor.
  std::unique_ptr<TKRVLocalSession> session_;
  std::unique_ptr<TKRVLocalCursor> cursor_;
};

}  // namespace korvel
