#include "engine/core/record_key_ref.h"

#include <algorithm>
#include <cstring>

#include "engine/common/exception.h"
#include "engine/core/native_value.h"
#include "engine/core/record_layout.h"
#include "engine/core/table_data.h"
#include "engine/core/value_compare.h"

namespace korvel {

namespace {

constexpr int32_t kTruncationReserve = 2;

// Types whose parts may be cut to MaxIndexedSize bytes.
bool IsTruncatable(uint8_t type) { return IsStringType(type) || type == stBytes; }

}  // namespace

void TKRVRecordKeyRef::SetColumnCount(int32_t count) {
  TKRVBTreeKeyRef::SetColumnCount(count);
  PartialLengths.assign(Columns.size(), -1);
}

void TKRVRecordKeyRef::ResetComparison() {
  CompareColumnCount = static_cast<int32_t>(Columns.size());
  std::fill(PartialLengths.begin(), PartialLengths.end(), -1);
}

void TKRVRecordKeyRef::Prepare(const TKRVIndexDef& indexDef, TKRVTableData* tableData) {
  if (tableData == nullptr) throw KRVError(20044);
  const TKRVFieldDefs* fields = &tableData->FieldDefs();
  TableData = tableData;
  SetColumnCount(indexDef.ColumnCount());
  int32_t keyOffset = 0;
  int32_t fullKeyOffset = 0;
  for (int i = 0; i < indexDef.ColumnCount(); ++i) {
    const TKRVIndexColumn& col = indexDef.Column(i);
    const int fieldNo = fields->IndexOfName(col.FieldName);
    if (fieldNo < 0) throw KRVError(20043, col.FieldName);
    const TKRVFieldDef& field = fields->GetItem(fieldNo);
    if (IsBlobType(field.StorageType())) throw KRVError(20295, col.FieldName);
    TColumn& c = Columns[static_cast<size_t>(i)];
    c.FieldNo = fieldNo;
    c.MemoryOffset = field.MemoryOffset();
    c.StorageType = field.StorageType();
    c.Descending = col.Descending;
    c.CaseInsensitive = col.CaseInsensitive;
    c.FullPartSize = field.MemorySize() + 1;
    int32_t kept = col.MaxIndexedSize;
    if (IsWideStringType(field.StorageType())) kept &= ~1;  // whole UTF-16 code units
    if (IsTruncatable(field.StorageType()) && kept >= 0 && kept < field.MemorySize()) {
      c.PartSize = kept + 1 + kTruncationReserve;
      c.TruncationReserve = kTruncationReserve;
    } else {
      c.PartSize = field.MemorySize() + 1;
      c.TruncationReserve = 0;
    }
    c.KeyOffset = keyOffset;
    c.FullKeyOffset = fullKeyOffset;
    keyOffset += c.PartSize;
    fullKeyOffset += c.FullPartSize;
  }
  KeySize = keyOffset;
  FullKeySize = fullKeyOffset;
  ResetComparison();
}

void TKRVRecordKeyRef::MakeKey(const uint8_t* buffer, uint8_t* key) {
  std::memset(key, 0, static_cast<size_t>(KeySize));
  for (const TColumn& c : Columns) {
    uint8_t* part = key + c.KeyOffset;
    if (IsFieldNull(buffer, c.FieldNo)) {
      part[0] = 1;
      continue;
    }
    std::memcpy(part + 1, buffer + c.MemoryOffset, static_cast<size_t>(c.PartSize - c.TruncationReserve - 1));
  }
  SourceRecord = buffer;
}

void TKRVRecordKeyRef::MakeFullKey(const uint8_t* buffer, uint8_t* key) const {
  std::memset(key, 0, static_cast<size_t>(FullKeySize));
  for (const TColumn& c : Columns) {
    uint8_t* part = key + c.FullKeyOffset;
    if (IsFieldNull(buffer, c.FieldNo)) {
      part[0] = 1;
      continue;
    }
    std::memcpy(part + 1, buffer + c.MemoryOffset, static_cast<size_t>(c.FullPartSize - 1));
  }
}

void TKRVRecordKeyRef::MakeFullKeyFromRecordID(const uint8_t* recordID, uint8_t* key, int32_t sessionID) {
  if (TableData == nullptr) throw KRVError(20170);
  scratchRecord_.assign(static_cast<size_t>(TableData->FieldDefs().MemoryRecordSize()), 0);
  if (!TableData->ReadRecord(sessionID, TKRVRecordID::Load(recordID), scratchRecord_.data())) throw KRVError(20170);
  MakeFullKey(scratchRecord_.data(), key);
}

bool TKRVRecordKeyRef::WasCut(const TColumn& column, const uint8_t* key) const {
  const uint8_t* part = key + column.KeyOffset;
  if (part[0] != 0) return false;
  // Cut when the kept bytes hold no terminator.
  const auto kept = static_cast<size_t>(std::max(column.PartSize - column.TruncationReserve - 1, 0));
  const bool wide = IsWideStringType(column.StorageType);
  return SlotTextLength(part + 1, kept, wide) == (wide ? kept / 2 : kept);
}

bool TKRVRecordKeyRef::KeyWasCut(const uint8_t* key) const {
  const int32_t columns = std::min<int32_t>(CompareColumnCount, static_cast<int32_t>(Columns.size()));
  for (int32_t i = 0; i < columns; ++i) {
    const TColumn& c = Columns[static_cast<size_t>(i)];
    if (c.TruncationReserve > 0 && WasCut(c, key)) return true;
  }
  return false;
}

inline int TKRVRecordKeyRef::ComparePart(const TColumn& c, int32_t columnNo, const uint8_t* left,
                                         const uint8_t* right, int32_t offset, int32_t valueSize) const {
  const auto type = static_cast<TKRVStorageType>(c.StorageType);
  // Two numbers (dates, booleans) that fill their slots: the inline order of the general path.
  const int32_t fixedSize = FixedStorageTypeSize(type);
  if (fixedSize > 0 && valueSize >= fixedSize && left[offset] == 0 && right[offset] == 0)
    return CompareCodeSign(CompareFixedSizeValues(left + offset + 1, right + offset + 1, type));
  return CompareValueParts(c, columnNo, left, right, offset, valueSize);
}

int TKRVRecordKeyRef::CompareValueParts(const TColumn& c, int32_t columnNo, const uint8_t* left,
                                        const uint8_t* right, int32_t offset, int32_t valueSize) const {
  const auto type = static_cast<TKRVStorageType>(c.StorageType);
  int32_t length = PartialLengths.empty() ? -1 : PartialLengths[static_cast<size_t>(columnNo)];
  if (length >= 0) {
    const int32_t limit = IsWideStringType(c.StorageType) ? valueSize / 2 : valueSize;
    length = std::min(length, limit);
  }
  const TKRVValueRef l{left + offset + 1, valueSize, type, left[offset] != 0};
  const TKRVValueRef r{right + offset + 1, valueSize, type, right[offset] != 0};
  // Both parts are of the column's type, never a BLOB type (Prepare refuses those).
  if (!l.IsNull && !r.IsNull) return CompareCodeSign(CompareSameTypeValues(l, r, c.CaseInsensitive, length));
  return CompareValuesSign(l, r, c.CaseInsensitive, length, settings_);
}

int TKRVRecordKeyRef::CompareKeys(const uint8_t* left, const uint8_t* right, const uint8_t* rightRecordID,
                                  const uint8_t* leftRecordID, int32_t sessionID, bool exact) {
  const int32_t columns = std::min<int32_t>(CompareColumnCount, static_cast<int32_t>(Columns.size()));
  for (int32_t i = 0; i < columns; ++i) {
    const TColumn& c = Columns[static_cast<size_t>(i)];
    // The value area and the zero reserve behind a cut value: text is read up to a terminator.
    int r = ComparePart(c, i, left, right, c.KeyOffset, c.PartSize - 1);
    if (r == 0 && c.TruncationReserve > 0) {
      if (!exact) return 0;
      if (rightRecordID != nullptr && WasCut(c, left)) {
        leftFull_.resize(static_cast<size_t>(FullKeySize));
        rightFull_.resize(static_cast<size_t>(FullKeySize));
        if (leftRecordID != nullptr) {
          MakeFullKeyFromRecordID(leftRecordID, leftFull_.data(), sessionID);
        } else {
          if (SourceRecord == nullptr) throw KRVError(20170);
          MakeFullKey(SourceRecord, leftFull_.data());
        }
        MakeFullKeyFromRecordID(rightRecordID, rightFull_.data(), sessionID);
        return CompareFullKeys(leftFull_.data(), rightFull_.data());
      }
      continue;
    }
    if (c.Descending) r = -r;
    if (r != 0) return r;
  }
  return 0;
}

int TKRVRecordKeyRef::CompareFullKeys(const uint8_t* left, const uint8_t* right) {
  const int32_t columns = std::min<int32_t>(CompareColumnCount, static_cast<int32_t>(Columns.size()));
  for (int32_t i = 0; i < columns; ++i) {
    const TColumn& c = Columns[static_cast<size_t>(i)];
    int r = ComparePart(c, i, left, right, c.FullKeyOffset, c.FullPartSize - 1);
    if (c.Descending) r = -r;
    if (r != 0) return r;
  }
  return 0;
}

}  // namespace korvel
