// Copying a table into another database: a new table (of the same name unless `targetName`
// is given) with the source's fields, persistent indexes and constraints, then every row,
// field by field (BLOB values through the tables' BLOB data). A table of that name in the
// target is replaced. A field
// that cannot be copied is left NULL and a row that the target refuses is skipped; both
// are reported in `errors`, one line each, and the copy goes on:
//   Error copying table "T". Record #n, field 'F' was copied with Null value due to error: ...
//   Error copying table "T". Record #n was not imported due to error: ...
// Failures to open the source or create the target raise.
#pragma once

#include <string>
#include <string_view>

namespace korvel {

class TKRVLocalSession;

void CopyTable(TKRVLocalSession& source, std::string_view tableName, TKRVLocalSession& target, std::string& errors,
               std::string_view targetName = {});

}  // namespace korvel
