#include "engine/core/constraint_manager.h"

#include <string>

#include "engine/common/exception.h"
#include "engine/core/database_data.h"
#include "engine/core/record_layout.h"
#include "engine/core/table_data.h"
#include "platform/os/random.h"
#include "platform/text/case_mapping.h"

namespace korvel {

namespace {

constexpr int64_t kNameSuffixRange = 65535;

bool IsKeyConstraint(const TKRVConstraintDef& def) {
  return def.ConstraintType() == ctPrimary || def.ConstraintType() == ctUnique;
}

// `base`, or while that name is taken in `defs` (by another constraint), `base` followed by
// a random number from 0 to 65534. The base is shortened so that the name keeps at most
// kMaxConstraintNameLength characters with the suffix.
std::string UniqueName(const TKRVConstraintDefs& defs, const TKRVConstraintDef& self, std::string base) {
  auto taken = [&](const std::string& name) {
    for (int i = 0; i < defs.Count(); ++i) {
      const TKRVConstraintDef& other = defs.GetItem(i);
      if (&other != &self && platform::SameIdentifier(other.Name(), name)) return true;
    }
    return false;
  };
  if (base.size() > static_cast<size_t>(kMaxConstraintNameLength)) base.resize(kMaxConstraintNameLength);
  if (!taken(base)) return base;
  const size_t room = static_cast<size_t>(kMaxConstraintNameLength) - 5;
  if (base.size() > room) base.resize(room);
  for (;;) {
    std::string name = base + std::to_string(platform::RandomBelow(kNameSuffixRange));
    if (!taken(name)) return name;
  }
}

}  // namespace

int TKRVBaseConstraintManager::TargetFieldNo(const TKRVConstraintReference& target) const {
  const TKRVFieldDefs& fields = FTableData.FieldDefs();
  const int byID = fields.IndexOfObjectID(target.ObjectID);
  if (byID >= 0 && target.ObjectID >= 0) return byID;
  throw KRVError(30024, target.ObjectID);
}

void TKRVBaseConstraintManager::ResolveOne(TKRVConstraintDef& def, const TKRVConstraintDefs& defs) const {
  const TKRVFieldDefs& fields = FTableData.FieldDefs();
  def.Reference2.Name = FTableData.TableName();
  if (IsKeyConstraint(def)) {
    const bool primary = def.ConstraintType() == ctPrimary;
    auto& key = static_cast<TKRVConstraintDefUnique&>(def);
    const TKRVIndexDef* index = FTableData.IndexManager().IndexDefs().FindByName(def.Target.Name);
    if (index == nullptr) throw KRVError(primary ? 30325 : 30326, def.Target.Name);
    def.Target.ObjectID = index->ObjectID();
    if (key.KeyFields.empty()) {
      for (const TKRVIndexColumn& column : index->Columns())
        key.KeyFields.push_back(TKRVConstraintReference{column.FieldName, 0});
    }
    std::string base = primary ? "C_PK" : "C_Unique";
    for (TKRVConstraintReference& field : key.KeyFields) {
      const TKRVFieldDef* f = fields.FindByName(field.Name);
      if (f == nullptr) throw KRVError(primary ? 30331 : 30332, field.Name);
      field.ObjectID = f->ObjectID();
      base += "$" + f->Name();
    }
    if (def.Name().empty()) def.SetName(UniqueName(defs, def, base));
    return;
  }
  const TKRVFieldDef* field = fields.FindByName(def.Target.Name);
  if (field == nullptr) throw KRVError(30027, def.Target.Name);
  def.Target.ObjectID = field->ObjectID();
  if (def.Name().empty()) {
    const char* kind = def.ConstraintType() == ctNotNull ? "$C_NotNull$" : "$C_Check$";
    def.SetName(UniqueName(defs, def, kind + FTableData.TableName() + "$" + field->Name()));
  }
}

void TKRVBaseConstraintManager::CopyDefinitions(const TKRVConstraintDefs& from, TKRVConstraintDefs& to,
                                                int unknownTypeCode) {
  for (int i = 0; i < from.Count(); ++i) {
    const uint8_t type = from.GetItem(i).ConstraintType();
    if (type != ctPrimary && type != ctUnique && type != ctNotNull && type != ctCheck) throw KRVError(unknownTypeCode);
  }
  TKRVConstraintDefs copy;
  for (int i = 0; i < from.Count(); ++i) {
    std::unique_ptr<TKRVConstraintDef> item = CreateConstraintDef(from.GetItem(i).ConstraintType());
    item->Assign(from.GetItem(i));
    copy.Add(std::move(item));
  }
  to = std::move(copy);
}

void TKRVBaseConstraintManager::Resolve(TKRVConstraintDefs& defs) const {
  for (int i = 0; i < defs.Count(); ++i) ResolveOne(defs.GetItem(i), defs);
}

void TKRVBaseConstraintManager::Assign(const TKRVConstraintDefs& constraintDefs, int unknownTypeCode) {
  TKRVConstraintDefs copy;
  CopyDefinitions(constraintDefs, copy, unknownTypeCode);
  Resolve(copy);
  FConstraintDefs = std::move(copy);
}

void TKRVBaseConstraintManager::LoadFromStream(TKRVStream& stream) {
  TKRVConstraintDefs defs;
  defs.LoadFromStream(stream);
  FConstraintDefs.Assign(defs);
}

void TKRVBaseConstraintManager::AddIndexConstraint(const TKRVIndexDef& indexDef) {
  std::unique_ptr<TKRVConstraintDef> def = CreateConstraintDef(indexDef.Primary() ? ctPrimary : ctUnique);
  def->Target.Name = indexDef.Name();
  def->SetObjectID(FTableData.Database().NextObjectID());
  TKRVConstraintDefs copy;
  CopyDefinitions(FConstraintDefs, copy, 30058);
  const int position = copy.Add(std::move(def));
  ResolveOne(copy.GetItem(position), copy);
  FConstraintDefs = std::move(copy);
}

void TKRVBaseConstraintManager::DropIndexConstraint(int32_t indexID) {
  for (int i = 0; i < FConstraintDefs.Count(); ++i) {
    const TKRVConstraintDef& def = FConstraintDefs.GetItem(i);
    if (IsKeyConstraint(def) && def.Target.ObjectID == indexID) {
      FConstraintDefs.Delete(i);
      return;
    }
  }
}

void TKRVBaseConstraintManager::RenameField(std::string_view oldName, std::string_view newName) {
  for (int i = 0; i < FConstraintDefs.Count(); ++i) {
    TKRVConstraintDef& def = FConstraintDefs.GetItem(i);
    if (IsKeyConstraint(def)) {
      for (TKRVConstraintReference& field : static_cast<TKRVConstraintDefUnique&>(def).KeyFields)
        if (platform::SameIdentifier(field.Name, oldName)) field.Name = newName;
    } else if (platform::SameIdentifier(def.Target.Name, oldName)) {
      def.Target.Name = newName;
    }
  }
}

void TKRVBaseConstraintManager::RenameTable(std::string_view newName) {
  for (int i = 0; i < FConstraintDefs.Count(); ++i) FConstraintDefs.GetItem(i).Reference2.Name = newName;
}

bool TKRVBaseConstraintManager::CheckConstraints(int32_t sessionID, const uint8_t* record, bool raiseErrors,
                                                 const TKRVRecordID& recordID, bool isInsert) {
  for (int i = 0; i < FConstraintDefs.Count(); ++i)
    if (!CheckOne(FConstraintDefs.GetItem(i), sessionID, record, raiseErrors, recordID, isInsert)) return false;
  return true;
}

bool TKRVBaseConstraintManager::CheckOne(const TKRVConstraintDef& def, int32_t sessionID, const uint8_t* record,
                                         bool raiseErrors, const TKRVRecordID& recordID, bool isInsert) {
  const TKRVFieldDefs& fields = FTableData.FieldDefs();
  auto violated = [&](EKRVException error) {
    if (raiseErrors) throw error;
    return false;
  };
  switch (def.ConstraintType()) {
    case ctPrimary:
    case ctUnique: {
      const auto& key = static_cast<const TKRVConstraintDefUnique&>(def);
      if (def.ConstraintType() == ctPrimary) {
        bool allNull = true;
        std::string names;
        for (const TKRVConstraintReference& field : key.KeyFields) {
          const int fieldNo = TargetFieldNo(field);
          allNull = allNull && IsFieldNull(record, fieldNo);
          if (!names.empty()) names += ",";
          names += fields.GetItem(fieldNo).Name();
        }
        if (allNull) return violated(KRVError(30330, def.Name(), names));
      }
      if (FTableData.RecordManager().RecordCount() == 0) return true;
      TKRVBTreeRecordIndex& index = FTableData.IndexManager().OpenIndex(def.Target.ObjectID);
      // On an update the record keeps its own key.
      if (index.HasKey(sessionID, record, isInsert ? nullptr : &recordID)) return violated(KRVError(def.ConstraintType() == ctPrimary ? 30319 : 30320, def.Name()));
      return true;
    }
    case ctNotNull: {
      const int fieldNo = TargetFieldNo(def.Target);
      if (IsFieldNull(record, fieldNo)) return violated(KRVError(30026, def.Name(), fields.GetItem(fieldNo).Name()));
      return true;
    }
    case ctCheck: {
      const auto& check = static_cast<const TKRVConstraintDefCheck&>(def);
      const int fieldNo = TargetFieldNo(def.Target);
      if (IsFieldNull(record, fieldNo)) return true;
      const TKRVFieldDef& f = fields.GetItem(fieldNo);
      TKRVVariant value;
      value.SetData(record + f.MemoryOffset(), f.MemorySize(), f.StorageType(), false);
      // Compare answers 1 when the bound is less than the value and 2 when it is greater.
      if (!check.MinValue.IsNull() && check.MinValue.Compare(value, false, false, false) == kCompareGreater)
        return violated(KRVError(30029, def.Name(), f.Name(), check.MinValue.AsString()));
      if (!check.MaxValue.IsNull() && check.MaxValue.Compare(value, false, false, false) == kCompareLess)
        return violated(KRVError(30030, def.Name(), f.Name(), check.MaxValue.AsString()));
      return true;
    }
  }
  throw KRVError(30036);
}

}  // namespace korvel
