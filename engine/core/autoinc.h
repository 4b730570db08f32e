// TKRVAutoincCounters: the autoincrement counters of a table, one signed 64-bit counter per
// field in field order. An autoincrement field's counter starts at its initial value, every
// other field's at 0. The counters belong to the table's stored metadata; their stream form
// is a count (int32) followed by that many int64 values.
//
// The next value adds the field's increment (0 counts as 1) to the counter. The effective
// maximum is the smaller of the field's AutoincMaxValue (when non-zero) and the largest
// value of the field's storage type; beyond it a cycling field restarts at (and answers) its
// AutoincMinValue, and any other field raises 20160 "Autoinc max value exceeded for field
// '%s'" with the counter left as it was.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/common/stream.h"
#include "engine/core/field_def.h"

namespace korvel {

class TKRVBaseSession;

class TKRVAutoincCounters {
 public:
  // One counter per field, at its starting value.
  void Reset(const TKRVFieldDefs& fieldDefs);

  int Count() const noexcept { return static_cast<int>(counters_.size()); }
  // 30403 "Field #%d not found" outside the counters.
  int64_t Counter(int fieldNo) const;
  void SetCounter(int fieldNo, int64_t value);

  // Advances field `fieldNo`'s counter and answers the new value. 30402 "Field #%d not
  // found" outside the definitions, 30403 outside the counters, 20160 past the maximum.
  int64_t GetNextAutoincValue(int fieldNo, const TKRVFieldDefs& fieldDefs);
  // The next value, recorded as the session's last value of the field's sequence.
  int64_t TakeNextAutoincValue(TKRVBaseSession* session, int fieldNo, const TKRVFieldDefs& fieldDefs);
  // For a new in-memory record: every autoincrement field whose null bit is set gets the
  // next value (written in the field's width, null bit cleared); a field that holds a value
  // moves the counter forward when the value (sign-extended for signed types, zero-extended
  // for unsigned ones) is greater. Both record the value as the session's last value.
  void AssignAutoincValues(TKRVBaseSession* session, const TKRVFieldDefs& fieldDefs, uint8_t* record);
  // The session's last value of the field's sequence; without one, 30012 "No
  // SequenceLastValue in session for sequence '%s'. Call GetNextVal first" (the field's
  // name) in a multi-user session, else the counter (0 for a field that is not
  // autoincrement).
  int64_t GetLastAutoincValue(const TKRVBaseSession& session, int fieldNo, const TKRVFieldDefs& fieldDefs) const;

  void SaveToStream(TKRVStream& stream) const;
  // 40014 for a negative count or one that the rest of the stream cannot hold.
  void LoadFromStream(TKRVStream& stream);

  // The largest value field `fieldDef` can reach (see above).
  static int64_t EffectiveMaxValue(const TKRVFieldDef& fieldDef) noexcept;

 private:
  void CheckFieldNo(int fieldNo, const TKRVFieldDefs& fieldDefs) const;

  std::vector<int64_t> counters_;
};

}  // namespace korvel
