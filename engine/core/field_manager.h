// TKRVBaseFieldManager: a table's field definitions, laid out as in-memory and stored
// records, and its autoincrement counters. The concrete table's metadata stores both
// through the stream forms of the definitions and the counters.
//
// ApplyDefaults fills a new record with the default values: for every field whose
// DefaultValue is not NULL, the default expression is evaluated when there is one, else the
// default value is taken; the value is converted to the field's storage type and written
// into the slot with the null bit cleared. An empty string default leaves the field NULL
// (an empty string is NULL everywhere in the engine), and BLOB fields keep no default
// (their slots hold handles that only BLOB streams write).
#pragma once

#include <cstdint>

#include "engine/common/stream.h"
#include "engine/core/autoinc.h"
#include "engine/core/field_def.h"

namespace korvel {

class TKRVBaseSession;

class TKRVBaseFieldManager {
 public:
  TKRVBaseFieldManager() = default;
  TKRVBaseFieldManager(const TKRVBaseFieldManager&) = delete;
  TKRVBaseFieldManager& operator=(const TKRVBaseFieldManager&) = delete;
  virtual ~TKRVBaseFieldManager() = default;

  // --- virtual operations, in slot order ---
  virtual int64_t GetNextAutoincValue(int fieldNo);
  virtual void ApplyDefaults(TKRVBaseSession* session, uint8_t* recordBuffer);
  virtual void AssignAutoincValues(TKRVBaseSession* session, uint8_t* recordBuffer);
  virtual int64_t TakeNextAutoincValue(TKRVBaseSession* session, int fieldNo);
  virtual int64_t GetLastAutoincValue(const TKRVBaseSession& session, int fieldNo);

  // Takes a copy of the definitions, lays them out and resets the counters.
  void SetFieldDefs(const TKRVFieldDefs& fieldDefs);
  TKRVFieldDefs& FieldDefs() noexcept { return FFieldDefs; }
  const TKRVFieldDefs& FieldDefs() const noexcept { return FFieldDefs; }
  TKRVAutoincCounters& AutoincCounters() noexcept { return FAutoincCounters; }
  bool HasBlobFields() const noexcept;

  // The definitions, then the counters.
  void SaveToStream(TKRVStream& stream) const;
  void LoadFromStream(TKRVStream& stream);

 private:
  TKRVFieldDefs FFieldDefs;
  TKRVAutoincCounters FAutoincCounters;
};

}  // namespace korvel
