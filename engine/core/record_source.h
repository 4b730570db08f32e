// TKRVRecordSource: what a record index needs from the table whose records it keys. The
// table data implements it over its record manager: reading one record by id (a request
// in mode current) and walking every record in physical order (to build an index).
#pragma once

#include <cstdint>
#include <functional>

#include "engine/core/field_def.h"
#include "engine/core/record_id.h"

namespace korvel {

class TKRVRecordSource {
 public:
  virtual ~TKRVRecordSource() = default;

  // The table's field definitions; record buffers are in their in-memory layout.
  virtual const TKRVFieldDefs* RecordFieldDefs() const = 0;
  // Reads record `id` into `buffer` (MemoryRecordSize bytes); false when there is none.
  // Indexes call it while they compare keys, so it must not call back into an index.
  virtual bool ReadRecord(int32_t sessionID, const TKRVRecordID& id, uint8_t* buffer) = 0;
  // Calls `visit` for every record in physical order with its id and its buffer.
  virtual void ScanRecords(int32_t sessionID,
                           const std::function<void(const TKRVRecordID& id, const uint8_t* buffer)>& visit) = 0;
};

}  // namespace korvel
