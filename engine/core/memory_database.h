// TKRVMemoryDatabaseData: the in-memory database "MEMORY" of the process, holding the tables
// that datasets and SQL statements ask to keep in memory.
#pragma once

#include <string_view>

#include "engine/core/fileless_database.h"

namespace korvel {

class TKRVMemoryDatabaseData : public TKRVFilelessDatabaseData {
 public:
  static constexpr std::string_view kDatabaseName = "MEMORY";

  TKRVMemoryDatabaseData() : TKRVFilelessDatabaseData(kDatabaseName) {}

  // A new, empty memory table named after the cursor's table, entered in the table list;
  // the cursor's CreateTable gives it its definitions.
  TKRVTableData* OpenTableData(TKRVTableCursor& cursor) override;
};

}  // namespace korvel
