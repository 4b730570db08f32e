#include "engine/core/record_layout.h"

#include <cstring>

#include "engine/common/exception.h"
#include "engine/common/little_endian.h"
#include "engine/core/extended_real.h"
#include "engine/core/native_value.h"

namespace korvel {

namespace {

// Length in bytes of the text in a slot, up to (not including) its terminator.
size_t TextBytes(const uint8_t* slot, int32_t size, bool wide) {
  return SlotTextLength(slot, static_cast<size_t>(size), wide) * (wide ? 2 : 1);
}

// The field's slot must lie inside the record layout.
void CheckSlot(int fieldNo, const TKRVFieldDefs& fieldDefs, const TKRVFieldDef& f) {
  const int64_t end = static_cast<int64_t>(f.MemoryOffset()) + f.MemorySize();
  if (f.MemoryOffset() < fieldDefs.NullBitmapSize() || f.MemorySize() < 0 || end > fieldDefs.MemoryRecordSize())
    throw KRVError(10002, fieldNo, f.MemoryOffset(), f.MemorySize());
}

}  // namespace

void StorageToMemoryRecord(const TKRVFieldDefs& fieldDefs, const uint8_t* storage, uint8_t* memory) {
  std::memset(memory, 0, static_cast<size_t>(fieldDefs.MemoryRecordSize()));
  std::memcpy(memory, storage, static_cast<size_t>(fieldDefs.NullBitmapSize()));
  for (int i = 0; i < fieldDefs.Count(); ++i) {
    const TKRVFieldDef& f = fieldDefs.GetItem(i);
    std::memcpy(memory + f.MemoryOffset(), storage + f.StorageOffset(), static_cast<size_t>(f.StorageSize()));
  }
}

void MemoryToStorageRecord(const TKRVFieldDefs& fieldDefs, const uint8_t* memory, uint8_t* storage) {
  std::memset(storage, 0, static_cast<size_t>(fieldDefs.StorageRecordSize()));
  std::memcpy(storage, memory, static_cast<size_t>(fieldDefs.NullBitmapSize()));
  for (int i = 0; i < fieldDefs.Count(); ++i) {
    const TKRVFieldDef& f = fieldDefs.GetItem(i);
    std::memcpy(storage + f.StorageOffset(), memory + f.MemoryOffset(), static_cast<size_t>(f.StorageSize()));
  }
}

bool RecordsEqual(const TKRVFieldDefs& fieldDefs, const uint8_t* a, const uint8_t* b) {
  const auto bitmap = static_cast<size_t>(fieldDefs.NullBitmapSize());
  if (std::memcmp(a, b, bitmap) != 0) return false;
  for (int i = 0; i < fieldDefs.Count(); ++i) {
    if (IsFieldNull(a, i)) continue;  // NULL in both records
    const TKRVFieldDef& f = fieldDefs.GetItem(i);
    const uint8_t* sa = a + f.MemoryOffset();
    const uint8_t* sb = b + f.MemoryOffset();
    if (IsStringType(f.StorageType())) {
      const bool wide = IsWideStringType(f.StorageType());
      const size_t la = TextBytes(sa, f.MemorySize(), wide);
      if (la != TextBytes(sb, f.MemorySize(), wide) || std::memcmp(sa, sb, la) != 0) return false;
    } else if (std::memcmp(sa, sb, static_cast<size_t>(f.MemorySize())) != 0) {
      return false;
    }
  }
  return true;
}

void ClearStringTails(const TKRVFieldDefs& fieldDefs, uint8_t* record) {
  for (int i = 0; i < fieldDefs.Count(); ++i) {
    const TKRVFieldDef& f = fieldDefs.GetItem(i);
    if (!IsStringType(f.StorageType())) continue;
    uint8_t* slot = record + f.MemoryOffset();
    const size_t keep = IsFieldNull(record, i) ? 0 : TextBytes(slot, f.MemorySize(), IsWideStringType(f.StorageType()));
    std::memset(slot + keep, 0, static_cast<size_t>(f.MemorySize()) - keep);
  }
}

void StoreFieldValue(const TKRVFieldDef& field, int fieldNo, TKRVVariant& value, uint8_t* record) {
  if (value.IsNull()) {
    SetFieldNull(record, fieldNo, true);
    return;
  }
  value.ConvertTo(field.StorageType());
  if (value.DataSize() > field.MemorySize()) throw KRVError(20056);
  uint8_t* slot = record + field.MemoryOffset();
  std::memset(slot, 0, static_cast<size_t>(field.MemorySize()));
  value.CopyTo(slot, field.MemorySize());
  SetFieldNull(record, fieldNo, false);
}

int32_t PlatformFieldBufferSize(const TKRVFieldDef& f) noexcept {
  switch (f.DeclaredType()) {
    case dtShortInt:
    case dtByte:
    case dtSmallInt:
    case dtWord:
    case dtLogical: return 2;
    case dtInteger:
    case dtAutoInc:
    case dtAutoIncInteger:
    case dtAutoIncCardinal:
    case dtAutoIncShortInt:
    case dtAutoIncSmallInt:
    case dtAutoIncByte:
    case dtAutoIncWord:
    case dtDate:
    case dtTime: return 4;
    case dtLargeInt:
    case dtAutoIncLargeInt:
    case dtCardinal:
    case dtSingle:
    case dtFloat:
    case dtExtended:
    case dtCurrency:
    case dtDateTime:
    case dtTimeStamp: return 8;
    default: return IsBlobDeclaredType(f.DeclaredType()) ? 0 : f.MemorySize();
  }
}

bool GetFieldData(int fieldNo, const TKRVFieldDefs& fieldDefs, void* buffer, const uint8_t* record) {
  if (fieldNo < 0 || fieldNo >= fieldDefs.Count()) throw KRVError(10000, fieldNo, fieldDefs.Count());
  if (IsFieldNull(record, fieldNo)) return false;
  const TKRVFieldDef& f = fieldDefs.GetItem(fieldNo);
  if (!buffer || IsBlobDeclaredType(f.DeclaredType())) return true;
  CheckSlot(fieldNo, fieldDefs, f);
  const uint8_t* slot = record + f.MemoryOffset();
  auto* out = static_cast<uint8_t*>(buffer);
  switch (f.DeclaredType()) {
    case dtShortInt: StoreI16(out, LoadI8(slot)); break;
    case dtByte: StoreU16(out, LoadU8(slot)); break;
    case dtAutoIncShortInt: StoreI32(out, LoadI8(slot)); break;
    case dtAutoIncSmallInt: StoreI32(out, LoadI16(slot)); break;
    case dtAutoIncByte: StoreU32(out, LoadU8(slot)); break;
    case dtAutoIncWord: StoreU32(out, LoadU16(slot)); break;
    case dtCardinal: StoreU64(out, LoadU32(slot)); break;
    case dtSingle: StoreF64(out, LoadF32(slot)); break;
    case dtExtended: {
      // Beyond the double range the value saturates to an infinity of its sign.
      StoreFloatValue(out, stDouble, LoadExtended(slot), TKRVFloatOverflow::Saturate);
      break;
    }
    default: std::memcpy(out, slot, static_cast<size_t>(f.MemorySize())); break;
  }
  return true;
}

void SetFieldData(int fieldNo, const TKRVFieldDefs& fieldDefs, const void* buffer, uint8_t* record) {
  if (fieldNo < 0 || fieldNo >= fieldDefs.Count()) throw KRVError(10004, fieldNo, fieldDefs.Count());
  const TKRVFieldDef& f = fieldDefs.GetItem(fieldNo);
  const auto* in = static_cast<const uint8_t*>(buffer);
  const bool wide = IsWideStringType(f.StorageType());
  bool isNull = in == nullptr;
  if (!isNull && IsStringLikeType(f.DeclaredType())) isNull = wide ? LoadU16(in) == 0 : in[0] == 0;
  if (isNull) {
    SetFieldNull(record, fieldNo, true);
    return;
  }
  if (IsBlobDeclaredType(f.DeclaredType())) return;
  CheckSlot(fieldNo, fieldDefs, f);
  uint8_t* slot = record + f.MemoryOffset();
  switch (f.DeclaredType()) {
    case dtShortInt:
    case dtByte:
    case dtAutoIncShortInt:
    case dtAutoIncByte: StoreU8(slot, in[0]); break;
    case dtAutoIncSmallInt:
    case dtAutoIncWord: StoreU16(slot, LoadU16(in)); break;
    case dtCardinal: StoreU32(slot, static_cast<uint32_t>(LoadU64(in))); break;
    case dtSingle:
      if (!StoreFloatValue(slot, stSingle, LoadF64(in), TKRVFloatOverflow::Refuse))
        throw KRVError(30051, StorageTypeName(stDouble), StorageTypeName(stSingle));
      break;
    case dtExtended: StoreExtended(slot, LoadF64(in)); break;
    default: std::memcpy(slot, in, static_cast<size_t>(f.MemorySize())); break;
  }
  SetFieldNull(record, fieldNo, false);
}

}  // namespace korvel
