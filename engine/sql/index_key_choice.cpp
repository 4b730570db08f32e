/*
 * Chooses an index that can serve a condition on one table. Collect walks only the AND nodes of
 * the condition and gathers each plain field = constant equality whose field belongs to this
 * table, by its name or alias, and whose non-null constant already has that field's storage type.
 * ChooseIndexKey then looks for an index whose first column is one of those fields, preferring a
 * unique index. It returns the index name, the field number and a copy of the constant, or nothing
 * when the condition is null, no equality qualifies or no index starts with a candidate field.
 */
#include "engine/sql/index_key_choice.h"

#include <vector>

#include "engine/access/local_cursor.h"
#include "engine/sql/expr_node_boolean.h"
#include "engine/sql/expr_node_comparison.h"
#include "engine/sql/expr_node_const.h"
#include "engine/sql/expr_node_field.h"
#include "engine/sql/operator_codes.h"
#include "platform/text/case_mapping.h"

namespace korvel {

namespace {

struct Candidate {
  int FieldNo;
  // Points into a constant node of the condition tree, so it stays valid only as long as that tree
  // does; ChooseIndexKey copies the value before returning.
  const TKRVVariant* Value;
};

// The table field that `field` names, or -1.
int FieldOf(const TKRVExprNodeField& field, TKRVLocalCursor& cursor, std::string_view tableName,
            std::string_view alias) {
  const std::string& qualifier = field.Qualifier();
  // An unqualified field is taken to be this table's. A qualifier must match the table name, or
  // the alias when one is given.
  if (!qualifier.empty() && !platform::SameIdentifier(qualifier, tableName) &&
      !(!alias.empty() && platform::SameIdentifier(qualifier, alias)))
    return -1;
  const TKRVFieldDefs& defs = cursor.TableFieldDefs();
  for (int i = 0; i < defs.Count(); ++i)
    if (platform::SameIdentifier(defs.GetItem(i).Name(), field.FieldName())) return i;
  return -1;
}

void Collect(const TKRVExprNode& node, TKRVLocalCursor& cursor, std::string_view tableName, std::string_view alias,
             std::vector<Candidate>& out) {
  // Only boolean AND nodes are descended. Under OR, NOT or any other node nothing is collected, so
  // "a = 1 OR b = 2" gives no candidate.
  if (node.Operator() == opAnd && dynamic_cast<const TKRVExprNodeBoolean*>(&node)) {
    for (int i = 0; i < node.ChildCount(); ++i) Collect(node.Child(i), cursor, tableName, alias, out);
    return;
  }
  const auto* comparison = dynamic_cast<const TKRVExprNodeComparison*>(&node);
  // Only a two-child equality with no quantifier and no prefix form qualifies.
  if (comparison == nullptr || comparison->Operator() != opEqual || comparison->ChildCount() != 2 ||
      comparison->Quantifier() != TKRVExprNodeComparison::qNone ||
      comparison->Prefix() != TKRVExprNodeComparison::PrefixForm::None)
    return;
  // Both orders qualify, so "Sira = 2" and "2 = Sira" give the same candidate.
  for (int side = 0; side < 2; ++side) {
    const auto* field = dynamic_cast<const TKRVExprNodeField*>(&comparison->Child(side));
    auto* constant = dynamic_cast<TKRVExprNodeConst*>(&comparison->Child(1 - side));
    if (field == nullptr || constant == nullptr || field->ReadsSelectItem()) continue;
    const int fieldNo = FieldOf(*field, cursor, tableName, alias);
    if (fieldNo < 0) continue;
    const TKRVVariant& value = constant->GetValue();
    // The constant is not converted: a storage type that differs from the field's drops the
    // candidate.
    if (value.IsNull() || value.DataType() != cursor.TableFieldDefs().GetItem(fieldNo).StorageType()) continue;
    out.push_back({fieldNo, &value});
  }
}

}  // namespace

std::optional<TKRVIndexKeyChoice> ChooseIndexKey(const TKRVExprNode* condition, TKRVLocalCursor& cursor,
                                                 std::string_view tableName, std::string_view alias) {
  if (condition == nullptr) return std::nullopt;
  std::vector<Candidate> candidates;
  Collect(*condition, cursor, tableName, alias, candidates);
  if (candidates.empty()) return std::nullopt;
  const TKRVIndexDefs& indexes = cursor.IndexDefs();
  const TKRVIndexDef* best = nullptr;
  const Candidate* bestCandidate = nullptr;
  for (int i = 0; i < indexes.Count(); ++i) {
    const TKRVIndexDef& index = indexes.GetItem(i);
    // An index with no columns cannot start with a candidate field.
    if (index.ColumnCount() == 0) continue;
    for (const Candidate& candidate : candidates) {
      if (!platform::SameIdentifier(index.Column(0).FieldName,
                                    cursor.TableFieldDefs().GetItem(candidate.FieldNo).Name()))
        continue;
      // The first matching index is kept unless a later unique one replaces a non-unique one.
      // Given a non-unique index and then a unique one, both on candidate fields, the unique one
      // wins. Among several unique indexes, the first found stays.
      if (best == nullptr || (index.Unique() && !best->Unique())) {
        best = &index;
        bestCandidate = &candidate;
      }
    }
  }
  if (best == nullptr) return std::nullopt;
  TKRVIndexKeyChoice choice;
  choice.IndexName = best->Name();
  choice.FieldNo = bestCandidate->FieldNo;
  // Copied out of the condition tree, which owns the constant that the candidate points to.
  choice.Value = *bestCandidate->Value;
  return choice;
}

}  // namespace korvel
