// TKRVBuiltInDatabases: the two databases without a file that every process has, the
// in-memory database "MEMORY" and the temporary database "TEMP". Engine start-up creates
// one TKRVBuiltInDatabases (which enters both in the process-wide database list) and
// shutdown destroys it, destroying every table still in them. A second instance while one
// exists is refused (std::logic_error): there is exactly one of each database per process.
#pragma once

#include <memory>

#include "engine/core/memory_database.h"
#include "engine/core/temporary_database.h"

namespace korvel {

class TKRVBuiltInDatabases {
 public:
  TKRVBuiltInDatabases();
  TKRVBuiltInDatabases(const TKRVBuiltInDatabases&) = delete;
  TKRVBuiltInDatabases& operator=(const TKRVBuiltInDatabases&) = delete;
  ~TKRVBuiltInDatabases();

  TKRVMemoryDatabaseData& Memory() noexcept { return *FMemory; }
  TKRVTemporaryDatabaseData& Temporary() noexcept { return *FTemporary; }

 private:
  std::unique_ptr<TKRVMemoryDatabaseData> FMemory;
  std::unique_ptr<TKRVTemporaryDatabaseData> FTemporary;
};

}  // namespace korvel
