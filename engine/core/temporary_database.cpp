/*
 * Opens each temporary table as a new, empty TKRVTemporaryTableData named after the cursor's
 * table, added to the database's table list under the database lock.
 */
#include "engine/core/temporary_database.h"

#include "engine/core/temporary_table_data.h"

namespace korvel {

TKRVTableData* TKRVTemporaryDatabaseData::OpenTableData(TKRVTableCursor& cursor) {
  platform::RecursiveLockGuard guard(Lock());
  return &AddTable(std::make_unique<TKRVTemporaryTableData>(*this, cursor.TableName(), TKRVTemporaryTableData::kGrowth,
                                                            TKRVTemporaryTableData::kBufferRecords));
}

}  // namespace korvel
