// TKRVMemoryDatabaseData: the in-memory database "MEMORY" of the process, holding the tables
// that datasets and SQL statements ask to keep in memory. Every session attached to it has
// session id 0; object ids for definitions come from a counter of its own (first id 1).
// Destroying it destroys every table still in it.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/core/database_data.h"

namespace korvel {

class TKRVMemoryDatabaseData : public TKRVDatabaseData {
 public:
  static constexpr std::string_view kDatabaseName = "MEMORY";

  TKRVMemoryDatabaseData() : TKRVDatabaseData(kDatabaseName) {}
  ~TKRVMemoryDatabaseData() override;

  // A new, empty memory table named after the cursor's table, entered in the table list;
  // the cursor's CreateTable gives it its definitions.
  TKRVTableData* OpenTableData(TKRVTableCursor& cursor) override;
  int32_t NextObjectID() override;

 private:
  int32_t FObjectID = 0;
};

}  // namespace korvel
