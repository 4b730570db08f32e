/*
 * Evaluates concatenation and the string functions chosen by FOperator. It reads child values,
 * takes a narrow std::string or wide std::u16string path depending on whether the text is wide,
 * and stores the result in the node's FValue. GetDataType and GetDataSize derive the result from
 * the children's declared types without evaluating them. WriteText renders the node back as SQL,
 * using the || and SUBSTRING ... FROM ... FOR forms.
 */
#include "engine/sql/expr_node_string_function.h"

#include <algorithm>
#include <string>

#include "engine/common/exception.h"
#include "engine/sql/operator_codes.h"
#include "platform/text/case_mapping.h"

namespace korvel {

// Gives an empty view for any other code; WriteText's default branch writes this name before the
// argument list.
std::string_view TKRVExprNodeStringFunction::FunctionName(int op) noexcept {
  switch (op) {
    case opUpper: return "UPPER";
    case opLower: return "LOWER";
    case opTrim: return "TRIM";
    case opLTrim: return "LTRIM";
    case opRTrim: return "RTRIM";
    case opLength: return "LENGTH";
    case opPos: return "POS";
    case opSubstring: return "SUBSTRING";
    default: return {};
  }
}

namespace {

bool IsWideText(const TKRVVariant& v) { return v.IsWideString() || v.DataType() == stWideMemo; }

template <class Text>
Text Trimmed(const Text& text, bool start, bool end) {
  // Units are compared as unsigned values, so a byte above 0x7F is not read as negative and
  // stripped. Every unit at or below 0x20, control characters included, counts as blank: for "
  // ab\t" trimmed at both ends, first becomes 2 and last 4, giving "ab".
  size_t first = 0, last = text.size();
  if (start)
    while (first < last && static_cast<uint32_t>(static_cast<std::make_unsigned_t<typename Text::value_type>>(text[first])) <= 0x20) ++first;
  if (end)
    while (last > first && static_cast<uint32_t>(static_cast<std::make_unsigned_t<typename Text::value_type>>(text[last - 1])) <= 0x20) --last;
  return text.substr(first, last - first);
}

// Pascal's Copy: a start below 1 counts as 1, a negative length as 0.
template <class Text>
Text CopyOf(const Text& text, int64_t start, int64_t length, bool toEnd) {
  if (start < 1) start = 1;
  if (start > static_cast<int64_t>(text.size())) return Text();
  // available is what lies from start on. For "hello" with start 2 and length 10, available is 4
  // and count clamps to 4, giving "ello"; start 6 already returned empty text above.
  const auto available = static_cast<int64_t>(text.size()) - (start - 1);
  const int64_t count = toEnd ? available : std::clamp<int64_t>(length, 0, available);
  return text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count));
}

template <class Text>
int32_t PositionOf(const Text& sub, const Text& text) {
  // An empty needle answers 0 rather than the 1 that find would otherwise give.
  if (sub.empty()) return 0;
  const size_t at = text.find(sub);
  return at == Text::npos ? 0 : static_cast<int32_t>(at + 1);
}

}  // namespace

bool TKRVExprNodeStringFunction::AnyWideArgument() const {
  for (const auto& child : FChildren) {
    const TKRVDeclaredType t = child->GetDataType();
    if (t == dtWideChar || t == dtWideString || t == dtWideMemo) return true;
  }
  return false;
}

// The first operand fixes the starting text type, and a NULL start leaves FValue a typed NULL.
// Later NULL operands are skipped, so 'a' || NULL || 'b' gives 'ab', and only all-NULL operands
// give NULL.
const TKRVVariant& TKRVExprNodeStringFunction::Concatenate() {
  const TKRVVariant& first = FChildren[0]->GetValue();
  const TKRVStorageType textType = IsWideText(first) ? stWideString : stString;
  if (first.IsNull()) {
    FValue.Clear(textType);
  } else {
    CopyValue(FValue, first);
    FValue.ConvertTo(textType, Settings());
  }
  for (size_t i = 1; i < FChildren.size(); ++i) {
    const TKRVVariant& other = FChildren[i]->GetValue();
    if (other.IsNull()) continue;
    if (FValue.IsNull()) {
      // Text so far is NULL: the operand, as text, starts it.
      CopyValue(FValue, other);
      // The text becomes wide if either this operand or the first operand was wide.
      FValue.ConvertTo(IsWideText(other) || textType == stWideString ? stWideString : stString, Settings());
    } else {
      FValue.Add(other, Settings());
    }
  }
  return FValue;
}

