#include "engine/core/field_def.h"

#include <algorithm>
#include <cassert>

#include "engine/common/exception.h"

namespace korvel {

TKRVFieldDef::~TKRVFieldDef() = default;

void TKRVFieldDef::ComputeSizes() {
  FMemorySize = GetStorageTypeBufferSize(FStorageType, FSize);
  FStorageSize = IsBlobType(FStorageType) ? kBlobStorageSize : FMemorySize;
}

void TKRVFieldDef::SetDataType(TKRVDeclaredType declaredType, int32_t size) {
  const TKRVStorageType storageType = DeclaredTypeToStorageType(declaredType);
  if (storageType == stNone) throw KRVError(30007, DeclaredTypeName(declaredType));
  GetStorageTypeBufferSize(storageType, size);  // rejects a size that does not fit a slot
  FDeclaredType = declaredType;
  FSize = size;
  FStorageType = storageType;
  ComputeSizes();
}

void TKRVFieldDef::SetDefaultValue(const TKRVVariant& value) {
  FDefaultValue.Assign(value, true);
  CompileDefaultExpression();
}

void TKRVFieldDef::CompileDefaultExpression() {
  FDefaultExpression.reset();
  IDefaultExpressionCompiler* compiler = DefaultExpressionCompiler();
  if (compiler && !FDefaultValue.IsNull() && FDefaultValue.IsString()) FDefaultExpression = compiler->Compile(FDefaultValue);
}

void TKRVFieldDef::Assign(const TKRVMetaObjectDef& source) {
  TKRVMetaObjectDef::Assign(source);
  const auto* f = dynamic_cast<const TKRVFieldDef*>(&source);
  if (!f || f == this) return;
  FStorageType = f->FStorageType;
  FDeclaredType = f->FDeclaredType;
  FSize = f->FSize;
  FStorageSize = f->FStorageSize;
  FMemorySize = f->FMemorySize;
  FStorageOffset = f->FStorageOffset;
  FMemoryOffset = f->FMemoryOffset;
  FBlobCompressionAlgorithm = f->FBlobCompressionAlgorithm;
  FBlobCompressionMode = f->FBlobCompressionMode;
  FBlobBlockSize = f->FBlobBlockSize;
  FAutoincIncrement = f->FAutoincIncrement;
  FAutoincInitialValue = f->FAutoincInitialValue;
  FAutoincMinValue = f->FAutoincMinValue;
  FAutoincMaxValue = f->FAutoincMaxValue;
  FAutoincCycled = f->FAutoincCycled;
  SetDefaultValue(f->FDefaultValue);
}

void TKRVFieldDef::LoadFromStream(TKRVStream& stream) {
  TKRVMetaObjectDef::LoadFromStream(stream);
  FStorageType = static_cast<TKRVStorageType>(stream.ReadByte());
  FDeclaredType = static_cast<TKRVDeclaredType>(stream.ReadByte());
  FSize = stream.ReadInt32();
  if (IsBlobType(FStorageType)) {
    FBlobCompressionAlgorithm = stream.ReadByte();
    FBlobCompressionMode = stream.ReadByte();
    FBlobBlockSize = stream.ReadInt32();
  }
  FAutoincIncrement = stream.ReadInt64();
  FAutoincInitialValue = stream.ReadInt64();
  FAutoincMinValue = stream.ReadInt64();
  FAutoincMaxValue = stream.ReadInt64();
  FAutoincCycled = stream.ReadByte() != 0;
  FDefaultValue.LoadFromStream(stream);
  ComputeSizes();
  // Every declared type has exactly one storage type; any other pair is a damaged
  // definition, whose slots the record code would read and write with the wrong width.
  if (DeclaredTypeToStorageType(FDeclaredType) != FStorageType) throw KRVError(40010, static_cast<int32_t>(FStorageType), FSize);
  // A block of the BLOB stream is allocated whole: its size is bounded before it is used.
  if (FBlobBlockSize < 0 || FBlobBlockSize > kMaxBlobBlockSize) throw KRVError(40018, FBlobBlockSize, Name());
  CompileDefaultExpression();
}

void TKRVFieldDef::SaveToStream(TKRVStream& stream) const {
  TKRVMetaObjectDef::SaveToStream(stream);
  stream.WriteByte(FStorageType);
  stream.WriteByte(FDeclaredType);
  stream.WriteInt32(FSize);
  if (IsBlobType(FStorageType)) {
    stream.WriteByte(FBlobCompressionAlgorithm);
    stream.WriteByte(FBlobCompressionMode);
    stream.WriteInt32(FBlobBlockSize);
  }
  stream.WriteInt64(FAutoincIncrement);
  stream.WriteInt64(FAutoincInitialValue);
  stream.WriteInt64(FAutoincMinValue);
  stream.WriteInt64(FAutoincMaxValue);
  stream.WriteByte(FAutoincCycled ? 1 : 0);
  FDefaultValue.SaveToStream(stream);
}

// ---- list ----

namespace {

// Lays `fields` out after the null bitmap: each field's offsets, and the record sizes.
void LayOut(const TKRVMetaObjectDefs::TItems& fields, int32_t& memoryRecordSize, int32_t& storageRecordSize) {
  int64_t memoryOffset = (static_cast<int64_t>(fields.size()) + 7) / 8;
  int64_t storageOffset = memoryOffset;
  for (const auto& item : fields) {
    auto& f = static_cast<TKRVFieldDef&>(*item);
    f.SetMemoryOffset(static_cast<int32_t>(memoryOffset));
    f.SetStorageOffset(static_cast<int32_t>(storageOffset));
    memoryOffset += f.MemorySize();
    storageOffset += f.StorageSize();
    // A record must stay addressable with 32-bit offsets.
    if (memoryOffset > INT32_MAX) throw KRVError(40013, f.Size(), DeclaredTypeName(f.DeclaredType()));
  }
  memoryRecordSize = static_cast<int32_t>(memoryOffset);
  storageRecordSize = static_cast<int32_t>(storageOffset);
}

}  // namespace

std::unique_ptr<TKRVMetaObjectDef> TKRVFieldDefs::CreateItem() const { return std::make_unique<TKRVFieldDef>(); }

void TKRVFieldDefs::PrepareLoaded(const TItems& items) const {
  int32_t memorySize = 0, storageSize = 0;
  LayOut(items, memorySize, storageSize);
}

void TKRVFieldDefs::ComputeOffsets() { LayOut(Items(), memoryRecordSize_, storageRecordSize_); }

void TKRVFieldDefs::ItemsChanged() noexcept {
  int64_t memorySize = NullBitmapSize();
  int64_t storageSize = memorySize;
  for (int i = 0; i < Count(); ++i) {
    const TKRVFieldDef& f = GetItem(i);
    memorySize += f.MemorySize();
    storageSize += f.StorageSize();
  }
  // A stored slot is never larger than its in-memory one.
  assert(storageSize <= memorySize);
  // Until ComputeOffsets refuses it (40013), a list too large for 32-bit offsets shows the
  // largest size rather than a wrapped one.
  memoryRecordSize_ = static_cast<int32_t>(std::min<int64_t>(memorySize, INT32_MAX));
  storageRecordSize_ = static_cast<int32_t>(std::min<int64_t>(storageSize, INT32_MAX));
}

}  // namespace korvel
