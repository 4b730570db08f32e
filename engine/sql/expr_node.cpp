/*
 * Supplies the behaviour every expression node shares. It owns the children and keeps the tree's
 * height within its limit. It gives default versions of the binding, aggregate, typing and site
 * queries that simply recurse into the children, and the Store helpers that write a result into
 * FValue. Numbers overwrite FValue's bytes in place on each row. CopyValue and SetNullValue follow
 * the same rule for any value the nodes keep between rows. The quoting helpers write names and
 * strings the way the lexer reads them back.
 */
#include "engine/sql/expr_node.h"

#include <algorithm>
#include <cstring>

#include "engine/common/exception.h"
#include "engine/core/common_type.h"
#include "engine/core/native_value.h"
#include "engine/sql/operator_codes.h"

namespace korvel {

// The new height is worked out and checked before the child is moved in, so a throw leaves this
// node and the child unchanged. For example, a node of height 1 taking a child of height 3 becomes
// height 4.
void TKRVExprNode::AddChild(std::unique_ptr<TKRVExprNode> child) {
  const int height = std::max(height_, child->Height() + 1);
  if (height > kMaxExpressionHeight) throw KRVError(40601, kMaxExpressionHeight);
  FChildren.push_back(std::move(child));
  height_ = height;
}

// `index` must lie in 0..ChildCount()-1. Only this node's height is worked out again, from the
// children that remain: with none left it is 1.
std::unique_ptr<TKRVExprNode> TKRVExprNode::TakeChild(int index) {
  auto it = FChildren.begin() + index;
  std::unique_ptr<TKRVExprNode> child = std::move(*it);
  FChildren.erase(it);
  height_ = 1;
  for (const auto& c : FChildren) height_ = std::max(height_, c->Height() + 1);
  return child;
}

void TKRVExprNode::Prepare() {
  for (auto& child : FChildren) child->Prepare();
}

// Other types are converted by their own boolean rule under the node's settings.
TKRVTruth TKRVExprNode::GetTruth() {
  const TKRVVariant& v = GetValue();
  if (v.IsNull()) return TKRVTruth::Null;
  // A boolean is read straight from its two stored bytes, and any non-zero pattern counts as true.
  // This matches StoreTruth, which writes 0xFFFF for true.
  if (v.DataType() == stBoolean && v.DataSize() >= 2) return TruthOf(LoadU16(v.Data()) != 0);
  return TruthOf(v.AsBoolean(Settings()));
}

// The base never takes the fast path, so a parent that asks gets NotNumber and evaluates through
// GetValue.
TKRVNumberResult TKRVExprNode::GetNumber(TKRVNumber&) { return TKRVNumberResult::NotNumber; }

// Answers false for any other type, and for a non-NULL value shorter than its type's width; Type
// is set even then. A NULL value, or one with no data, answers true with IsNull set and the number
// left as it was. A 4-byte stInteger is loaded as a signed 32-bit value into the 64-bit Integer.
bool ReadNumber(const TKRVValueRef& value, TKRVNumber& number) noexcept {
  const auto* p = static_cast<const uint8_t*>(value.Data);
  number.Type = value.Type;
  number.IsNull = value.IsNull || p == nullptr;
  switch (value.Type) {
    case stInteger:
      if (!number.IsNull && value.Size < 4) return false;
      if (!number.IsNull) number.Integer = LoadI32(p);
      return true;
    case stLargeInt:
      if (!number.IsNull && value.Size < 8) return false;
      if (!number.IsNull) number.Integer = LoadI64(p);
      return true;
    case stDouble:
      if (!number.IsNull && value.Size < 8) return false;
      if (!number.IsNull) number.Float = LoadF64(p);
      return true;
    default: return false;
  }
}

// Only sub-select nodes give a row, so any other node raises 30338 with its operator's name.
void TKRVExprNode::FetchRow() { throw KRVError(30338, OperatorName(FOperator)); }

const TKRVVariant& TKRVExprNode::GetRowValue(int) { throw KRVError(30338, OperatorName(FOperator)); }

// True when any node below is an aggregate; a node with no children answers false.
bool TKRVExprNode::IsAggregated() const {
  for (const auto& child : FChildren)
    if (child->IsAggregated()) return true;
  return false;
}

void TKRVExprNode::ResetAggregate() {
  for (auto& child : FChildren) child->ResetAggregate();
}

void TKRVExprNode::Accumulate() {
  for (auto& child : FChildren) child->Accumulate();
}

void TKRVExprNode::SetCount(int64_t count) {
  for (auto& child : FChildren) child->SetCount(count);
}

void TKRVExprNode::SetRowSource(const TKRVExprSources& sources) {
  for (auto& child : FChildren) child->SetRowSource(sources);
}

// Untyped children are skipped, and the others are folded left to right. For example, children
// typed dtInteger, dtNone and dtFloat give the common type of dtInteger and dtFloat. A node with
// no typed child answers dtNone.
TKRVDeclaredType TKRVExprNode::GetDataType() const {
  TKRVDeclaredType result = dtNone;
  for (const auto& child : FChildren) {
    const TKRVDeclaredType t = child->GetDataType();
    if (t == dtNone) continue;
    if (result == dtNone) {
      result = t;
      continue;
    }
    const TKRVDeclaredType common = GetCommonDeclaredType(result, t, false);
    if (common == dtNone) throw KRVError(30283);
    result = common;
  }
  return result;
}

// A leaf answers 0.
int32_t TKRVExprNode::GetDataSize() const {
  int32_t size = 0;
  for (const auto& child : FChildren) size = std::max(size, child->GetDataSize());
  return size;
}

// A node with no children, such as a constant, can be evaluated at any site.
bool TKRVExprNode::CanEvaluateAt(const TKRVConditionSite& site) const {
  for (const auto& child : FChildren)
    if (!child->CanEvaluateAt(site)) return false;
  return true;
}

bool TKRVExprNode::IsJoinKeyComparison(const TKRVConditionSite&, const TKRVConditionSite&) const { return false; }

void TKRVExprNode::ResolveSelectListReferences(std::span<const TKRVSelectListReference> items) {
  for (auto& child : FChildren) child->ResolveSelectListReferences(items);
}

// True for a leaf, so a constant uses no column.
bool TKRVExprNode::UsesOnlyColumns(std::string_view names) const {
  for (const auto& child : FChildren)
    if (!child->UsesOnlyColumns(names)) return false;
  return true;
}

// Writes "Kind[operator flags attributes](child,child)", with the operator as its number and no
// parentheses for a leaf. Two trees with equal text have the same shape, classes, operators and
// flags.
void TKRVExprNode::Describe(std::string& out) const {
  out += KindName();
  out += '[';
  out += std::to_string(FOperator);
  if (FCaseInsensitive) out += " ci";
  if (FPartial) out += " partial";
  DescribeAttributes(out);
  out += ']';
  if (FChildren.empty()) return;
  out += '(';
  for (size_t i = 0; i < FChildren.size(); ++i) {
    if (i > 0) out += ',';
    FChildren[i]->Describe(out);
  }
  out += ')';
}

void TKRVExprNode::DescribeAttributes(std::string&) const {}

// A NULL keeps FValue's bytes when FValue is already boolean, so a row giving NULL and the next
// giving a value allocate nothing.
const TKRVVariant& TKRVExprNode::StoreTruth(TKRVTruth truth) {
  if (truth == TKRVTruth::Null) {
    SetNullValue(FValue, stBoolean);
  } else {
    uint8_t bytes[2];
    StoreU16(bytes, truth == TKRVTruth::True ? 0xFFFF : 0);
    FValue.SetFixedData(bytes, 2, stBoolean);
  }
  return FValue;
}

const TKRVVariant& TKRVExprNode::StoreInteger(int64_t value, TKRVStorageType type) {
  uint8_t bytes[8];
  // StoreIntegerValue writes the value in the width of `type` and answers that width, which
  // becomes the value's size.
  const int32_t size = StoreIntegerValue(bytes, type, static_cast<uint64_t>(value));
  FValue.SetFixedData(bytes, size, type);
  return FValue;
}

const TKRVVariant& TKRVExprNode::StoreDouble(double value) {
  uint8_t bytes[8];
  StoreF64(bytes, value);
  FValue.SetFixedData(bytes, 8, stDouble);
  return FValue;
}

const TKRVVariant& TKRVExprNode::StoreText(std::string_view text) {
  // FValue is made an owned string first, so SetAsString writes into FValue's own buffer and not
  // into memory another value refers to.
  if (FValue.DataType() != stString || FValue.IsReference()) FValue.Clear(stString);
  if (text.empty()) {
    FValue.SetNull();
  } else {
    FValue.SetAsString(text, Settings());
  }
  return FValue;
}

const TKRVVariant& TKRVExprNode::StoreWideText(std::u16string_view text) {
  // Same rule as StoreText, for wide text.
  if (FValue.DataType() != stWideString || FValue.IsReference()) FValue.Clear(stWideString);
  if (text.empty()) {
    FValue.SetNull();
  } else {
    FValue.SetAsWideString(text, Settings());
  }
  return FValue;
}

// `first` skips leading children. The separator goes only between written children, never before
// the first one written.
void TKRVExprNode::WriteChildren(std::string& out, std::string_view separator, int first) const {
  for (int i = first; i < ChildCount(); ++i) {
    if (i > first) out += separator;
    FChildren[static_cast<size_t>(i)]->WriteText(out);
  }
}

void CopyValue(TKRVVariant& target, const TKRVVariant& source) {
  // Copying a value onto itself would otherwise clear the source before it is read.
  if (&target == &source) return;
  if (source.IsNull()) {
    SetNullValue(target, source.DataType());
    return;
  }
  const int32_t fixed = FixedStorageTypeSize(source.DataType());
  // Only a value whose size is exactly its type's fixed width takes the in-place path. Text, and
  // anything of another size, is copied into owned memory.
  if (fixed > 0 && source.DataSize() == fixed) {
    target.SetFixedData(source.Data(), fixed, source.DataType());
    return;
  }
  target.Assign(source, true);
}

void SetNullValue(TKRVVariant& target, TKRVStorageType type) {
  // Keeping the same type lets the target's buffer be reused. A reference, or a value of another
  // type, is cleared to the new type instead.
  if (target.DataType() == type && !target.IsReference()) {
    target.SetNull();
  } else {
    target.Clear(type);
  }
}

namespace {

// Text between `open` and `close`, the closing character doubled inside, as the lexer reads it.
void WriteEnclosed(std::string& out, std::string_view text, char open, char close) {
  // Only the closing character is doubled. For example, it's becomes 'it''s' and a]b becomes
  // [a]]b], while a '[' inside a name is written once.
  out += open;
  for (const char c : text) {
    out += c;
    if (c == close) out += close;
  }
  out += close;
}

}  // namespace

void WriteQuotedString(std::string& out, std::string_view text) { WriteEnclosed(out, text, '\'', '\''); }

void WriteBracketedName(std::string& out, std::string_view name) { WriteEnclosed(out, name, '[', ']'); }

}  // namespace korvel
