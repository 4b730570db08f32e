/*
 * Turns the parsed column and index definitions of CREATE TABLE and ALTER TABLE into the table
 * layer's field, constraint and index definitions. DefineTable drives the other functions for a
 * new table: each column becomes a field plus its column constraints, offsets are computed once
 * all fields exist, and then each index adds an index definition and, for primary and unique
 * indexes, a key constraint. DefineField, DefineColumnConstraints and RemoveColumnConstraints also
 * serve a single column, where an existing field's constraints are removed before the new ones are
 * added.
 */
#include "engine/sql/table_definition.h"

#include <memory>

#include "engine/access/local_cursor.h"
#include "engine/common/exception.h"
#include "platform/text/case_mapping.h"

namespace korvel {

void DefineField(const TSQLFieldDef& column, TKRVFieldDef& field) {
  field.SetName(column.Name);
  field.SetDataType(column.DataType, column.Size);
  if (column.Increment) field.SetAutoincIncrement(*column.Increment);
  if (column.InitialValue) field.SetAutoincInitialValue(*column.InitialValue);
  if (column.MinValue) field.SetAutoincMinValue(*column.MinValue);
  if (column.MaxValue) field.SetAutoincMaxValue(*column.MaxValue);
  if (column.Cycled) field.SetAutoincCycled(*column.Cycled);
  if (column.BlobBlockSize) field.SetBlobBlockSize(*column.BlobBlockSize);
  if (column.BlobCompressionMode) field.SetBlobCompressionMode(*column.BlobCompressionMode);
  if (column.BlobCompressionAlgorithm) field.SetBlobCompressionAlgorithm(*column.BlobCompressionAlgorithm);
  // The default is always assigned, and cleared to an empty variant when none was written, so a
  // field that is redefined does not keep its old default. The optional settings above, by
  // contrast, leave the field's current value when absent.
  field.SetDefaultValue(column.DefaultValue ? *column.DefaultValue : TKRVVariant());
}

void DefineColumnConstraints(const TSQLFieldDef& column, TKRVConstraintDefs& constraints) {
  // An absent Required counts as not required.
  if (column.Required.value_or(false)) {
    auto notNull = std::make_unique<TKRVConstraintDefNotNull>();
    notNull->Target.Name = column.Name;
    constraints.Add(std::move(notNull));
  }
  // A limit that is present but holds a null value counts as no limit. Both limits go into one
  // CHECK constraint.
  const bool minLimit = column.MinLimit && !column.MinLimit->IsNull();
  const bool maxLimit = column.MaxLimit && !column.MaxLimit->IsNull();
  if (minLimit || maxLimit) {
    auto check = std::make_unique<TKRVConstraintDefCheck>();
    check->Target.Name = column.Name;
    if (minLimit) check->MinValue = *column.MinLimit;
    if (maxLimit) check->MaxValue = *column.MaxLimit;
    constraints.Add(std::move(check));
  }
}

void RemoveColumnConstraints(std::string_view fieldName, TKRVConstraintDefs& constraints) {
  // Runs backwards so that deleting item i does not shift the items still to be visited. Every NOT
  // NULL and CHECK on the field is removed, not only those made from limits.
  for (int i = constraints.Count() - 1; i >= 0; --i) {
    const TKRVConstraintDef& constraint = constraints.GetItem(i);
    const bool ofColumn = constraint.ConstraintType() == ctNotNull || constraint.ConstraintType() == ctCheck;
    if (ofColumn && platform::SameIdentifier(constraint.Target.Name, fieldName)) constraints.Delete(i);
  }
}

void DefineIndex(const TSQLIndexDef& index, TKRVIndexDefs& indexes, TKRVConstraintDefs& constraints) {
  std::string name = index.Name;
  if (name.empty()) {
    // For example, an unnamed unique index on A and B is named "C_Unique$A$B", and an unnamed
    // plain index on A is named "i$A".
    name = index.Primary ? "C_PK" : index.Unique ? "C_Unique" : "i";
    for (const TKRVIndexField& column : index.Fields) name += "$" + column.FieldName;
  }
  TKRVIndexDef& def = indexes.AddCreated();
  def.SetName(name);
  def.SetColumnCount(static_cast<int>(index.Fields.size()));
  for (size_t i = 0; i < index.Fields.size(); ++i) {
    TKRVIndexColumn& column = def.Column(static_cast<int>(i));
    column.FieldName = index.Fields[i].FieldName;
    column.Descending = index.Fields[i].Descending;
    column.CaseInsensitive = index.Fields[i].CaseInsensitive;
  }
  // A primary index is always unique as well.
  def.SetUnique(index.Unique || index.Primary);
  def.SetPrimary(index.Primary);
  if (!def.Unique()) return;
  std::unique_ptr<TKRVConstraintDefUnique> key;
  // The primary key is a TKRVConstraintDefPrimary held through its TKRVConstraintDefUnique base.
  // Its name and target are the index's name, which ties the constraint to that index.
  if (index.Primary) {
    key = std::make_unique<TKRVConstraintDefPrimary>();
  } else {
    key = std::make_unique<TKRVConstraintDefUnique>();
  }
  key->SetName(name);
  key->Target.Name = name;
  for (const TKRVIndexField& column : index.Fields) key->KeyFields.push_back({column.FieldName, 0});
  constraints.Add(std::move(key));
}

void DefineTable(const TSQLFieldDefs& columns, const std::vector<TSQLIndexDef>& indexes, TKRVLocalCursor& cursor) {
  for (const TSQLFieldDef& column : columns) {
    // Checks against the fields already defined, so a name repeated in `columns` throws. The
    // columns before it have already been added by then.
    if (cursor.TableFieldDefs().FindByName(column.Name) != nullptr) throw KRVError(30351, column.Name);
    DefineField(column, cursor.TableFieldDefs().AddCreated());
    DefineColumnConstraints(column, cursor.ConstraintDefs());
  }
  // Runs only after every field exists, so each offset accounts for all the fields before it.
  cursor.TableFieldDefs().ComputeOffsets();
  for (const TSQLIndexDef& index : indexes) DefineIndex(index, cursor.IndexDefs(), cursor.ConstraintDefs());
}

}  // namespace korvel
