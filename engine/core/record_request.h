// The request by which a record manager or an index is asked for a record: where to move
// (Mode), in which order (IndexID, -1 for physical order), from where (RecordID, or the
// AtBOF / AtEOF positions), and where to copy the record (Buffer, in-memory layout). The
// answer comes back in Result (0 found, 1 beginning passed, 2 end passed or empty, 3 no
// such record), RecordID, AtBOF and AtEOF.
#pragma once

#include <cstdint>

#include "engine/core/cursor.h"
#include "engine/core/record_id.h"
#include "engine/core/search_condition.h"

namespace korvel {

struct TKRVRecordRequest {
  TKRVGetRecordMode Mode = grmCurrent;
  int32_t IndexID = -1;
  TKRVRecordID RecordID;
  uint8_t* Buffer = nullptr;
  bool AtBOF = false;
  bool AtEOF = false;
  int Result = grrOK;
};

}  // namespace korvel