const TKRVVariant& TKRVExprNodeStringFunction::GetValue() {
  switch (FOperator) {
    case opConcat: return Concatenate();
    case opUpper:
    case opLower:
    case opTrim:
    case opLTrim:
    case opRTrim: {
      const TKRVVariant& s = FChildren[0]->GetValue();
      const bool wide = IsWideText(s);
      if (s.IsNull()) {
        SetNullValue(FValue, wide ? stWideString : stString);
        return FValue;
      }
      // start and end pick the sides to trim: TRIM both, LTRIM the start only, RTRIM the end only;
      // UPPER and LOWER return before these are used.
      const bool start = FOperator != opRTrim, end = FOperator != opLTrim;
      if (wide) {
        const std::u16string text = s.AsWideString(Settings());
        if (FOperator == opUpper) return StoreWideText(platform::UpperTurkish(text));
        if (FOperator == opLower) return StoreWideText(platform::LowerTurkish(text));
        return StoreWideText(Trimmed(text, start, end));
      }
      const std::string text = s.AsString(Settings());
      if (FOperator == opUpper) return StoreText(platform::UpperTurkishCp1254(text));
      if (FOperator == opLower) return StoreText(platform::LowerTurkishCp1254(text));
      return StoreText(Trimmed(text, start, end));
    }
    case opLength: {
      const TKRVVariant& s = FChildren[0]->GetValue();
      // LENGTH of NULL is 0, not NULL; otherwise it counts UTF-16 units for wide text and bytes
      // for narrow text.
      if (s.IsNull()) return StoreInteger(0, stInteger);
      if (IsWideText(s)) return StoreInteger(static_cast<int32_t>(s.AsWideString(Settings()).size()), stInteger);
      return StoreInteger(static_cast<int32_t>(s.AsString(Settings()).size()), stInteger);
    }
    case opPos: {
      const TKRVVariant& sub = FChildren[0]->GetValue();
      const TKRVVariant& s = FChildren[1]->GetValue();
      // Either side being wide sends both to the wide path; there is no NULL check here, so each
      // operand is converted as it stands.
      if (IsWideText(sub) || IsWideText(s))
        return StoreInteger(PositionOf(sub.AsWideString(Settings()), s.AsWideString(Settings())), stInteger);
      return StoreInteger(PositionOf(sub.AsString(Settings()), s.AsString(Settings())), stInteger);
    }
    case opSubstring: {
      const TKRVVariant& s = FChildren[0]->GetValue();
      const TKRVVariant& start = FChildren[1]->GetValue();
      const bool toEnd = ChildCount() < 3;
      const TKRVVariant* length = toEnd ? nullptr : &FChildren[2]->GetValue();
      const bool wide = IsWideText(s);
      // Any NULL among text, start or length gives a NULL of the text's width.
      if (s.IsNull() || start.IsNull() || (length && length->IsNull())) {
        SetNullValue(FValue, wide ? stWideString : stString);
        return FValue;
      }
      const int64_t from = start.AsLargeInt(Settings());
      const int64_t count = length ? length->AsLargeInt(Settings()) : 0;
      if (wide) return StoreWideText(CopyOf(s.AsWideString(Settings()), from, count, toEnd));
      return StoreText(CopyOf(s.AsString(Settings()), from, count, toEnd));
    }
    default: throw KRVError(30131, OperatorName(FOperator));
  }
}

TKRVDeclaredType TKRVExprNodeStringFunction::GetDataType() const {
  switch (FOperator) {
    case opLength:
    case opPos: return dtInteger;
    // Concatenation is wide when any argument is declared wide; every other text function follows
    // its first argument.
    case opConcat: return AnyWideArgument() ? dtWideString : dtString;
    default: {
      const TKRVDeclaredType t = Child(0).GetDataType();
      return (t == dtWideChar || t == dtWideString || t == dtWideMemo) ? dtWideString : dtString;
    }
  }
}

int32_t TKRVExprNodeStringFunction::GetDataSize() const {
  switch (FOperator) {
    case opLength:
    case opPos: return 0;
    case opConcat: {
      int64_t total = 0;
      for (const auto& child : FChildren) total += child->GetDataSize();
      // Sizes are summed in 64 bits and capped at INT32_MAX, so many large operands cannot
      // overflow the 32-bit result.
      return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
    }
    default: return Child(0).GetDataSize();
  }
}

void TKRVExprNodeStringFunction::WriteText(std::string& out) const {
  switch (FOperator) {
    case opConcat:
      out += '(';
      WriteChildren(out, " || ");
      out += ')';
      return;
    case opSubstring:
      out += "SUBSTRING(";
      Child(0).WriteText(out);
      out += " FROM ";
      Child(1).WriteText(out);
      if (ChildCount() > 2) {
        out += " FOR ";
        Child(2).WriteText(out);
      }
      out += ')';
      return;
    default:
      out += FunctionName(FOperator);
      out += '(';
      WriteChildren(out, ", ");
      out += ')';
  }
}

}  // namespace korvel
