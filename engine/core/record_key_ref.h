// TKRVRecordKeyRef: the keys of a record index. For each index column, in order, a stored
// key holds one part:
//   a null byte (1 when the field is NULL), then the first PartSize - TruncationReserve - 1
//   bytes of the field's in-memory slot (zero for NULL), then for a truncated part two zero
//   bytes (a terminator wide enough for UTF-16 text).
// FullPartSize = MemorySize + 1. A string-like field whose MemorySize exceeds the column's
// MaxIndexedSize is truncated: PartSize = MaxIndexedSize + 3 (MaxIndexedSize rounded down
// to an even number for UTF-16 text), otherwise PartSize = MemorySize + 1. Full keys hold
// every part untruncated.
//
// Two values that agree in their first MaxIndexedSize bytes have equal stored keys. An
// exact comparison then decides from the records: when the left value was cut, both full
// keys are built (the left one from its record id, or from SourceRecord, the buffer it
// was made from; the right one from its record) and compared.
//
// CompareColumnCount and PartialLengths narrow a comparison to leading columns and to
// prefixes of string values while one search runs; the index sets and restores them.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/btree_key_ref.h"
#include "engine/core/engine_settings.h"
#include "engine/core/index_def.h"
#include "engine/core/record_id.h"

namespace korvel {

class TKRVTableData;

class TKRVRecordKeyRef : public TKRVBTreeKeyRef {
 public:
  TKRVRecordKeyRef() { RefSize = TKRVRecordID::kSize; }

  void SetColumnCount(int32_t count) override;
  int CompareKeys(const uint8_t* left, const uint8_t* right, const uint8_t* rightRecordID, const uint8_t* leftRecordID,
                  int32_t sessionID, bool exact) override;
  int CompareFullKeys(const uint8_t* left, const uint8_t* right) override;

  // Lays the key out for an index of the table. 20044 without a table, 20043 "Cannot find
  // index field '%s'" for a missing field, 20295 for a BLOB field.
  void Prepare(const TKRVIndexDef& indexDef, TKRVTableData* tableData);

  // The stored key of a memory record buffer; remembers the buffer as SourceRecord.
  void MakeKey(const uint8_t* buffer, uint8_t* key);
  // The full key of a memory record buffer.
  void MakeFullKey(const uint8_t* buffer, uint8_t* key) const;
  // The full key of a stored record (20170 when it cannot be read).
  void MakeFullKeyFromRecordID(const uint8_t* recordID, uint8_t* key, int32_t sessionID);

  // Whether a value of the compared columns of the stored key `key` was cut short, so that
  // its stored key can equal the stored key of another, longer value.
  bool KeyWasCut(const uint8_t* key) const;

  // Resets CompareColumnCount to every column and PartialLengths to whole values.
  void ResetComparison();

  const uint8_t* SourceRecord = nullptr;
  TKRVTableData* TableData = nullptr;
  std::vector<int32_t> PartialLengths;

 private:
  // The order of the parts at `offset` of two keys: fixed-size values inline, the rest
  // through CompareValueParts (the general value comparison).
  int ComparePart(const TColumn& column, int32_t columnNo, const uint8_t* left, const uint8_t* right, int32_t offset,
                  int32_t valueSize) const;
  int CompareValueParts(const TColumn& column, int32_t columnNo, const uint8_t* left, const uint8_t* right,
                        int32_t offset, int32_t valueSize) const;
  // Whether the value of a stored part fills its kept bytes with no terminator (was cut).
  bool WasCut(const TColumn& column, const uint8_t* key) const;

  std::vector<uint8_t> scratchRecord_;
  // The two full keys of an exact comparison that ties on cut values, kept between calls.
  std::vector<uint8_t> leftFull_;
  std::vector<uint8_t> rightFull_;
  const TKRVEngineSettings& settings_ = DefaultEngineSettings();
};

}  // namespace korvel
