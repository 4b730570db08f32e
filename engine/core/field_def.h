// TKRVFieldDef: one field of a table, and TKRVFieldDefs, the table's ordered field list
// with its record layout.
//
// SetDataType(DeclaredType, Size) derives StorageType (30007 "Unsupported data type '%s'"
// when the declared type has none), MemorySize = GetStorageTypeBufferSize(StorageType, Size)
// and StorageSize (6 for BLOB storage types, else MemorySize). ComputeOffsets lays the fields
// out after the null bitmap (ceil(count / 8) bytes) in order, without padding.
//
// The default value is kept as written (often text); when a default-expression compiler is
// registered and finds an expression in it, DefaultExpression holds the compiled form.
//
// Stream form of a field: header; StorageType (byte); DeclaredType (byte); Size (int32);
// only for BLOB storage types BlobCompressionAlgorithm (byte), BlobCompressionMode (byte),
// BlobBlockSize (int32); AutoincIncrement, AutoincInitialValue, AutoincMinValue,
// AutoincMaxValue (int64 each); AutoincCycled (byte); DefaultValue (value stream form).
// Reading recomputes the sizes and recompiles the default expression. A list is read all
// or nothing and laid out before it takes the place of the old fields.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/default_expression.h"
#include "engine/core/meta_object_def.h"
#include "engine/core/types.h"
#include "engine/core/variant.h"

namespace korvel {

inline constexpr int32_t kDefaultBlobBlockSize = 102400;
// The largest BLOB block size a definition may carry: ten times the largest block that a
// compression mode chooses, so that a damaged definition cannot ask for a huge block.
inline constexpr int32_t kMaxBlobBlockSize = 16 * 1024 * 1024;
inline constexpr int64_t kDefaultAutoincMaxValue = INT64_MAX;

class TKRVFieldDef : public TKRVMetaObjectDef {
 public:
  TKRVFieldDef() = default;
  ~TKRVFieldDef() override;

  // Copies everything except TableFieldNo; copies the default value's bytes and recompiles
  // the default expression.
  void Assign(const TKRVMetaObjectDef& source) override;
  // 40010 when the declared type does not have the stored storage type, 40013 for a size
  // that does not fit a slot, 40018 for a BLOB block size outside 0..kMaxBlobBlockSize.
  void LoadFromStream(TKRVStream& stream) override;
  void SaveToStream(TKRVStream& stream) const override;
  std::string_view ClassName() const override { return "TKRVFieldDef"; }

  // Sets the declared type and size and derives the storage type and slot sizes. 30007 when
  // the declared type has no storage type, 40013 for a size that does not fit a slot.
  void SetDataType(TKRVDeclaredType declaredType, int32_t size);

  TKRVStorageType StorageType() const noexcept { return FStorageType; }
  TKRVDeclaredType DeclaredType() const noexcept { return FDeclaredType; }
  int32_t Size() const noexcept { return FSize; }
  int32_t StorageSize() const noexcept { return FStorageSize; }
  int32_t MemorySize() const noexcept { return FMemorySize; }
  int32_t StorageOffset() const noexcept { return FStorageOffset; }
  void SetStorageOffset(int32_t v) noexcept { FStorageOffset = v; }
  int32_t MemoryOffset() const noexcept { return FMemoryOffset; }
  void SetMemoryOffset(int32_t v) noexcept { FMemoryOffset = v; }
  int32_t TableFieldNo() const noexcept { return FTableFieldNo; }
  void SetTableFieldNo(int32_t v) noexcept { FTableFieldNo = v; }

  const TKRVVariant& DefaultValue() const noexcept { return FDefaultValue; }
  // Copies the value and recompiles the default expression.
  void SetDefaultValue(const TKRVVariant& value);
  // The compiled default expression, or nullptr when the default is a literal.
  IDefaultExpression* DefaultExpression() const noexcept { return FDefaultExpression.get(); }
  // Asks the registered compiler (if any) whether the default value is an expression.
  void CompileDefaultExpression();

