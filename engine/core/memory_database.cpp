#include "engine/core/memory_database.h"

#include "engine/core/memory_table_data.h"

namespace korvel {

TKRVTableData* TKRVMemoryDatabaseData::OpenTableData(TKRVTableCursor& cursor) {
  platform::RecursiveLockGuard guard(Lock());
  return &AddTable(std::make_unique<TKRVMemoryTableData>(*this, cursor.TableName(), TKRVMemoryTableData::kGrowth));
}

}  // namespace korvel
