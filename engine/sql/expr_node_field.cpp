/*
 * Evaluates a column reference. SetRowSource searches the row sources from index 0 (the own row)
 * outward, and BindColumn records the source, column position and level; GetValue, GetNumber,
 * GetDataType and GetDataSize then read that column. Once ResolveSelectListReferences points the
 * node at a select-list item, binding is skipped and those calls forward to the item instead.
 */
#include "engine/sql/expr_node_field.h"

#include "engine/common/exception.h"
#include "engine/sql/condition_site.h"
#include "platform/text/case_mapping.h"

namespace korvel {

TKRVExprNodeField::TKRVExprNodeField(std::string qualifier, std::string name, bool inFilter,
                                     const TKRVEngineSettings& settings)
    : TKRVExprNode(0, settings), qualifier_(std::move(qualifier)), name_(std::move(name)), inFilter_(inFilter) {}

std::string TKRVExprNodeField::FullName() const { return qualifier_.empty() ? name_ : qualifier_ + "." + name_; }

// FValue is refilled on each call from the source's current row, so the returned reference follows
// the row; a null flag and missing data both give a NULL of the column's type.
const TKRVVariant& TKRVExprNodeField::GetValue() {
  if (source_) {
    const TKRVValueRef ref = source_->ColumnValue(column_);
    if (ref.IsNull || !ref.Data) {
      FValue.Clear(ref.Type);
    } else {
      FValue.SetData(ref.Data, ref.Size, ref.Type, false);
    }
    return FValue;
  }
  if (selectItem_) return selectItem_->GetValue();
  // Reading before either binding exists raises 30196, whereas GetNumber answers NotNumber in the
  // same state.
  throw KRVError(30196);
}

TKRVNumberResult TKRVExprNodeField::GetNumber(TKRVNumber& number) {
  if (source_) {
    return ReadNumber(source_->ColumnValue(column_), number) ? TKRVNumberResult::Number
                                                             : TKRVNumberResult::NotNumber;
  }
  if (selectItem_) return selectItem_->GetNumber(number);
  return TKRVNumberResult::NotNumber;
}

namespace {

// The position of the column of `source` that the reference names, or -1.
int FindColumn(const TKRVExprRowSource& source, std::string_view qualifier, std::string_view name) {
  const TKRVFieldDefs& defs = source.ColumnDefs();
  for (int i = 0; i < defs.Count(); ++i) {
    // The first column whose name matches and whose table fits the qualifier wins; with no
    // qualifier, the first same-named column is taken.
    if (!platform::SameIdentifier(defs.GetItem(i).Name(), name)) continue;
    if (qualifier.empty() || source.ColumnHasQualifier(i, qualifier)) return i;
  }
  return -1;
}

}  // namespace

void TKRVExprNodeField::SetRowSource(const TKRVExprSources& sources) {
  if (selectItem_) return;
  // Level 0 is searched first, so the own row hides an enclosing query's column of the same name.
  // With sources {own, outer} and the column only in outer, level is 1 and IsOuterReference
  // becomes true.
  for (size_t level = 0; level < sources.size(); ++level) {
    if (!sources[level]) continue;
    const int column = FindColumn(*sources[level], qualifier_, name_);
    if (column >= 0) {
      BindColumn(*sources[level], column, static_cast<int>(level));
      return;
    }
  }
  throw KRVError(inFilter_ ? 30115 : 30197, FullName());
}

void TKRVExprNodeField::BindColumn(TKRVExprRowSource& source, int column, int level) {
  source_ = &source;
  column_ = column;
  level_ = level;
  FValue.Clear(ColumnStorageType());
}

TKRVStorageType TKRVExprNodeField::ColumnStorageType() const noexcept {
  if (!source_) return stNone;
  return source_->ColumnDefs().GetItem(column_).StorageType();
}

TKRVDeclaredType TKRVExprNodeField::GetDataType() const {
  if (source_) return source_->ColumnDefs().GetItem(column_).DeclaredType();
  if (selectItem_) return selectItem_->GetDataType();
  return dtNone;
}

int32_t TKRVExprNodeField::GetDataSize() const {
  if (source_) return source_->ColumnDefs().GetItem(column_).Size();
  if (selectItem_) return selectItem_->GetDataSize();
  return 0;
}

bool TKRVExprNodeField::CanEvaluateAt(const TKRVConditionSite& site) const {
  // A column of an enclosing query is a constant for this query's operators.
  if (IsOuterReference() || selectItem_) return true;
  return site.FindColumn(qualifier_, name_) >= 0;
}

void TKRVExprNodeField::ResolveSelectListReferences(std::span<const TKRVSelectListReference> items) {
  // Only an unqualified name can name an alias. The first matching item is taken, and the
  // item.Node != this test keeps a reference from binding to itself.
  if (!qualifier_.empty()) return;
  for (const auto& item : items) {
    if (item.Node && item.Node != this && platform::SameIdentifier(item.Alias, name_)) {
      selectItem_ = item.Node;
      return;
    }
  }
}

bool TKRVExprNodeField::UsesOnlyColumns(std::string_view names) const {
  size_t start = 0;
  // names is a ';'-separated list, and start <= size lets an empty last entry be tested too. For
  // "T.A;B" with qualifier T and name A, the entry "T.A" splits at its last dot and both parts
  // match, so the answer is true.
  while (start <= names.size()) {
    const size_t end = std::min(names.find(';', start), names.size());
    const std::string_view entry = names.substr(start, end - start);
    const size_t dot = entry.rfind('.');
    if (dot == std::string_view::npos) {
      if (platform::SameIdentifier(entry, name_)) return true;
    } else if (platform::SameIdentifier(entry.substr(dot + 1), name_) &&
               (qualifier_.empty() || platform::SameIdentifier(entry.substr(0, dot), qualifier_))) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

void TKRVExprNodeField::WriteText(std::string& out) const {
  if (!qualifier_.empty()) {
    WriteBracketedName(out, qualifier_);
    out += '.';
  }
  WriteBracketedName(out, name_);
}

void TKRVExprNodeField::DescribeAttributes(std::string& out) const {
  out += ' ';
  out += platform::FoldIdentifier(FullName());
}

}  // namespace korvel
