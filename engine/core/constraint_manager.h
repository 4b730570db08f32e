// TKRVBaseConstraintManager: the constraint definitions of a table and their checks.
//
// Taking definitions resolves their targets: a PRIMARY KEY or UNIQUE constraint names an
// index (30325 primary, 30326 unique: "Index '%s' not found") and key fields (30331 / 30332
// "Field '%s' not found"); a NOT NULL or CHECK constraint names a field (30027), whose
// object id is stored in the target. Unnamed NOT NULL and CHECK constraints are named
// "$C_NotNull$" (or "$C_Check$") + table + "$" + field, unnamed keys "C_PK" (or "C_Unique")
// followed by "$" and each key field; a name already used gets a random number from 0 to
// 65534 appended (the base is shortened first so that the name keeps at most 254
// characters). Types other than 0, 2, 3 and 4 are refused with the table's code.
//
// CheckConstraints tests a record against every constraint in list order:
//   PRIMARY KEY  every key field NULL: 30330; the key held by another record: 30319
//   UNIQUE       the key held by another record: 30320
//   NOT NULL     the field NULL: 30026
//   CHECK        a non-NULL value below MinValue: 30029, above MaxValue: 30030
// (duplicates are not looked for in an empty table; on an update a record keeps its own
// key). A target field that no longer exists raises 30024, any other type 30036. With
// RaiseErrors false the first violation answers false instead.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/common/stream.h"
#include "engine/core/constraint_def.h"
#include "engine/core/index_def.h"
#include "engine/core/record_id.h"

namespace korvel {

class TKRVTableData;

class TKRVBaseConstraintManager {
 public:
  explicit TKRVBaseConstraintManager(TKRVTableData& tableData) noexcept : FTableData(tableData) {}
  TKRVBaseConstraintManager(const TKRVBaseConstraintManager&) = delete;
  TKRVBaseConstraintManager& operator=(const TKRVBaseConstraintManager&) = delete;
  virtual ~TKRVBaseConstraintManager() = default;

  // Copies every definition of `from` into `to` (emptied first). Unlike Assign of the list it
  // accepts unnamed definitions, which the table names when it takes them; `unknownTypeCode`
  // is raised for a type other than 0, 2, 3, 4, with `to` unchanged.
  static void CopyDefinitions(const TKRVConstraintDefs& from, TKRVConstraintDefs& to, int unknownTypeCode);

  TKRVConstraintDefs& ConstraintDefs() noexcept { return FConstraintDefs; }
  const TKRVConstraintDefs& ConstraintDefs() const noexcept { return FConstraintDefs; }

  // Takes a copy of the definitions (Reference2 named after the table), resolves their
  // targets and names the unnamed ones; a refused list leaves the current one in place.
  // `unknownTypeCode` is raised for a type other than 0, 2, 3, 4.
  void Assign(const TKRVConstraintDefs& constraintDefs, int unknownTypeCode);
  // Checks `record` (see above); `recordID` is the record being updated (ignored on insert).
  bool CheckConstraints(int32_t sessionID, const uint8_t* record, bool raiseErrors, const TKRVRecordID& recordID,
                        bool isInsert);
  // The constraint a unique or primary index implies, with a new object id, resolved.
  void AddIndexConstraint(const TKRVIndexDef& indexDef);
  // Drops the first UNIQUE or PRIMARY KEY constraint whose target is the index.
  void DropIndexConstraint(int32_t indexID);
  // Field and table names in the references follow a rename.
  void RenameField(std::string_view oldName, std::string_view newName);
  void RenameTable(std::string_view newName);

  void SaveToStream(TKRVStream& stream) const { FConstraintDefs.SaveToStream(stream); }
  void LoadFromStream(TKRVStream& stream);

 private:
  // Resolves and names every constraint of `defs`.
  void Resolve(TKRVConstraintDefs& defs) const;
  void ResolveOne(TKRVConstraintDef& def, const TKRVConstraintDefs& defs) const;
  // False (or raises) when `def` rejects the record.
  bool CheckOne(const TKRVConstraintDef& def, int32_t sessionID, const uint8_t* record, bool raiseErrors,
                const TKRVRecordID& recordID, bool isInsert);
  // The field number of a target field (30024 when it no longer exists).
  int TargetFieldNo(const TKRVConstraintReference& target) const;

  TKRVTableData& FTableData;
  TKRVConstraintDefs FConstraintDefs;
};

}  // namespace korvel
