#include "engine/core/memory_database.h"

#include "engine/core/memory_table_data.h"

namespace korvel {

TKRVMemoryDatabaseData::~TKRVMemoryDatabaseData() { FreeTables(); }

TKRVTableData* TKRVMemoryDatabaseData::OpenTableData(TKRVTableCursor& cursor) {
  platform::RecursiveLockGuard guard(Lock());
  return &AddTable(std::make_unique<TKRVMemoryTableData>(*this, cursor.TableName(), TKRVMemoryTableData::kGrowth));
}

int32_t TKRVMemoryDatabaseData::NextObjectID() {
  platform::RecursiveLockGuard guard(Lock());
  return ++FObjectID;
}

}  // namespace korvel
