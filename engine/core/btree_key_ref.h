// Key references: the layout of the keys of one B-tree and their order.
//
// TKRVBTreeKeyRef describes the key columns (where each part lies in a stored key and in
// a full, never truncated key) and compares stored keys. Record ids are never part of a
// key comparison; where entries must be totally ordered, ties are broken by CompareRefs.
// TKRVPageKeyRef keys the page indexes: one signed 32-bit page number, a 16-bit count as
// the leaf reference.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/common/memory_manager.h"

namespace korvel {

// Order of leaf references: with 6 bytes (a record id) the signed 32-bit parts, then the
// unsigned 16-bit parts; any other size byte by byte as unsigned values.
int CompareRefs(const uint8_t* a, const uint8_t* b, uint16_t refSize);

class TKRVBTreeKeyRef {
 public:
  struct TColumn {
    int32_t KeyOffset = 0;
    int32_t FullKeyOffset = 0;
    int32_t MemoryOffset = 0;
    int32_t FieldNo = 0;
    int32_t PartSize = 0;
    int32_t FullPartSize = 0;
    int32_t TruncationReserve = 0;  // 0, or 2 for a truncated part
    uint8_t StorageType = 0;
    bool Descending = false;
    bool CaseInsensitive = false;
  };

  virtual ~TKRVBTreeKeyRef() = default;

  // --- virtual operations ---
  virtual void SetColumnCount(int32_t count);
  // -1, 0, +1. RightRecordID (the record Right was taken from) and LeftRecordID may be
  // nullptr; they serve key references whose stored keys can be truncated, when Exact asks
  // for the order of the full values.
  virtual int CompareKeys(const uint8_t* left, const uint8_t* right, const uint8_t* rightRecordID,
                          const uint8_t* leftRecordID, int32_t sessionID, bool exact) = 0;
  // The order of two full keys.
  virtual int CompareFullKeys(const uint8_t* left, const uint8_t* right) = 0;

  // Whether a comparison without Exact can find keys equal that an exact one orders (a
  // compared column is cut short in stored keys).
  bool ComparesTruncatedParts() const {
    for (int32_t i = 0; i < CompareColumnCount && i < static_cast<int32_t>(Columns.size()); ++i)
      if (Columns[static_cast<size_t>(i)].TruncationReserve > 0) return true;
    return false;
  }

  // Zero-filled key buffers.
  KRVBuffer AllocKey() const { return KRVBuffer(static_cast<size_t>(KeySize > 0 ? KeySize : 1)); }
  KRVBuffer AllocFullKey() const { return KRVBuffer(static_cast<size_t>(FullKeySize > 0 ? FullKeySize : 1)); }

  std::vector<TColumn> Columns;
  int32_t KeySize = 0;
  int32_t FullKeySize = 0;
  uint16_t RefSize = 0;
  int32_t CompareColumnCount = 0;
};

class TKRVPageKeyRef : public TKRVBTreeKeyRef {
 public:
  TKRVPageKeyRef();
  int CompareKeys(const uint8_t* left, const uint8_t* right, const uint8_t* rightRecordID,
                  const uint8_t* leftRecordID, int32_t sessionID, bool exact) override;
  int CompareFullKeys(const uint8_t* left, const uint8_t* right) override;
};

}  // namespace korvel
