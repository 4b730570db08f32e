// TKRVFilelessDatabaseData: the base of the two databases without a file of their own, the
// in-memory and the temporary database: every session attached to them has session id 0,
// and object ids for definitions come from a 32-bit counter of their own (first id 1),
// advanced under the database lock. Destroying one destroys every table still in it.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/core/database_data.h"

namespace korvel {

class TKRVFilelessDatabaseData : public TKRVDatabaseData {
 public:
  int32_t NextObjectID() override;

 protected:
  explicit TKRVFilelessDatabaseData(std::string_view databaseName) : TKRVDatabaseData(databaseName) {}
  ~TKRVFilelessDatabaseData() override;

 private:
  int32_t FObjectID = 0;
};

}  // namespace korvel
