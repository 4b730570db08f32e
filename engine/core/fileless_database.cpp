#include "engine/core/fileless_database.h"

namespace korvel {

TKRVFilelessDatabaseData::~TKRVFilelessDatabaseData() { FreeTables(); }

int32_t TKRVFilelessDatabaseData::NextObjectID() {
  platform::RecursiveLockGuard guard(Lock());
  return ++FObjectID;
}

}  // namespace korvel
