// TKRVMetaObjectDef: the base of every schema definition (fields, indexes, constraints), and
// TKRVMetaObjectDefs, the ordered collection that owns definitions and finds them by name
// (without regard to case, through the identifier fold) or by object id.
//
// A definition has a Name (a short string: at most 255 characters, stored with a length
// byte), an ObjectID (-1 until the database assigns one), and Text and Tag, which are
// copied by Assign but never stored.
//
// Stream form of the header: name length (byte), the name's characters, ObjectID (int32).
// Stream form of a collection: item count (int32), then the items.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/common/stream.h"

namespace korvel {

// Longest name a length byte can carry.
inline constexpr int kMaxShortStringLength = 255;

class TKRVMetaObjectDef {
 public:
  TKRVMetaObjectDef() = default;
  TKRVMetaObjectDef(const TKRVMetaObjectDef&) = delete;
  TKRVMetaObjectDef& operator=(const TKRVMetaObjectDef&) = delete;
  virtual ~TKRVMetaObjectDef() = default;

  // Copies the definition (every subclass copies its own fields after the base's).
  virtual void Assign(const TKRVMetaObjectDef& source);
  // Reads the stream form. A name length beyond the stream raises the stream's error.
  virtual void LoadFromStream(TKRVStream& stream);
  // Writes the stream form; 40015 for a name longer than 255 characters.
  virtual void SaveToStream(TKRVStream& stream) const;

  // The class name used in messages.
  virtual std::string_view ClassName() const { return "TKRVMetaObjectDef"; }

  const std::string& Name() const noexcept { return FName; }
  void SetName(std::string_view name) { FName = name; }
  int32_t ObjectID() const noexcept { return FObjectID; }
  void SetObjectID(int32_t id) noexcept { FObjectID = id; }
  const std::string& Text() const noexcept { return FText; }
  void SetText(std::string_view text) { FText = text; }
  int32_t Tag() const noexcept { return FTag; }
  void SetTag(int32_t tag) noexcept { FTag = tag; }

 private:
  std::string FName;
  int32_t FObjectID = -1;
  std::string FText;
  int32_t FTag = -1;
};

// Short-string stream helpers shared by the definitions.
// Writes a length byte and the characters; 40015 when longer than `maxLength`.
void WriteShortString(TKRVStream& stream, std::string_view text, int maxLength = kMaxShortStringLength);
std::string ReadShortString(TKRVStream& stream);

class TKRVMetaObjectDefs {
 public:
  using TItems = std::vector<std::unique_ptr<TKRVMetaObjectDef>>;

  TKRVMetaObjectDefs() = default;
  TKRVMetaObjectDefs(const TKRVMetaObjectDefs&) = delete;
  TKRVMetaObjectDefs& operator=(const TKRVMetaObjectDefs&) = delete;
  TKRVMetaObjectDefs(TKRVMetaObjectDefs&&) noexcept = default;
  TKRVMetaObjectDefs& operator=(TKRVMetaObjectDefs&&) noexcept = default;
  virtual ~TKRVMetaObjectDefs();

  virtual int Count() const noexcept;
  // Appends, taking ownership; answers the index. 40012 for an item of a class that
  // the collection does not hold.
  virtual int Add(std::unique_ptr<TKRVMetaObjectDef> item);
  // Creates an item of the collection's class (CreateItem), appends and answers it.
  virtual TKRVMetaObjectDef& AddCreated();
  // Replaces the items by those of the stream form, all or nothing: the items are read
  // into a new list (ReadItem), checked (PrepareLoaded) and only then take the place of
  // the old ones, so a failure leaves the collection as it was. 40014 for a negative count
  // or one that the rest of the stream cannot hold.
  virtual void LoadFromStream(TKRVStream& stream);
  // 40014 for more items than a stored count can say.
  virtual void SaveToStream(TKRVStream& stream) const;
  // Replaces the items by a copy of every item of `source` (CopyItem), all or nothing: an
  // item of a class that the collection does not hold (40012) or a name that `source` holds
  // twice (10424 "Duplicate field name %s") is refused before anything changes.
  virtual void Assign(const TKRVMetaObjectDefs& source);
  // Frees and removes an item.
  virtual void Delete(int index);
  // Inserts at `index` (0..Count), taking ownership.
  virtual void Insert(int index, std::unique_ptr<TKRVMetaObjectDef> item);
  virtual void Move(int curIndex, int newIndex);
  virtual void Clear() noexcept;

