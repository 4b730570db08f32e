#include "engine/core/built_in_databases.h"

#include <stdexcept>

namespace korvel {

TKRVBuiltInDatabases::TKRVBuiltInDatabases() {
  TKRVDatabaseList& list = TKRVDatabaseList::Instance();
  if (list.Find(TKRVMemoryDatabaseData::kDatabaseName) != nullptr ||
      list.Find(TKRVTemporaryDatabaseData::kDatabaseName) != nullptr)
    throw std::logic_error("the built-in databases exist already");
  FMemory = std::make_unique<TKRVMemoryDatabaseData>();
  FTemporary = std::make_unique<TKRVTemporaryDatabaseData>();
}

TKRVBuiltInDatabases::~TKRVBuiltInDatabases() = default;

}  // namespace korvel