  uint8_t BlobCompressionAlgorithm() const noexcept { return FBlobCompressionAlgorithm; }
  void SetBlobCompressionAlgorithm(uint8_t v) noexcept { FBlobCompressionAlgorithm = v; }
  uint8_t BlobCompressionMode() const noexcept { return FBlobCompressionMode; }
  void SetBlobCompressionMode(uint8_t v) noexcept { FBlobCompressionMode = v; }
  int32_t BlobBlockSize() const noexcept { return FBlobBlockSize; }
  void SetBlobBlockSize(int32_t v) noexcept { FBlobBlockSize = v; }

  int64_t AutoincIncrement() const noexcept { return FAutoincIncrement; }
  void SetAutoincIncrement(int64_t v) noexcept { FAutoincIncrement = v; }
  int64_t AutoincInitialValue() const noexcept { return FAutoincInitialValue; }
  void SetAutoincInitialValue(int64_t v) noexcept { FAutoincInitialValue = v; }
  int64_t AutoincMinValue() const noexcept { return FAutoincMinValue; }
  void SetAutoincMinValue(int64_t v) noexcept { FAutoincMinValue = v; }
  int64_t AutoincMaxValue() const noexcept { return FAutoincMaxValue; }
  void SetAutoincMaxValue(int64_t v) noexcept { FAutoincMaxValue = v; }
  bool AutoincCycled() const noexcept { return FAutoincCycled; }
  void SetAutoincCycled(bool v) noexcept { FAutoincCycled = v; }

 private:
  void ComputeSizes();

  TKRVStorageType FStorageType = stNone;
  TKRVDeclaredType FDeclaredType = dtNone;
  int32_t FSize = 0;
  int32_t FStorageSize = 0;
  int32_t FMemorySize = 0;
  int32_t FStorageOffset = 0;
  int32_t FMemoryOffset = 0;
  int32_t FTableFieldNo = 0;
  TKRVVariant FDefaultValue;
  std::unique_ptr<IDefaultExpression> FDefaultExpression;
  uint8_t FBlobCompressionAlgorithm = 0;
  uint8_t FBlobCompressionMode = 0;
  int32_t FBlobBlockSize = kDefaultBlobBlockSize;
  int64_t FAutoincIncrement = 1;
  int64_t FAutoincInitialValue = 0;
  int64_t FAutoincMinValue = 0;
  int64_t FAutoincMaxValue = kDefaultAutoincMaxValue;
  bool FAutoincCycled = false;
};

class TKRVFieldDefs : public TKRVTypedMetaObjectDefs<TKRVFieldDef> {
 public:
  // Lays the fields out after the null bitmap, in order; 40013 when a record would need
  // offsets beyond 32 bits.
  virtual void ComputeOffsets();
  std::string_view ClassName() const override { return "TKRVFieldDefs"; }

  // ceil(Count / 8).
  int32_t NullBitmapSize() const noexcept { return (Count() + 7) / 8; }
  // Bitmap plus the sum of the in-memory slot sizes, and bitmap plus the sum of the stored
  // slot sizes. Both are kept with the offsets: ComputeOffsets and every change of the list
  // make them current, so a field whose type changes after it joined the list counts once
  // the offsets are computed again.
  int32_t MemoryRecordSize() const noexcept { return memoryRecordSize_; }
  int32_t StorageRecordSize() const noexcept { return storageRecordSize_; }

 protected:
  std::unique_ptr<TKRVMetaObjectDef> CreateItem() const override;
  // A field is at least its header (5), types and size (6), counters (33) and a NULL
  // default (2).
  int64_t MinStoredItemSize() const override { return 46; }
  // Lays the fields read out (40013 when they do not fit).
  void PrepareLoaded(const TItems& items) const override;
  void ItemsChanged() noexcept override;

 private:
  int32_t memoryRecordSize_ = 0;
  int32_t storageRecordSize_ = 0;
};

}  // namespace korvel
