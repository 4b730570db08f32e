// The table layer's definitions made from the columns and indexes that CREATE TABLE and
// ALTER TABLE read (ddl_table_manipulation.h).
//
// A column becomes a field: its type and size, the auto-increment and BLOB settings that
// were written (the others keep the field's defaults), and its default value; NOT NULL
// becomes a NOT NULL constraint, MINVALUE / MAXVALUE value limits a CHECK constraint.
// An index becomes an index definition (its columns with direction and case) and, when it
// is the primary or a unique index, the key constraint that the table checks on every
// insert and update. An index written without a name is named by its kind, "C_PK" for the
// primary, "C_Unique" for a unique and "i" for any other index, followed for each column
// by "$" and the column's name.
#pragma once

#include <string_view>

#include "engine/core/constraint_def.h"
#include "engine/core/field_def.h"
#include "engine/core/index_def.h"
#include "engine/sql/ddl_table_manipulation.h"

namespace korvel {

class TKRVLocalCursor;

// Sets `field` from `column` (a new field, or the field a MODIFY replaces).
void DefineField(const TSQLFieldDef& column, TKRVFieldDef& field);
// Appends the constraints that `column` asks for to `constraints`.
void DefineColumnConstraints(const TSQLFieldDef& column, TKRVConstraintDefs& constraints);
// Removes the NOT NULL and CHECK constraints of the field named `fieldName`.
void RemoveColumnConstraints(std::string_view fieldName, TKRVConstraintDefs& constraints);
// Appends `index` to `indexes` and its key constraint to `constraints`.
void DefineIndex(const TSQLIndexDef& index, TKRVIndexDefs& indexes, TKRVConstraintDefs& constraints);
// Appends `columns` and `indexes` to the definitions of `cursor` (not open); 30351 "Field by
// name '%s' already exists" for a column named twice.
void DefineTable(const TSQLFieldDefs& columns, const std::vector<TSQLIndexDef>& indexes, TKRVLocalCursor& cursor);

}  // namespace korvel