  virtual std::string_view ClassName() const { return "TKRVMetaObjectDefs"; }

  // 40011 "List index out of bounds (%d)" for an index outside 0..Count-1.
  TKRVMetaObjectDef& GetItem(int index) const;
  // Replaces (and frees) the item at `index`.
  void SetItem(int index, std::unique_ptr<TKRVMetaObjectDef> item);
  // First item whose name equals `name` without regard to case; -1 when none.
  int IndexOfName(std::string_view name) const;
  TKRVMetaObjectDef* FindByName(std::string_view name) const;
  int IndexOfObjectID(int32_t id) const noexcept;
  TKRVMetaObjectDef* FindByObjectID(int32_t id) const noexcept;

 protected:
  // A new item of the collection's class. The base raises 30339 "The method '%s' not
  // overrided in class '%s'".
  virtual std::unique_ptr<TKRVMetaObjectDef> CreateItem() const;
  // Reads one item of the stream form: the base, a new item (CreateItem) that reads itself.
  virtual std::unique_ptr<TKRVMetaObjectDef> ReadItem(TKRVStream& stream) const;
  // The fewest bytes an item's stream form takes: every item has at least its header.
  virtual int64_t MinStoredItemSize() const { return 5; }
  // Called with the items just read, before they replace the collection's; raises to
  // refuse them. The base accepts them.
  virtual void PrepareLoaded(const TItems& items) const;
  // A copy of `item` for Assign: the base, a new item (CreateItem) that assigns itself.
  virtual std::unique_ptr<TKRVMetaObjectDef> CopyItem(const TKRVMetaObjectDef& item) const;
  // Whether the collection holds items of the class of `item`.
  virtual bool AcceptsItem(const TKRVMetaObjectDef& item) const;
  // Called after every change of the collection's items (add, insert, delete, move, clear,
  // replace, and at the end of a copy or a read), so that a collection can keep figures
  // derived from its items current. The base keeps none.
  virtual void ItemsChanged() noexcept {}
  const TItems& Items() const noexcept { return items_; }
  // 40011 for an index outside 0..Count-1.
  void CheckIndex(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= items_.size()) ThrowIndexOutOfBounds(index);
  }

 private:
  [[noreturn]] static void ThrowIndexOutOfBounds(int index);
  // 40012 unless the collection holds items of the class of `item` (nullptr: none).
  void CheckAccepts(const TKRVMetaObjectDef* item) const;
  // Takes `items` in place of the old items, which are freed.
  void TakeItems(TItems&& items) noexcept;

  TItems items_;
};

// A collection of one kind of definition: the item access of TKRVMetaObjectDefs typed as
// `Item`, and only items of that class (or a subclass) accepted.
template <class Item>
class TKRVTypedMetaObjectDefs : public TKRVMetaObjectDefs {
 public:
  Item& AddCreated() override { return static_cast<Item&>(TKRVMetaObjectDefs::AddCreated()); }
  Item& GetItem(int index) const { return static_cast<Item&>(TKRVMetaObjectDefs::GetItem(index)); }
  void SetItem(int index, std::unique_ptr<Item> item) { TKRVMetaObjectDefs::SetItem(index, std::move(item)); }
  Item* FindByName(std::string_view name) const { return static_cast<Item*>(TKRVMetaObjectDefs::FindByName(name)); }
  Item* FindByObjectID(int32_t id) const noexcept {
    return static_cast<Item*>(TKRVMetaObjectDefs::FindByObjectID(id));
  }

 protected:
  bool AcceptsItem(const TKRVMetaObjectDef& item) const override { return dynamic_cast<const Item*>(&item) != nullptr; }
};

}  // namespace korvel
