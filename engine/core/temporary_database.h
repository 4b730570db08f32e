// TKRVTemporaryDatabaseData: the temporary database "TEMP" of the process, holding the
// result tables that query execution builds.
#pragma once

#include <string_view>

#include "engine/core/fileless_database.h"

namespace korvel {

class TKRVTemporaryDatabaseData : public TKRVFilelessDatabaseData {
 public:
  static constexpr std::string_view kDatabaseName = "TEMP";

  TKRVTemporaryDatabaseData() : TKRVFilelessDatabaseData(kDatabaseName) {}

  // A new, empty temporary table named after the cursor's table, entered in the table list.
  TKRVTableData* OpenTableData(TKRVTableCursor& cursor) override;
};

}  // namespace korvel
