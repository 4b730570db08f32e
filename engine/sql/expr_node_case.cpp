/*
 * Evaluates CASE in its simple and searched forms, and COALESCE, all held as one flat child list.
 * The list holds an optional input, then WHEN/THEN pairs, then an optional ELSE, or else only the
 * COALESCE arguments. The builder methods must be called in that order, because the ELSE is found
 * as the last child and the pairs by their position. GetDataType merges the result children's
 * declared types, ResultType caches that as a storage type until the next Prepare, and SetResult
 * converts each chosen value to it.
 */
#include "engine/sql/expr_node_case.h"

#include <algorithm>

#include "engine/common/exception.h"
#include "engine/core/common_type.h"
#include "engine/core/value_compare.h"

namespace korvel {

void TKRVExprNodeCase::SetInput(TKRVExprNodePtr input) {
  AddChild(std::move(input));
  hasInput_ = true;
}

void TKRVExprNodeCase::AddWhen(TKRVExprNodePtr when, TKRVExprNodePtr then) {
  AddChild(std::move(when));
  AddChild(std::move(then));
  ++whenCount_;
}

void TKRVExprNodeCase::SetElse(TKRVExprNodePtr otherwise) {
  AddChild(std::move(otherwise));
  hasElse_ = true;
}

void TKRVExprNodeCase::AddCoalesceArgument(TKRVExprNodePtr argument) {
  AddChild(std::move(argument));
  coalesce_ = true;
}

// E.g. with the first WHEN at index 1, two pairs and an ELSE, indexes 2, 4 and 5 are results; the
// input and the WHEN operands are not.
bool TKRVExprNodeCase::IsResult(int index) const noexcept {
  if (coalesce_) return true;
  if (hasElse_ && index == ChildCount() - 1) return true;
  const int first = FirstWhen();
  return index >= first && (index - first) % 2 == 1 && index < first + 2 * whenCount_;
}

void TKRVExprNodeCase::Prepare() {
  TKRVExprNode::Prepare();
  // Forces ResultType to recompute from the children on the next evaluation.
  typed_ = false;
}

TKRVStorageType TKRVExprNodeCase::ResultType() {
  if (!typed_) {
    // GetDataType raises 30283 when two result types have no common type; that case is cached as
    // stNone instead of failing each evaluation.
    try {
      resultType_ = DeclaredTypeToStorageType(GetDataType());
    } catch (const EKRVException&) {
      resultType_ = stNone;  // results without a common type keep their own
    }
    typed_ = true;
  }
  return resultType_;
}

// A NULL takes the result type. A fixed-size value of another fixed-size type is converted through
// a zeroed buffer, e.g. an integer THEN when the common type is a floating type. Other values are
// copied as they are.
const TKRVVariant& TKRVExprNodeCase::SetResult(const TKRVVariant& value) {
  const TKRVStorageType type = ResultType();
  if (value.IsNull()) {
    SetNullValue(FValue, type != stNone ? type : value.DataType());
  } else if (IsFixedSizeType(type) && IsFixedSizeType(value.DataType()) && value.DataType() != type) {
    uint8_t bytes[16] = {};
    value.ReadFixed(type, bytes, Settings());
    FValue.SetFixedData(bytes, FixedStorageTypeSize(type), type);
  } else {
    CopyValue(FValue, value);
  }
  return FValue;
}

const TKRVVariant& TKRVExprNodeCase::GetValue() {
  if (coalesce_) {
    // Arguments are evaluated left to right, only up to the first non-NULL one.
    for (auto& child : FChildren) {
      const TKRVVariant& v = child->GetValue();
      if (!v.IsNull()) return SetResult(v);
    }
    return SetResult(TKRVVariant(ResultType()));
  }
  const int first = FirstWhen();
  const TKRVVariant* input = hasInput_ ? &FChildren[0]->GetValue() : nullptr;
  for (int i = 0; i < whenCount_; ++i) {
    TKRVExprNode& when = *FChildren[static_cast<size_t>(first + 2 * i)];
    bool match = false;
    if (input) {
      const TKRVVariant& candidate = when.GetValue();
      // The comparison ignores case, and a NULL input matches a NULL WHEN value through
      // kCompareBothNull.
      const int code = CompareValues(input->Ref(), candidate.Ref(), true, -1, Settings());
      match = code == kCompareEqual || code == kCompareBothNull;
    } else {
      // A NULL or False condition does not match.
      match = when.GetTruth() == TKRVTruth::True;
    }
    if (match) return SetResult(FChildren[static_cast<size_t>(first + 2 * i + 1)]->GetValue());
  }
  if (hasElse_) return SetResult(FChildren.back()->GetValue());
  // With no match and no ELSE, the result is a NULL of the result type.
  return SetResult(TKRVVariant(ResultType()));
}

TKRVDeclaredType TKRVExprNodeCase::GetDataType() const {
  TKRVDeclaredType result = dtNone;
  for (int i = 0; i < ChildCount(); ++i) {
    if (!IsResult(i)) continue;
    const TKRVDeclaredType t = Child(i).GetDataType();
    // Result children with no declared type do not affect the merge.
    if (t == dtNone) continue;
    if (result == dtNone) {
      result = t;
      continue;
    }
    result = GetCommonDeclaredType(result, t, false);
    if (result == dtNone) throw KRVError(30283);
  }
  return result;
}

int32_t TKRVExprNodeCase::GetDataSize() const {
  int32_t size = 0;
  for (int i = 0; i < ChildCount(); ++i)
    if (IsResult(i)) size = std::max(size, Child(i).GetDataSize());
  return size;
}

void TKRVExprNodeCase::WriteText(std::string& out) const {
  if (coalesce_) {
    out += "COALESCE(";
    WriteChildren(out, ", ");
    out += ')';
    return;
  }
  out += "CASE";
  if (hasInput_) {
    out += ' ';
    Child(0).WriteText(out);
  }
  const int first = FirstWhen();
  for (int i = 0; i < whenCount_; ++i) {
    out += " WHEN ";
    Child(first + 2 * i).WriteText(out);
    out += " THEN ";
    Child(first + 2 * i + 1).WriteText(out);
  }
  if (hasElse_) {
    out += " ELSE ";
    FChildren.back()->WriteText(out);
  }
  out += " END";
}

void TKRVExprNodeCase::DescribeAttributes(std::string& out) const {
  if (coalesce_) out += " coalesce";
  if (hasInput_) out += " input";
  if (hasElse_) out += " else";
}

}  // namespace korvel
