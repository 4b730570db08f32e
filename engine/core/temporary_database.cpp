#include "engine/core/temporary_database.h"

#include "engine/core/temporary_table_data.h"

namespace korvel {

TKRVTemporaryDatabaseData::~TKRVTemporaryDatabaseData() { FreeTables(); }

TKRVTableData* TKRVTemporaryDatabaseData::OpenTableData(TKRVTableCursor& cursor) {
  platform::RecursiveLockGuard guard(Lock());
  return &AddTable(std::make_unique<TKRVTemporaryTableData>(*this, cursor.TableName(), TKRVTemporaryTableData::kGrowth,
                                                            TKRVTemporaryTableData::kBufferRecords));
}

int32_t TKRVTemporaryDatabaseData::NextObjectID() {
  platform::RecursiveLockGuard guard(Lock());
  return ++FObjectID;
}

}  // namespace korvel
