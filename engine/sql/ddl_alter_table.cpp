/*
 * Parses and runs ALTER TABLE and RENAME TABLE. Parse sets FAction and its operands from the
 * tokens; Execute either renames through a cursor directly or, for ADD, DROP and MODIFY, builds a
 * second table under the name with $restructure appended. It then copies every row into that
 * table, deletes the old table and gives the new one the old name. Execute owns the record buffers
 * used by the row copy, so that they outlive both cursors. TKRVDDLRenameTable reuses the table
 * rename path through ParseNewName.
 */
#include "engine/sql/ddl_alter_table.h"

#include "engine/access/local_cursor.h"
#include "engine/access/local_session.h"
#include "engine/common/engine_error.h"
#include "engine/common/exception.h"
#include "engine/common/memory_manager.h"
#include "engine/core/constraint_manager.h"
#include "engine/sql/statement_target.h"
#include "engine/sql/table_definition.h"
#include "platform/text/case_mapping.h"

namespace korvel {

void TKRVDDLAlterTable::Parse() {
  if (!ReadToken()) throw KRVError(30261);
  NextToken();
  if (!IsWord(rwTABLE)) RaiseFound(30151);
  NextToken();
  ParseTarget();
  if (IsWord(rwADD) || IsWord(rwMODIFY)) {
    // ADD and MODIFY share the element list parser, which receives true only for ADD.
    FAction = IsWord(rwADD) ? aaAddColumns : aaModifyColumns;
    NextToken();
    ParseElementList(FAction == aaAddColumns);
  } else if (IsWord(rwDROP)) {
    FAction = aaDropColumns;
    NextToken();
    ParseDropList();
  } else if (IsWord(rwRENAME)) {
    NextToken();
    ParseRename();
  } else {
    RaiseFound(AtEnd() ? 30253 : 30252);
  }
  CheckEndOfStatement();
}

void TKRVDDLAlterTable::ParseDropList() {
  if (!IsKind(tktLeftParenthesis)) RaiseExpected(30226, "(");
  NextToken();
  // Only plain or quoted names are accepted, and each name is stored as its token text, unlike
  // ParseNewName, which goes through NameText.
  if (!IsNameToken(FToken, ntQuoted)) RaiseFound(10408);
  while (true) {
    // Names are kept in order and duplicates are not checked here; dropping the same name twice
    // raises 30259 in Restructure, because the field is already gone.
    FDropFieldNames.push_back(FToken.Text);
    NextToken();
    if (IsKind(tktRightParenthesis)) break;
    if (!IsKind(tktComma)) RaiseFound(10407);
    NextToken();
    if (!IsNameToken(FToken, ntQuoted)) RaiseFound(10406);
  }
  // Consumes the closing parenthesis, so CheckEndOfStatement sees whatever follows it.
  NextToken();
}

void TKRVDDLAlterTable::ParseRename() {
  // TO is checked here without being consumed, because ParseNewName expects to find it at FToken.
  if (IsWord(rwTO)) {
    FAction = aaRenameTable;
    ParseNewName(30352, 30230);
    return;
  }
  FAction = aaRenameColumn;
  if (IsWord(rwCOLUMN)) NextToken();
  if (!IsNameToken(FToken, ntQuoted)) RaiseFound(30227);
  FOldFieldName = FToken.Text;
  NextToken();
  ParseNewName(30352, 30227);
}

void TKRVDDLAlterTable::ParseNewName(int toCode, int nameCode) {
  if (!IsWord(rwTO)) RaiseExpected(toCode, "TO");
  NextToken();
  // Only a table's new name may come from a parameter; a column's new name must be a plain or
  // quoted name.
  const unsigned accepted = FAction == aaRenameTable ? ntQuoted | ntParameter : ntQuoted;
  if (!IsNameToken(FToken, accepted)) RaiseFound(nameCode);
  FNewName = NameText(FToken);
  // An empty result of NameText is refused with the same name code.
  if (FNewName.empty()) RaiseFound(nameCode);
  NextToken();
}

void TKRVDDLRenameTable::Parse() {
  if (!ReadToken()) throw KRVError(30354);
  NextToken();
  // TABLE is optional here, unlike in ALTER TABLE.
  if (IsWord(rwTABLE)) NextToken();
  ParseTarget();
  // Set before ParseNewName, which reads FAction to decide whether a parameter is allowed as the
  // new name.
  FAction = aaRenameTable;
  ParseNewName(30355, 30230);
  CheckEndOfStatement();
}

// ---- execution ----------------------------------------------------------------------------

namespace {

// Whether the index uses the field named `name`.
bool IndexUses(const TKRVIndexDef& index, std::string_view name) {
  for (const TKRVIndexColumn& column : index.Columns())
    if (platform::SameIdentifier(column.FieldName, name)) return true;
  return false;
}

// Removes the index definitions that use the field named `name`, with their key constraints.
void RemoveIndexesOf(std::string_view name, TKRVIndexDefs& indexes, TKRVConstraintDefs& constraints) {
  // Walks backwards so that Delete does not shift items still to be visited; the constraints that
  // target the index are removed before the index itself.
  for (int i = indexes.Count() - 1; i >= 0; --i) {
    if (!IndexUses(indexes.GetItem(i), name)) continue;
    const std::string indexName = indexes.GetItem(i).Name();
    for (int c = constraints.Count() - 1; c >= 0; --c)
      if (platform::SameIdentifier(constraints.GetItem(c).Target.Name, indexName)) constraints.Delete(c);
    indexes.Delete(i);
  }
}

// Copies every row of `from` into `to` (both open, on their record buffers), field by field
// through `sources` (for each field of `to`, the field of `from` it takes its value from, or
// -1 for none). A value of another type is converted; a row the new table refuses raises.
// The record buffers `row` and `copy` are the caller's: they must outlive every later close of
// the two cursors, which still reads the BLOB entries of a file table's buffer.
void CopyRows(TKRVLocalCursor& from, TKRVLocalCursor& to, const std::vector<int>& sources, KRVBuffer& row,
              KRVBuffer& copy) {
  // Each buffer is sized to its own table's saved row size and serves as that cursor's record
  // buffer for the whole copy.
  row = KRVBuffer(static_cast<size_t>(from.SavedRowSize()));
  copy = KRVBuffer(static_cast<size_t>(to.SavedRowSize()));
  from.SetRecordBuffer(row.data());
  to.SetRecordBuffer(copy.data());
  TKRVVariant value;
  from.First();
  // The loop stops at the first GetRecord result other than grrOK.
  while (from.GetRecord(grmNext) == grrOK) {
    // The target record is reinitialised for each source row, so fields with no source (-1, the
    // added columns) start from their initial values.
    to.InitRecord(copy.data(), true);
    for (size_t f = 0; f < sources.size(); ++f) {
      const int source = sources[f];
      if (source < 0) continue;
      const TKRVStorageType fromType = from.TableFieldDefs().GetItem(source).StorageType();
      const TKRVStorageType toType = to.TableFieldDefs().GetItem(static_cast<int>(f)).StorageType();
      // Fields of the same storage type are copied directly; differing types go through a
      // TKRVVariant with conversion, except that a BLOB on either side raises 30347 naming the new
      // column.
      if (fromType == toType) {
        from.CopyFieldValue(source, true, to, static_cast<int>(f));
      } else if (IsBlobType(fromType) || IsBlobType(toType)) {
        throw KRVError(30347, "cannot convert column '" + to.TableFieldDefs().GetItem(static_cast<int>(f)).Name() + "'");
      } else {
        from.GetFieldValue(value, source, true);
        to.SetFieldValue(value, static_cast<int>(f), copy.data(), true);
      }
    }
    // A non-zero Post result refuses the row: a failed check reports the cursor's own text, and
    // any other outcome reports its standard text. The pending insert is cancelled before the
    // error is raised.
    if (to.Post(true) != 0) {
      const std::string text = to.ResultCode() == krvCheckFailed ? to.ResultText() : std::string(OutcomeText(to.ResultCode()));
      to.Cancel(true);
      throw KRVError(30347, text);
    }
  }
}

}  // namespace

void TKRVDDLAlterTable::Execute(TKRVStatementQuery& query, bool, bool&) {
  // No action counts rows, so FRowsAffected stays 0.
  FRowsAffected = 0;
  TKRVStatementTarget target(query, StatementName(), FDatabaseName, FInMemory, FTableName);
  switch (FAction) {
    case aaRenameTable: target.RefuseInTransaction(20181, "RenameTable"); break;
    case aaRenameColumn: target.RefuseInTransaction(20179, "RenameField"); break;
    default: target.RefuseInTransaction(20180, "RestructureTable");
  }
  // Declared before the cursor, so that a restructure's record buffers outlive every close of
  // the cursors that read through them, on an error path too.
  KRVBuffer oldRow;
  KRVBuffer freshRow;
  std::unique_ptr<TKRVLocalCursor> cursor = target.MakeCursor();
  switch (FAction) {
    case aaRenameTable:
      // A table rename runs on the closed table, with errors raised under 30265.
      RunWithCause(30265, [&] { cursor->RenameTable(FNewName); });
      return;
    case aaRenameColumn:
      // A column rename needs the table open, and closes it again afterwards.
      cursor->OpenTable();
      RunWithCause(30347, [&] { cursor->RenameField(FOldFieldName, FNewName); });
      cursor->CloseTable();
      return;
    default:
      Restructure(target, *cursor, oldRow, freshRow);
  }
}

void TKRVDDLAlterTable::Restructure(const TKRVStatementTarget& target, TKRVLocalCursor& old, KRVBuffer& oldRow,
                                    KRVBuffer& freshRow) {
  // The old table stays open through the whole copy and is closed only after the copy has
  // succeeded.
  old.OpenTable();
  // The new definitions: the old ones changed as the statement says; `sources` maps each new
  // field to the old field its values come from.
  const std::string newName = FTableName + "$restructure";
  std::unique_ptr<TKRVLocalCursor> fresh = target.MakeCursor(newName);
  TKRVFieldDefs& fields = fresh->TableFieldDefs();
  // Field definitions are copied whole; only indexes that are not Temporary are copied, and
  // constraints go through CopyDefinitions with 30036 as its error code.
  fields.Assign(old.TableFieldDefs());
  for (int i = 0; i < old.IndexDefs().Count(); ++i)
    if (!old.IndexDefs().GetItem(i).Temporary()) fresh->IndexDefs().AddCreated().Assign(old.IndexDefs().GetItem(i));
  TKRVBaseConstraintManager::CopyDefinitions(old.ConstraintDefs(), fresh->ConstraintDefs(), 30036);
  std::vector<int> sources(static_cast<size_t>(fields.Count()));
  // Starts as the identity, where new field i takes old field i: ADD appends -1, DROP erases the
  // dropped slot, and MODIFY leaves the mapping alone. Example: fields a, b, c with b dropped give
  // sources 0, 2.
  for (int i = 0; i < fields.Count(); ++i) sources[static_cast<size_t>(i)] = i;

  switch (FAction) {
    case aaAddColumns:
      for (const TSQLFieldDef& column : FFieldDefs) {
        // A name already present raises 30351, unless the column says IF NOT EXISTS; in that case
        // the column and its constraints are skipped.
        if (fields.FindByName(column.Name) != nullptr) {
          if (column.IfNotExists) continue;
          throw KRVError(30351, column.Name);
        }
        DefineField(column, fields.AddCreated());
        DefineColumnConstraints(column, fresh->ConstraintDefs());
        sources.push_back(-1);
      }
      // Indexes are defined after all the columns, so an index may name a column added in the same
      // list.
      for (const TSQLIndexDef& index : FIndexes) DefineIndex(index, fresh->IndexDefs(), fresh->ConstraintDefs());
      break;
    case aaDropColumns:
      for (const std::string& name : FDropFieldNames) {
        const int i = fields.IndexOfName(name);
        if (i < 0) throw KRVError(30259, name);
        // The last remaining field cannot be dropped, e.g. dropping a and b from a table of a and
        // b raises 40654 at b.
        if (fields.Count() == 1) throw KRVError(40654, FTableName);
        RemoveColumnConstraints(name, fresh->ConstraintDefs());
        RemoveIndexesOf(name, fresh->IndexDefs(), fresh->ConstraintDefs());
        fields.Delete(i);
        // Kept in step with fields, so position i still gives the old source of new field i.
        sources.erase(sources.begin() + i);
      }
      break;
    case aaModifyColumns:
      for (const TSQLFieldDef& column : FFieldDefs) {
        const int i = fields.IndexOfName(column.Name);
        if (i < 0) throw KRVError(30259, column.Name);
        // The definition is replaced in place, so the mapping is unchanged and CopyRows converts
        // old values to the new type.
        DefineField(column, fields.GetItem(i));
        RemoveColumnConstraints(column.Name, fresh->ConstraintDefs());
        DefineColumnConstraints(column, fresh->ConstraintDefs());
      }
      break;
    default:
      throw KRVError(30350);
  }
  // Offsets are recomputed once, after every field has been added, removed or redefined.
  fields.ComputeOffsets();

  // A table left over under the temporary name is deleted first, so that CreateTable can make it
  // anew.
  if (target.Session().TableExists(newName)) target.MakeCursor(newName)->DeleteTable();
  try {
    fresh->CreateTable();
    fresh->OpenTable();
    CopyRows(old, *fresh, sources, oldRow, freshRow);
    fresh->CloseTable();
  } catch (const std::exception& error) {
    try {
      fresh->DeleteTable();
    } catch (...) {
    }
    if (const auto* engine = dynamic_cast<const EKRVException*>(&error); engine && engine->NativeError() == 30347) throw;
    throw KRVError(30347, std::string(error.what()));
  }
  // Reached only after every row was copied: the old table is closed and deleted, and then the new
  // table takes its name.
  old.CloseTable();
  old.DeleteTable();
  fresh->RenameTable(FTableName);
}

}  // namespace korvel
