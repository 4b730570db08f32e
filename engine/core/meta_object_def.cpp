#include "engine/core/meta_object_def.h"

#include <algorithm>

#include "engine/common/exception.h"
#include "platform/text/case_mapping.h"

namespace korvel {

void WriteShortString(TKRVStream& stream, std::string_view text, int maxLength) {
  if (text.size() > static_cast<size_t>(maxLength))
    throw KRVError(40015, text, static_cast<int64_t>(text.size()), maxLength);
  stream.WriteByte(static_cast<uint8_t>(text.size()));
  stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

std::string ReadShortString(TKRVStream& stream) {
  const uint8_t length = stream.ReadByte();
  std::string text(length, '\0');
  stream.ReadBuffer(text.data(), length);
  return text;
}

void TKRVMetaObjectDef::Assign(const TKRVMetaObjectDef& source) {
  FName = source.FName;
  FObjectID = source.FObjectID;
  FText = source.FText;
  FTag = source.FTag;
}

void TKRVMetaObjectDef::LoadFromStream(TKRVStream& stream) {
  FName = ReadShortString(stream);
  FObjectID = stream.ReadInt32();
}

void TKRVMetaObjectDef::SaveToStream(TKRVStream& stream) const {
  WriteShortString(stream, FName);
  stream.WriteInt32(FObjectID);
}

// ---- collection ----

TKRVMetaObjectDefs::~TKRVMetaObjectDefs() = default;

int TKRVMetaObjectDefs::Count() const noexcept { return static_cast<int>(FItems.size()); }

bool TKRVMetaObjectDefs::AcceptsItem(const TKRVMetaObjectDef&) const { return true; }

int TKRVMetaObjectDefs::Add(std::unique_ptr<TKRVMetaObjectDef> item) {
  if (!item) throw KRVError(40012, "nil", ClassName());
  if (!AcceptsItem(*item)) throw KRVError(40012, item->ClassName(), ClassName());
  FItems.push_back(std::move(item));
  ItemsChanged();
  return Count() - 1;
}

TKRVMetaObjectDef& TKRVMetaObjectDefs::AddCreated() { throw KRVError(30339, "InternalAddCreated", ClassName()); }

void TKRVMetaObjectDefs::LoadFromStream(TKRVStream& stream) {
  Clear();
  const int32_t count = stream.ReadItemCount(5);  // every item has at least its header
  for (int32_t i = 0; i < count; ++i) AddCreated().LoadFromStream(stream);
  ItemsChanged();
}

void TKRVMetaObjectDefs::SaveToStream(TKRVStream& stream) const {
  stream.WriteInt32(Count());
  for (const auto& item : FItems) item->SaveToStream(stream);
}

void TKRVMetaObjectDefs::Assign(const TKRVMetaObjectDefs& source) {
  if (&source == this) return;
  CheckNamesUnique(source);
  Clear();
  for (int i = 0; i < source.Count(); ++i) AddCreated().Assign(source.GetItem(i));
  ItemsChanged();
}

void TKRVMetaObjectDefs::CheckNamesUnique(const TKRVMetaObjectDefs& source) {
  for (int i = 1; i < source.Count(); ++i) {
    const std::string& name = source.GetItem(i).Name();
    for (int j = 0; j < i; ++j)
      if (platform::SameIdentifier(source.GetItem(j).Name(), name)) throw KRVError(10424, name);
  }
}

void TKRVMetaObjectDefs::ThrowIndexOutOfBounds(int index) { throw KRVError(40011, index); }

void TKRVMetaObjectDefs::Delete(int index) {
  CheckIndex(index);
  FItems.erase(FItems.begin() + index);
  ItemsChanged();
}

void TKRVMetaObjectDefs::Insert(int index, std::unique_ptr<TKRVMetaObjectDef> item) {
  if (index < 0 || index > Count()) throw KRVError(40011, index);
  if (!item) throw KRVError(40012, "nil", ClassName());
  if (!AcceptsItem(*item)) throw KRVError(40012, item->ClassName(), ClassName());
  FItems.insert(FItems.begin() + index, std::move(item));
  ItemsChanged();
}

void TKRVMetaObjectDefs::Move(int curIndex, int newIndex) {
  CheckIndex(curIndex);
  CheckIndex(newIndex);
  if (curIndex == newIndex) return;
  auto item = std::move(FItems[static_cast<size_t>(curIndex)]);
  FItems.erase(FItems.begin() + curIndex);
  FItems.insert(FItems.begin() + newIndex, std::move(item));
  ItemsChanged();
}

void TKRVMetaObjectDefs::Clear() noexcept {
  FItems.clear();
  ItemsChanged();
}

TKRVMetaObjectDef& TKRVMetaObjectDefs::GetItem(int index) const {
  CheckIndex(index);
  return *FItems[static_cast<size_t>(index)];
}

void TKRVMetaObjectDefs::SetItem(int index, std::unique_ptr<TKRVMetaObjectDef> item) {
  CheckIndex(index);
  if (!item) throw KRVError(40012, "nil", ClassName());
  if (!AcceptsItem(*item)) throw KRVError(40012, item->ClassName(), ClassName());
  FItems[static_cast<size_t>(index)] = std::move(item);
  ItemsChanged();
}

int TKRVMetaObjectDefs::IndexOfName(std::string_view name) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (platform::SameIdentifier(FItems[i]->Name(), name)) return static_cast<int>(i);
  return -1;
}

TKRVMetaObjectDef* TKRVMetaObjectDefs::FindByName(std::string_view name) const {
  const int i = IndexOfName(name);
  return i < 0 ? nullptr : FItems[static_cast<size_t>(i)].get();
}

int TKRVMetaObjectDefs::IndexOfObjectID(int32_t id) const noexcept {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->ObjectID() == id) return static_cast<int>(i);
  return -1;
}

TKRVMetaObjectDef* TKRVMetaObjectDefs::FindByObjectID(int32_t id) const noexcept {
  const int i = IndexOfObjectID(id);
  return i < 0 ? nullptr : FItems[static_cast<size_t>(i)].get();
}

}  // namespace korvel
