#include "engine/core/constraint_def.h"

#include "engine/common/exception.h"

namespace korvel {

namespace {

// A name written as n = length + 1 (in a byte or an int32) followed by n bytes: the length
// byte and the characters.
void WriteCountedName(TKRVStream& stream, const std::string& name, bool int32Count) {
  const int maxLength = int32Count ? kMaxShortStringLength : kMaxConstraintNameLength;
  if (name.size() > static_cast<size_t>(maxLength))
    throw KRVError(40015, name, static_cast<int64_t>(name.size()), maxLength);
  const auto n = static_cast<int32_t>(name.size() + 1);
  if (int32Count) {
    stream.WriteInt32(n);
  } else {
    stream.WriteByte(static_cast<uint8_t>(n));
  }
  stream.WriteByte(static_cast<uint8_t>(name.size()));
  stream.WriteBuffer(name.data(), static_cast<int64_t>(name.size()));
}

std::string ReadCountedName(TKRVStream& stream, bool int32Count) {
  const int32_t n = int32Count ? stream.ReadInt32() : stream.ReadByte();
  if (n < 1 || n > kMaxShortStringLength + 1) throw KRVError(40016, n);
  const uint8_t length = stream.ReadByte();
  if (length > n - 1) throw KRVError(40016, length);
  std::string bytes(static_cast<size_t>(n - 1), '\0');
  stream.ReadBuffer(bytes.data(), n - 1);
  bytes.resize(length);
  return bytes;
}

void WriteReferences(TKRVStream& stream, const TKRVConstraintDef& d, bool int32Count) {
  stream.WriteInt32(d.Reference1.ObjectID);
  stream.WriteInt32(d.Reference2.ObjectID);
  stream.WriteInt32(d.Target.ObjectID);
  WriteCountedName(stream, d.Reference1.Name, int32Count);
  WriteCountedName(stream, d.Reference2.Name, int32Count);
  WriteCountedName(stream, d.Target.Name, int32Count);
}

void ReadReferences(TKRVStream& stream, TKRVConstraintDef& d, bool int32Count) {
  d.Reference1.ObjectID = stream.ReadInt32();
  d.Reference2.ObjectID = stream.ReadInt32();
  d.Target.ObjectID = stream.ReadInt32();
  d.Reference1.Name = ReadCountedName(stream, int32Count);
  d.Reference2.Name = ReadCountedName(stream, int32Count);
  d.Target.Name = ReadCountedName(stream, int32Count);
}

}  // namespace

void TKRVConstraintDef::Assign(const TKRVMetaObjectDef& source) {
  TKRVMetaObjectDef::Assign(source);
  const auto* d = dynamic_cast<const TKRVConstraintDef*>(&source);
  if (!d || d == this) return;
  Reference1 = d->Reference1;
  Reference2 = d->Reference2;
  Target = d->Target;
}

void TKRVConstraintDefUnique::Assign(const TKRVMetaObjectDef& source) {
  TKRVConstraintDef::Assign(source);
  if (const auto* d = dynamic_cast<const TKRVConstraintDefUnique*>(&source); d && d != this) KeyFields = d->KeyFields;
}

void TKRVConstraintDefUnique::LoadFromStream(TKRVStream& stream) {
  TKRVMetaObjectDef::LoadFromStream(stream);
  ReadReferences(stream, *this, true);
  const int32_t count = stream.ReadItemCount(9);  // every key field: id, n, length byte
  std::vector<TKRVConstraintReference> keyFields(static_cast<size_t>(count));
  for (TKRVConstraintReference& key : keyFields) {
    key.ObjectID = stream.ReadInt32();
    key.Name = ReadCountedName(stream, true);
  }
  KeyFields = std::move(keyFields);
}

void TKRVConstraintDefUnique::SaveToStream(TKRVStream& stream) const {
  TKRVMetaObjectDef::SaveToStream(stream);
  WriteReferences(stream, *this, true);
  stream.WriteItemCount(KeyFields.size());
  for (const TKRVConstraintReference& key : KeyFields) {
    stream.WriteInt32(key.ObjectID);
    WriteCountedName(stream, key.Name, true);
  }
}

void TKRVConstraintDefNotNull::LoadFromStream(TKRVStream& stream) {
  TKRVMetaObjectDef::LoadFromStream(stream);
  ReadReferences(stream, *this, false);
}

void TKRVConstraintDefNotNull::SaveToStream(TKRVStream& stream) const {
  TKRVMetaObjectDef::SaveToStream(stream);
  WriteReferences(stream, *this, false);
}

void TKRVConstraintDefCheck::Assign(const TKRVMetaObjectDef& source) {
  TKRVConstraintDefNotNull::Assign(source);
  if (const auto* d = dynamic_cast<const TKRVConstraintDefCheck*>(&source); d && d != this) {
    MinValue.Assign(d->MinValue, true);
    MaxValue.Assign(d->MaxValue, true);
  }
}

void TKRVConstraintDefCheck::LoadFromStream(TKRVStream& stream) {
  TKRVConstraintDefNotNull::LoadFromStream(stream);
  MinValue.LoadFromStream(stream);
  MaxValue.LoadFromStream(stream);
}

void TKRVConstraintDefCheck::SaveToStream(TKRVStream& stream) const {
  TKRVConstraintDefNotNull::SaveToStream(stream);
  MinValue.SaveToStream(stream);
  MaxValue.SaveToStream(stream);
}

std::unique_ptr<TKRVConstraintDef> CreateConstraintDef(uint8_t type) {
  switch (type) {
    case ctPrimary: return std::make_unique<TKRVConstraintDefPrimary>();
    case ctUnique: return std::make_unique<TKRVConstraintDefUnique>();
    case ctNotNull: return std::make_unique<TKRVConstraintDefNotNull>();
    case ctCheck: return std::make_unique<TKRVConstraintDefCheck>();
    default: throw KRVError(30316, type);
  }
}

// ---- list ----

std::unique_ptr<TKRVMetaObjectDef> TKRVConstraintDefs::ReadItem(TKRVStream& stream) const {
  std::unique_ptr<TKRVConstraintDef> item = CreateConstraintDef(stream.ReadByte());
  item->LoadFromStream(stream);
  return item;
}

void TKRVConstraintDefs::SaveToStream(TKRVStream& stream) const {
  stream.WriteItemCount(static_cast<size_t>(Count()));
  for (int i = 0; i < Count(); ++i) {
    const TKRVConstraintDef& item = GetItem(i);
    stream.WriteByte(item.ConstraintType());
    item.SaveToStream(stream);
  }
}

std::unique_ptr<TKRVMetaObjectDef> TKRVConstraintDefs::CopyItem(const TKRVMetaObjectDef& item) const {
  std::unique_ptr<TKRVConstraintDef> copy =
      CreateConstraintDef(static_cast<const TKRVConstraintDef&>(item).ConstraintType());
  copy->Assign(item);
  return copy;
}

}  // namespace korvel
