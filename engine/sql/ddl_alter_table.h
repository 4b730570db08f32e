// TKRVDDLAlterTable: ALTER TABLE target, then one of
//   ADD ( elements )                     adds columns (and their indexes); a column may say
//                                        IF NOT EXISTS
//   DROP ( column { , column } )         names or quoted names: the first missing raises 10408,
//                                        a token after a name that is neither "," nor ")"
//                                        10407 "Field name expected, but expression '%s...'
//                                        found ...", a name missing after a comma 10406
//                                        "Unexpected token '%s' found ..."
//   MODIFY ( column definitions )        replaces column definitions; an index element there
//                                        raises 30350 "Not implemented yet"
//   RENAME [COLUMN] old TO new           30352 "Token 'TO' expected ..."
//   RENAME TO new                        renames the table
// ("(" missing: 30226; a column name missing: 30227; a table name missing: 30230). Another
// word raises 30252, the end of the statement 30253 "ADD, DROP or MODIFY keyword expected, but
// '%s' found ..."; a statement without tokens 30261 "Blank SQL command"; tokens after it 20260.
//
// TKRVDDLRenameTable: RENAME [TABLE] target TO new (30355 "Token 'TO' expected ..."; a
// statement without tokens 30354 "Blank SQL command").
#pragma once

#include <string>
#include <vector>

#include "engine/common/memory_manager.h"
#include "engine/sql/ddl_table_manipulation.h"

namespace korvel {

class TKRVLocalCursor;
class TKRVStatementTarget;

enum TKRVAlterAction : uint8_t { aaAddColumns, aaDropColumns, aaModifyColumns, aaRenameColumn, aaRenameTable };

class TKRVDDLAlterTable : public TKRVDDLTableManipulation {
 public:
  using TKRVDDLTableManipulation::TKRVDDLTableManipulation;

  void Parse() override;
  void Execute(TKRVStatementQuery& query, bool requestLive, bool& readOnly) override;
  std::string_view StatementName() const override { return "ALTER TABLE"; }

  TKRVAlterAction Action() const noexcept { return FAction; }
  const std::vector<std::string>& DropFieldNames() const noexcept { return FDropFieldNames; }
  // RENAME COLUMN: the column's name now.
  const std::string& OldFieldName() const noexcept { return FOldFieldName; }
  // The new name of the column or of the table.
  const std::string& NewName() const noexcept { return FNewName; }

 protected:
  // TO name at FToken (`toCode` when TO is missing, `nameCode` when the name is).
  void ParseNewName(int toCode, int nameCode);

  TKRVAlterAction FAction = aaAddColumns;
  std::vector<std::string> FDropFieldNames;
  std::string FOldFieldName;
  std::string FNewName;

 private:
  void ParseDropList();
  void ParseRename();
  // ADD, DROP and MODIFY: a new table with the changed definitions under a name of its own,
  // every row copied into it (30347 "Restructure table error: '%s'" when one cannot be),
  // then the old table deleted and the new one renamed; on an error the old table stays
  // as it was.
  // `oldRow` and `freshRow` are the record buffers of the copy, owned by the caller so that
  // they outlive the cursors.
  void Restructure(const TKRVStatementTarget& target, TKRVLocalCursor& old, KRVBuffer& oldRow, KRVBuffer& freshRow);
};

class TKRVDDLRenameTable : public TKRVDDLAlterTable {
 public:
  using TKRVDDLAlterTable::TKRVDDLAlterTable;

  void Parse() override;
  std::string_view StatementName() const override { return "RENAME TABLE"; }
};

}  // namespace korvel
