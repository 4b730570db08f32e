/*
 * Writes a FROM-list reference back out as SQL text, recursing through joins. WriteText handles
 * every kind and adds the alias and password. WriteJoin writes a join's two sides, its join words
 * and its ON or USING part. The two call each other, and WriteJoin adds parentheses only where a
 * nested join would otherwise read back differently.
 */
#include "engine/sql/table_reference.h"

#include "engine/sql/expr_node.h"
#include "engine/sql/sql_union.h"

namespace korvel {

namespace {

std::string_view JoinWords(const TKRVTableReference& join) {
  switch (join.JoinType) {
    // CROSS ignores Natural. An inner join breaks out to the shared NATURAL JOIN / JOIN text
    // below.
    case jtCross: return " CROSS JOIN ";
    case jtLeftOuter: return join.Natural ? " NATURAL LEFT JOIN " : " LEFT JOIN ";
    case jtRightOuter: return join.Natural ? " NATURAL RIGHT JOIN " : " RIGHT JOIN ";
    case jtFullOuter: return join.Natural ? " NATURAL FULL JOIN " : " FULL JOIN ";
    case jtInner: break;
  }
  return join.Natural ? " NATURAL JOIN " : " JOIN ";
}

void WriteAlias(std::string& out, const std::string& alias) {
  if (alias.empty()) return;
  out += " AS ";
  WriteStatementName(out, alias);
}

}  // namespace

// A join's own text, without alias. Joins read left-deep, so a join on the right side needs
// parentheses and one on the left does not.
void TKRVTableReference::WriteJoin(std::string& out) const {
  Left->WriteText(out);
  out += JoinWords(*this);
  // An aliased right join is left to WriteText, which adds its own parentheses and alias. For
  // example, a JOIN (b JOIN c).
  if (Right->Kind == trkJoin && Right->Alias.empty()) {
    out += '(';
    Right->WriteJoin(out);
    out += ')';
  } else {
    Right->WriteText(out);
  }
  // ON and USING are each written whenever present, for example " USING (a, b)".
  if (OnCondition) out += " ON " + OnCondition->Text();
  for (size_t i = 0; i < UsingColumns.size(); ++i) {
    out += i == 0 ? " USING (" : ", ";
    WriteStatementName(out, UsingColumns[i]);
  }
  if (!UsingColumns.empty()) out += ')';
}

// Both are defined here, where TKRVSQLUnion is complete, because destroying the unique_ptr
// SubQuery needs the complete type.
TKRVTableReference::TKRVTableReference() = default;

TKRVTableReference::~TKRVTableReference() = default;

void TKRVTableReference::WriteText(std::string& out) const {
  switch (Kind) {
    case trkJoin:
      if (Alias.empty()) {
        WriteJoin(out);
        return;
      }
      // An aliased join is parenthesised and then falls through to WriteAlias, giving "(a JOIN b)
      // AS x".
      out += '(';
      WriteJoin(out);
      out += ')';
      break;
    case trkDerived:
      out += '(';
      out += SubQuery->Text();
      out += ')';
      break;
    case trkTable:
      if (InMemory) out += "MEMORY ";
      if (!DatabaseName.empty()) {
        WriteStatementName(out, DatabaseName);
        out += '.';
      }
      WriteStatementName(out, TableName);
      break;
  }
  WriteAlias(out, Alias);
  // The password follows the alias and applies only to named tables, as in MEMORY db.t AS x
  // PASSWORD '...'.
  if (Kind == trkTable && !Password.empty()) {
    out += " PASSWORD ";
    WriteQuotedString(out, Password);
  }
}

}  // namespace korvel
