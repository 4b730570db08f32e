/*
 * Implements the short-string stream helpers, the header's copy and stream form, and the owning
 * collection. Every change to the item list passes CheckAccepts before touching it and ends with
 * ItemsChanged. LoadFromStream and Assign build a whole new list and swap it in through TakeItems
 * only after every item is read or copied and checked, so a throw leaves the old items in place.
 * Lookups by name fold case through platform::SameIdentifier and answer the first match; lookups
 * by object id compare exactly.
 */
#include "engine/core/meta_object_def.h"

#include <algorithm>

#include "engine/common/exception.h"
#include "platform/text/case_mapping.h"

namespace korvel {

void WriteShortString(TKRVStream& stream, std::string_view text, int maxLength) {
  // The length check comes before any write, so an over-long name leaves the stream untouched:
  // with maxLength 255, a 256-character name raises 40015, while 255 still fits the length byte.
  if (text.size() > static_cast<size_t>(maxLength))
    throw KRVError(40015, text, static_cast<int64_t>(text.size()), maxLength);
  stream.WriteByte(static_cast<uint8_t>(text.size()));
  stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

std::string ReadShortString(TKRVStream& stream) {
  // The length byte bounds the name to 0..255 characters; a zero length reads no further bytes.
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
  // Only the name and ObjectID are read, so Text and Tag keep whatever the object already held.
  FName = ReadShortString(stream);
  FObjectID = stream.ReadInt32();
}

void TKRVMetaObjectDef::SaveToStream(TKRVStream& stream) const {
  WriteShortString(stream, FName);
  stream.WriteInt32(FObjectID);
}

// ---- collection ----

TKRVMetaObjectDefs::~TKRVMetaObjectDefs() = default;

int TKRVMetaObjectDefs::Count() const noexcept { return static_cast<int>(items_.size()); }

bool TKRVMetaObjectDefs::AcceptsItem(const TKRVMetaObjectDef&) const { return true; }

void TKRVMetaObjectDefs::CheckAccepts(const TKRVMetaObjectDef* item) const {
  if (item == nullptr) throw KRVError(40012, "nil", ClassName());
  if (!AcceptsItem(*item)) throw KRVError(40012, item->ClassName(), ClassName());
}

void TKRVMetaObjectDefs::TakeItems(TItems&& items) noexcept {
  // After the swap `items` holds the old list; clearing it frees the old definitions before
  // ItemsChanged runs.
  items_.swap(items);
  items.clear();
  ItemsChanged();
}

int TKRVMetaObjectDefs::Add(std::unique_ptr<TKRVMetaObjectDef> item) {
  CheckAccepts(item.get());
  items_.push_back(std::move(item));
  ItemsChanged();
  return Count() - 1;
}

std::unique_ptr<TKRVMetaObjectDef> TKRVMetaObjectDefs::CreateItem() const {
  throw KRVError(30339, "InternalAddCreated", ClassName());
}

TKRVMetaObjectDef& TKRVMetaObjectDefs::AddCreated() {
  std::unique_ptr<TKRVMetaObjectDef> item = CreateItem();
  // The reference is taken before ownership moves into Add; the object keeps its address because
  // the list holds pointers. If Add refuses the item, it is freed and the exception propagates.
  TKRVMetaObjectDef& ref = *item;
  Add(std::move(item));
  return ref;
}

std::unique_ptr<TKRVMetaObjectDef> TKRVMetaObjectDefs::ReadItem(TKRVStream& stream) const {
  std::unique_ptr<TKRVMetaObjectDef> item = CreateItem();
  item->LoadFromStream(stream);
  return item;
}

void TKRVMetaObjectDefs::PrepareLoaded(const TItems&) const {}

void TKRVMetaObjectDefs::LoadFromStream(TKRVStream& stream) {
  // The minimum item size lets the count be refused when the rest of the stream cannot hold that
  // many items, before reserve allocates for it.
  const int32_t count = stream.ReadItemCount(MinStoredItemSize());
  TItems loaded;
  loaded.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    loaded.push_back(ReadItem(stream));
    // A refused item throws here, and the partly loaded list is dropped with the collection
    // unchanged.
    CheckAccepts(loaded.back().get());
  }
  PrepareLoaded(loaded);
  TakeItems(std::move(loaded));
}

void TKRVMetaObjectDefs::SaveToStream(TKRVStream& stream) const {
  stream.WriteItemCount(items_.size());
  for (const auto& item : items_) item->SaveToStream(stream);
}

std::unique_ptr<TKRVMetaObjectDef> TKRVMetaObjectDefs::CopyItem(const TKRVMetaObjectDef& item) const {
  std::unique_ptr<TKRVMetaObjectDef> copy = CreateItem();
  copy->Assign(item);
  return copy;
}

void TKRVMetaObjectDefs::Assign(const TKRVMetaObjectDefs& source) {
  // Assigning a collection to itself changes nothing and skips ItemsChanged.
  if (&source == this) return;
  TItems copies;
  copies.reserve(static_cast<size_t>(source.Count()));
  for (int i = 0; i < source.Count(); ++i) {
    const TKRVMetaObjectDef& item = source.GetItem(i);
    CheckAccepts(&item);
    // Each name is compared with those before it, so the later duplicate is reported: for "ID",
    // "Name", "id" the error names "id" at the third item.
    for (int j = 0; j < i; ++j)
      if (platform::SameIdentifier(source.GetItem(j).Name(), item.Name())) throw KRVError(10424, item.Name());
    copies.push_back(CopyItem(item));
  }
  TakeItems(std::move(copies));
}

void TKRVMetaObjectDefs::ThrowIndexOutOfBounds(int index) { throw KRVError(40011, index); }

void TKRVMetaObjectDefs::Delete(int index) {
  CheckIndex(index);
  items_.erase(items_.begin() + index);
  ItemsChanged();
}

void TKRVMetaObjectDefs::Insert(int index, std::unique_ptr<TKRVMetaObjectDef> item) {
  // Unlike CheckIndex, Count itself is allowed here, which appends.
  if (index < 0 || index > Count()) throw KRVError(40011, index);
  CheckAccepts(item.get());
  items_.insert(items_.begin() + index, std::move(item));
  ItemsChanged();
}

void TKRVMetaObjectDefs::Move(int curIndex, int newIndex) {
  CheckIndex(curIndex);
  CheckIndex(newIndex);
  if (curIndex == newIndex) return;
  // newIndex counts positions after the removal: moving 0 to 2 in [A,B,C] gives [B,C,A].
  auto item = std::move(items_[static_cast<size_t>(curIndex)]);
  items_.erase(items_.begin() + curIndex);
  items_.insert(items_.begin() + newIndex, std::move(item));
  ItemsChanged();
}

void TKRVMetaObjectDefs::Clear() noexcept {
  items_.clear();
  ItemsChanged();
}

TKRVMetaObjectDef& TKRVMetaObjectDefs::GetItem(int index) const {
  CheckIndex(index);
  return *items_[static_cast<size_t>(index)];
}

void TKRVMetaObjectDefs::SetItem(int index, std::unique_ptr<TKRVMetaObjectDef> item) {
  CheckIndex(index);
  CheckAccepts(item.get());
  items_[static_cast<size_t>(index)] = std::move(item);
  ItemsChanged();
}

int TKRVMetaObjectDefs::IndexOfName(std::string_view name) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (platform::SameIdentifier(items_[i]->Name(), name)) return static_cast<int>(i);
  return -1;
}

TKRVMetaObjectDef* TKRVMetaObjectDefs::FindByName(std::string_view name) const {
  const int i = IndexOfName(name);
  return i < 0 ? nullptr : items_[static_cast<size_t>(i)].get();
}

int TKRVMetaObjectDefs::IndexOfObjectID(int32_t id) const noexcept {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i]->ObjectID() == id) return static_cast<int>(i);
  return -1;
}

TKRVMetaObjectDef* TKRVMetaObjectDefs::FindByObjectID(int32_t id) const noexcept {
  const int i = IndexOfObjectID(id);
  return i < 0 ? nullptr : items_[static_cast<size_t>(i)].get();
}

}  // namespace korvel
