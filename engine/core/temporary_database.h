// TKRVTemporaryDatabaseData: the temporary database "TEMP" of the process, holding the
// result tables that query execution builds. Every session attached to it has session id 0;
// object ids come from a counter of its own. Destroying it destroys every table still in it.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/core/database_data.h"

namespace korvel {

class TKRVTemporaryDatabaseData : public TKRVDatabaseData {
 public:
  static constexpr std::string_view kDatabaseName = "TEMP";

  TKRVTemporaryDatabaseData() : TKRVDatabaseData(kDatabaseName) {}
  ~TKRVTemporaryDatabaseData() override;

  // A new, empty temporary table named after the cursor's table, entered in the table list.
  TKRVTableData* OpenTableData(TKRVTableCursor& cursor) override;
  int32_t NextObjectID() override;

 private:
  int32_t FObjectID = 0;
};

}  // namespace korvel
