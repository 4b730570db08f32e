/*
 * Rebuilds SQL text describing a table from the engine's own definitions. OpenDefinitions opens a
 * read-only cursor on the table. SchemaText then reads the field defs, scans the constraint defs
 * for each field's NOT NULL and walks the index defs. The primary index goes inside CREATE TABLE,
 * and every other non-temporary index becomes a CREATE INDEX after it. Each call opens its own
 * cursor, which is destroyed when the call returns, and the text stays in code page 1254 for the
 * caller to convert.
 */
#include "tools/korvel/schema_text.h"

#include "engine/access/local_cursor.h"
#include "engine/core/constraint_def.h"
#include "platform/text/case_mapping.h"

namespace korvel::shell {

namespace {

std::unique_ptr<TKRVLocalCursor> OpenDefinitions(TKRVLocalSession& session, const std::string& tableName) {
  auto cursor = std::make_unique<TKRVLocalCursor>(session);
  TKRVLocalCursorOptions options;
  options.TableName = tableName;
  options.ReadOnly = true;
  cursor->SetOptions(options);
  cursor->OpenTable();
  return cursor;
}

// Scans every constraint for a ctNotNull whose target matches by SameIdentifier, once per field.
bool NotNull(TKRVLocalCursor& cursor, const std::string& field) {
  for (int i = 0; i < cursor.ConstraintDefs().Count(); ++i) {
    const TKRVConstraintDef& c = cursor.ConstraintDefs().GetItem(i);
    if (c.ConstraintType() == ctNotNull && platform::SameIdentifier(c.Target.Name, field)) return true;
  }
  return false;
}

// Columns a, descending, and b, case-insensitive, give (a DESC, b NOCASE).
std::string IndexColumns(const TKRVIndexDef& index) {
  std::string out = "(";
  for (int i = 0; i < index.ColumnCount(); ++i) {
    const TKRVIndexColumn& column = index.Column(i);
    out += (i > 0 ? ", " : "") + column.FieldName;
    if (column.Descending) out += " DESC";
    if (column.CaseInsensitive) out += " NOCASE";
  }
  return out + ")";
}

}  // namespace

std::string SchemaText(TKRVLocalSession& session, const std::string& tableName) {
  std::unique_ptr<TKRVLocalCursor> cursor = OpenDefinitions(session, tableName);
  std::string out = "CREATE TABLE " + tableName + " (";
  const TKRVFieldDefs& fields = cursor->TableFieldDefs();
  for (int i = 0; i < fields.Count(); ++i) {
    const TKRVFieldDef& field = fields.GetItem(i);
    out += (i > 0 ? ",\n  " : "\n  ") + field.Name() + " " + std::string(DeclaredTypeName(field.DeclaredType()));
    const TKRVStorageType type = field.StorageType();
    // Only string and byte types carry a size, e.g. VARCHAR(12); other types are written without
    // one.
    if (IsStringType(type) || type == stBytes || type == stVarBytes) out += "(" + std::to_string(field.Size()) + ")";
    if (NotNull(*cursor, field.Name())) out += " NOT NULL";
    // The default is appended as AsString gives it, without quoting.
    if (!field.DefaultValue().IsNull()) out += " DEFAULT " + field.DefaultValue().AsString();
  }
  std::string indexes;
  for (int i = 0; i < cursor->IndexDefs().Count(); ++i) {
    const TKRVIndexDef& index = cursor->IndexDefs().GetItem(i);
    // Temporary indexes are left out here and in IndexNames.
    if (index.Temporary()) continue;
    if (index.Primary()) {
      out += ",\n  PRIMARY KEY " + IndexColumns(index);
    } else {
      indexes += std::string("CREATE ") + (index.Unique() ? "UNIQUE " : "") + "INDEX " + index.Name() + " ON " +
                 tableName + " " + IndexColumns(index) + ";\n";
    }
  }
  return out + "\n);\n" + indexes;
}

// Unlike SchemaText, this list includes the primary index.
std::vector<std::string> IndexNames(TKRVLocalSession& session, const std::string& tableName) {
  std::unique_ptr<TKRVLocalCursor> cursor = OpenDefinitions(session, tableName);
  std::vector<std::string> names;
  for (int i = 0; i < cursor->IndexDefs().Count(); ++i)
    if (!cursor->IndexDefs().GetItem(i).Temporary()) names.push_back(cursor->IndexDefs().GetItem(i).Name());
  return names;
}

}  // namespace korvel::shell
