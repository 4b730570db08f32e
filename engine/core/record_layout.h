// Record buffers.
//
// In-memory record (what cursors, expressions and key builders read): a null bitmap of
// ceil(F / 8) bytes for F fields, then every field's slot at its MemoryOffset, each of its
// MemorySize, without padding. Field i's null bit is bit (i mod 8), least significant first,
// of byte i div 8; a set bit means NULL.
// Stored record (what disk record pages hold): the same bitmap, then every slot at its
// StorageOffset with its StorageSize. The two differ only in the BLOB slots (10 bytes in
// memory, of which the first 6 are stored).
//
// Platform field buffers (the dataset framework's format of one field) have these widths:
//   dtShortInt                          2  signed 16-bit (sign-extended)
//   dtByte                              2  unsigned 16-bit (zero-extended)
//   dtSmallInt, dtWord                  2
//   dtInteger, dtAutoInc, dtAutoIncInteger, dtAutoIncCardinal   4
//   dtAutoIncShortInt, dtAutoIncSmallInt                        4  signed 32-bit (sign-extended)
//   dtAutoIncByte, dtAutoIncWord                                4  unsigned (zero-extended)
//   dtLargeInt, dtAutoIncLargeInt       8
//   dtCardinal                          8  zero-extended to 64 bits
//   dtSingle, dtFloat, dtExtended, dtCurrency   8  a double
//   dtLogical 2; dtDate, dtTime 4; dtDateTime, dtTimeStamp 8 (the engine's encoding)
//   strings, GUID, byte arrays          the field's MemorySize
//   BLOB declared types                 nothing is copied (BLOBs travel through streams)
#pragma once

#include <cstdint>

#include "engine/core/field_def.h"
#include "engine/core/variant.h"

namespace korvel {

constexpr int32_t NullBitmapSize(int32_t fieldCount) noexcept { return (fieldCount + 7) / 8; }
inline bool IsFieldNull(const uint8_t* record, int fieldNo) noexcept {
  return (record[fieldNo >> 3] >> (fieldNo & 7)) & 1;
}
inline void SetFieldNull(uint8_t* record, int fieldNo, bool isNull) noexcept {
  const uint8_t bit = static_cast<uint8_t>(1u << (fieldNo & 7));
  if (isNull) {
    record[fieldNo >> 3] |= bit;
  } else {
    record[fieldNo >> 3] &= static_cast<uint8_t>(~bit);
  }
}

// Zero-fills `memory` (MemoryRecordSize bytes), copies the bitmap and each field's stored
// bytes to its memory slot.
void StorageToMemoryRecord(const TKRVFieldDefs& fieldDefs, const uint8_t* storage, uint8_t* memory);
// Zero-fills `storage` (StorageRecordSize bytes), copies the bitmap and the first
// StorageSize bytes of each memory slot.
void MemoryToStorageRecord(const TKRVFieldDefs& fieldDefs, const uint8_t* memory, uint8_t* storage);

// Whether two in-memory records hold the same row: equal null bitmaps, and for every field
// that is not NULL equal slots. Text slots (storage types 1-4) are compared up to their
// terminator (a zero byte, or a zero code unit for wide text); every other slot byte for
// byte over its whole MemorySize.
bool RecordsEqual(const TKRVFieldDefs& fieldDefs, const uint8_t* a, const uint8_t* b);

// Zeroes, in every text field, the bytes after the terminator up to the end of its slot,
// and the whole slot of a NULL text field, so that equal texts have equal slots.
void ClearStringTails(const TKRVFieldDefs& fieldDefs, uint8_t* record);

// Writes an engine value into field `fieldNo` of an in-memory record: a NULL value sets
// the null bit; otherwise the value is converted in place to the field's storage type and
// copied into the zeroed slot, and the null bit cleared. 20056 when the converted value is
// larger than the slot; the conversion's own errors pass on.
void StoreFieldValue(const TKRVFieldDef& field, int fieldNo, TKRVVariant& value, uint8_t* record);

// Width of the platform field buffer of a field (table above); 0 for BLOB declared types.
int32_t PlatformFieldBufferSize(const TKRVFieldDef& fieldDef) noexcept;

// Reads field `fieldNo` of an in-memory record into a platform field buffer. False (nothing
// written) when the field is NULL; true otherwise, copying nothing when `buffer` is null or
// the field is a BLOB. 10000 "Invalid field number - FieldNo = %d, FieldCount = %d" for a
// bad field number; 10002 "Error getting field data - ..." when the field's slot lies outside
// the record layout.
bool GetFieldData(int fieldNo, const TKRVFieldDefs& fieldDefs, void* buffer, const uint8_t* record);
// Writes a platform field buffer into field `fieldNo`. The null bit is set when `buffer` is
// null, when a non-wide string-like field's first byte is 0 or a wide field's first code
// unit is 0 (an empty string is NULL); otherwise it is cleared and the value stored with the
// reverse conversions (low bytes, low 32 bits, double rounded to single or widened to
// extended). A BLOB field only takes the null bit of a null buffer: its data and handle
// travel through its BLOB stream, which also clears the bit, so a buffer changes neither
// the slot nor the bit (a cleared bit without a handle would claim data that is not
// there). 10004 for a bad field
// number, 10002 when the slot lies outside the record layout, 30051 for a double beyond
// the single range.
void SetFieldData(int fieldNo, const TKRVFieldDefs& fieldDefs, const void* buffer, uint8_t* record);

}  // namespace korvel
