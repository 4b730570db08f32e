// Constraint definitions of a table and their list.
//
//   ConstraintType 0  TKRVConstraintDefPrimary (a unique key that is the primary key)
//                  2  TKRVConstraintDefUnique  (Target: the index; KeyFields: its columns)
//                  3  TKRVConstraintDefNotNull (Target: the field)
//                  4  TKRVConstraintDefCheck   (Target: the field; MinValue, MaxValue,
//                                               each NULL when there is no bound)
// Each has three (name, object id) references: Reference1 (stored, left empty with id 0),
// Reference2 (the table) and Target.
//
// Stream forms (after the definition header):
//   NOT NULL: the object ids of Reference1, Reference2, Target (int32 each); then the three
//             names, each as n = name length + 1 (byte) followed by n bytes: the length
//             byte and the characters. So names here have at most 254 characters.
//   CHECK:    as NOT NULL, then MinValue and MaxValue (value stream forms).
//   UNIQUE and PRIMARY KEY: the three object ids (int32 each); the three names, each as
//             n = name length + 1 (int32) followed by n bytes (length byte and characters);
//             the key field count (int32); per key field its object id (int32), n (int32)
//             and n bytes.
// In a list every item is preceded by its ConstraintType (byte); an unknown type raises
// 30316 "Unknown Constraint Type: '%d'". A list is read all or nothing, and a copy of a
// list (Assign) recreates every item with the class of its ConstraintType.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/meta_object_def.h"
#include "engine/core/variant.h"

namespace korvel {

enum TKRVConstraintType : uint8_t {
  ctPrimary = 0,
  ctUnique = 2,
  ctNotNull = 3,
  ctCheck = 4,
};

// Longest name in the NOT NULL and CHECK stream forms (its length + 1 is one byte).
inline constexpr int kMaxConstraintNameLength = 254;

struct TKRVConstraintReference {
  std::string Name;
  int32_t ObjectID = 0;
  friend bool operator==(const TKRVConstraintReference&, const TKRVConstraintReference&) = default;
};

class TKRVConstraintDef : public TKRVMetaObjectDef {
 public:
  explicit TKRVConstraintDef(TKRVConstraintType type) noexcept : FConstraintType(type) {}

  void Assign(const TKRVMetaObjectDef& source) override;
  std::string_view ClassName() const override { return "TKRVConstraintDef"; }

  TKRVConstraintType ConstraintType() const noexcept { return FConstraintType; }

  TKRVConstraintReference Reference1;
  TKRVConstraintReference Reference2;
  TKRVConstraintReference Target;

 private:
  TKRVConstraintType FConstraintType;
};

class TKRVConstraintDefUnique : public TKRVConstraintDef {
 public:
  TKRVConstraintDefUnique() noexcept : TKRVConstraintDef(ctUnique) {}

  void Assign(const TKRVMetaObjectDef& source) override;
  void LoadFromStream(TKRVStream& stream) override;
  void SaveToStream(TKRVStream& stream) const override;
  std::string_view ClassName() const override { return "TKRVConstraintDefUnique"; }

  std::vector<TKRVConstraintReference> KeyFields;

 protected:
  explicit TKRVConstraintDefUnique(TKRVConstraintType type) noexcept : TKRVConstraintDef(type) {}
};

class TKRVConstraintDefPrimary : public TKRVConstraintDefUnique {
 public:
  TKRVConstraintDefPrimary() noexcept : TKRVConstraintDefUnique(ctPrimary) {}
  std::string_view ClassName() const override { return "TKRVConstraintDefPrimary"; }
};

class TKRVConstraintDefNotNull : public TKRVConstraintDef {
 public:
  TKRVConstraintDefNotNull() noexcept : TKRVConstraintDef(ctNotNull) {}

  void LoadFromStream(TKRVStream& stream) override;
  void SaveToStream(TKRVStream& stream) const override;
  std::string_view ClassName() const override { return "TKRVConstraintDefNotNull"; }

 protected:
  explicit TKRVConstraintDefNotNull(TKRVConstraintType type) noexcept : TKRVConstraintDef(type) {}
};

class TKRVConstraintDefCheck : public TKRVConstraintDefNotNull {
 public:
  TKRVConstraintDefCheck() noexcept : TKRVConstraintDefNotNull(ctCheck) {}

  void Assign(const TKRVMetaObjectDef& source) override;
  void LoadFromStream(TKRVStream& stream) override;
  void SaveToStream(TKRVStream& stream) const override;
  std::string_view ClassName() const override { return "TKRVConstraintDefCheck"; }

  TKRVVariant MinValue;
  TKRVVariant MaxValue;
};

// A new definition of the class of `type`; 30316 for an unknown type.
std::unique_ptr<TKRVConstraintDef> CreateConstraintDef(uint8_t type);

class TKRVConstraintDefs : public TKRVTypedMetaObjectDefs<TKRVConstraintDef> {
 public:
  void SaveToStream(TKRVStream& stream) const override;
  std::string_view ClassName() const override { return "TKRVConstraintDefs"; }

 protected:
  // The type byte, then an item of that type's class (30316 for an unknown type).
  std::unique_ptr<TKRVMetaObjectDef> ReadItem(TKRVStream& stream) const override;
  // Type byte and header.
  int64_t MinStoredItemSize() const override { return 6; }
  // A new item of the class of the item's ConstraintType.
  std::unique_ptr<TKRVMetaObjectDef> CopyItem(const TKRVMetaObjectDef& item) const override;
};

}  // namespace korvel
