/*
 * Evaluates the logical operators and predicates as three-valued truths: GetTruth dispatches on
 * the operator code, and GetValue in the header stores that truth as the node's value. LIKE
 * matches bytes in code page 1254, or UTF-16 when either side is wide text. IN works over either a
 * list or a sub-select child. The IN sub-select path keeps the last searched value and its answer
 * across calls, so an uncorrelated sub-select is not rescanned for a repeated value. WriteText
 * renders each operator back to SQL text in parentheses.
 */
#include "engine/sql/expr_node_boolean.h"

#include <string>

#include "engine/common/exception.h"
#include "engine/core/native_value.h"
#include "engine/core/value_compare.h"
#include "engine/sql/expr_node_subquery.h"
#include "engine/sql/like_pattern.h"
#include "engine/sql/operator_codes.h"
#include "platform/text/code_page_1254.h"

namespace korvel {

namespace {

// The 1254 text of a non-NULL ANSI string value, read where it lies.
std::string_view AnsiText(const TKRVVariant& v) {
  // Reads the value's bytes in place; the length comes from SlotTextLength over the value's
  // DataSize bytes.
  const char* p = reinterpret_cast<const char*>(v.Data());
  return std::string_view(p, SlotTextLength(p, static_cast<size_t>(v.DataSize()), false));
}

}  // namespace

bool TKRVExprNodeBoolean::IsInSubquery() const noexcept {
  return (FOperator == opIn || FOperator == opNotIn) && ChildCount() == 2 &&
         dynamic_cast<const TKRVExprNodeSubquery*>(FChildren[1].get()) != nullptr;
}

TKRVTruth TKRVExprNodeBoolean::GetTruth() {
  switch (FOperator) {
    case opNot: return NotTruth(FChildren[0]->GetTruth());
    case opAnd: {
      // Operands are evaluated until one is False; e.g. NULL AND TRUE gives NULL, while NULL AND
      // FALSE gives False.
      bool null = false;
      for (auto& child : FChildren) {
        const TKRVTruth t = child->GetTruth();
        if (t == TKRVTruth::False) return t;
        null = null || t == TKRVTruth::Null;
      }
      return null ? TKRVTruth::Null : TKRVTruth::True;
    }
    // Mirror of AND: e.g. NULL OR FALSE gives NULL, while NULL OR TRUE gives True.
    case opOr: {
      bool null = false;
      for (auto& child : FChildren) {
        const TKRVTruth t = child->GetTruth();
        if (t == TKRVTruth::True) return t;
        null = null || t == TKRVTruth::Null;
      }
      return null ? TKRVTruth::Null : TKRVTruth::False;
    }
    case opLike: return LikeTruth();
    case opNotLike: return NotTruth(LikeTruth());
    case opIn: return IsInSubquery() ? InSubqueryTruth() : InListTruth();
    case opNotIn: return NotTruth(IsInSubquery() ? InSubqueryTruth() : InListTruth());
    // Only whether a first row exists is checked; the sub-select's values are not read.
    case opExists: return TruthOf(static_cast<TKRVExprNodeSubquery&>(*FChildren[0]).Rows().First());
    case opBetween: return BetweenTruth();
    case opNotBetween: return NotTruth(BetweenTruth());
    case opIsNull: return TruthOf(FChildren[0]->GetValue().IsNull());
    case opIsNotNull: return TruthOf(!FChildren[0]->GetValue().IsNull());
    // An operator code this node does not handle raises 30116 with the operator's name.
    default: throw KRVError(30116, OperatorName(FOperator));
  }
}

// The pattern is evaluated first, so a NULL pattern returns NULL without evaluating the tested
// value.
TKRVTruth TKRVExprNodeBoolean::LikeTruth() {
  const TKRVVariant& pattern = FChildren[1]->GetValue();
  if (pattern.IsNull()) return TKRVTruth::Null;
  const TKRVVariant& value = FChildren[0]->GetValue();
  if (value.IsNull()) return TKRVTruth::Null;
  if (!value.IsString() || !pattern.IsString()) throw KRVError(30120, "LIKE");
  // The escape byte as 0..255, or -1 for no escape.
  const int escape = FEscape.empty() ? -1 : static_cast<uint8_t>(FEscape[0]);
  if (!value.IsWideString() && !pattern.IsWideString())
    return TruthOf(LikeMatchCp1254(AnsiText(value), AnsiText(pattern), escape, FCaseInsensitive));
  // Wide text on either side: both are matched as UTF-16, the escape too.
  int wideEscapeChar = -1;
  // The 1254 escape byte is mapped to its Unicode code point so it can be compared with UTF-16
  // pattern text.
  if (!FEscape.empty()) wideEscapeChar = static_cast<int>(platform::Cp1254ToUnicode(static_cast<uint8_t>(FEscape[0])));
  return TruthOf(LikeMatchUtf16(value.AsWideString(Settings()), pattern.AsWideString(Settings()), wideEscapeChar,
                                FCaseInsensitive));
}

TKRVTruth TKRVExprNodeBoolean::InListTruth() {
  const TKRVVariant& value = FChildren[0]->GetValue();
  if (value.IsNull()) return TKRVTruth::Null;
  // Items are evaluated in order only until the first match, and the comparison ignores case; once
  // the value is not NULL the result is only True or False.
  for (int i = 1; i < ChildCount(); ++i) {
    const TKRVVariant& item = FChildren[static_cast<size_t>(i)]->GetValue();
    if (CompareValues(value.Ref(), item.Ref(), true, -1, Settings()) == kCompareEqual) return TKRVTruth::True;
  }
  return TKRVTruth::False;
}

TKRVTruth TKRVExprNodeBoolean::InSubqueryTruth() {
  const TKRVVariant& value = FChildren[0]->GetValue();
  if (value.IsNull()) return TKRVTruth::Null;
  // The cached answer is used only when the new value compares equal, with case counting, and also
  // has the same storage type as the last one, so values of different types are searched
  // separately.
  auto& subquery = static_cast<TKRVExprNodeSubquery&>(*FChildren[1]);
  // An uncorrelated sub-select is searched again only for a different value (case counts).
  if (subquery.ReusesRows() && !lastTested_.IsNull() &&
      CompareValues(value.Ref(), lastTested_.Ref(), false, -1, Settings()) == kCompareEqual &&
      lastTested_.DataType() == value.DataType())
    return TruthOf(lastFound_);
  TKRVSubqueryResult& rows = subquery.Rows();
  bool found = false;
  // Scanning stops at the first equal row; a sub-select with no rows gives False.
  for (bool more = rows.First(); more && !found; more = rows.Next()) {
    rows.GetValue(0, work_);
    found = CompareValues(value.Ref(), work_.Ref(), false, -1, Settings()) == kCompareEqual;
  }
  // Recorded on every search, even when rows are not reused; lastTested_ starts NULL, so the first
  // call always searches.
  CopyValue(lastTested_, value);
  lastFound_ = found;
  return TruthOf(found);
}

// All three operands are evaluated before the NULL check; e.g. 5 BETWEEN 1 AND 3: 1 is not greater
// than 5, but 5 is greater than 3, so False.
TKRVTruth TKRVExprNodeBoolean::BetweenTruth() {
  const TKRVVariant& value = FChildren[0]->GetValue();
  const TKRVVariant& low = FChildren[1]->GetValue();
  const TKRVVariant& high = FChildren[2]->GetValue();
  if (value.IsNull() || low.IsNull() || high.IsNull()) return TKRVTruth::Null;
  const int lowCode = CompareValues(low.Ref(), value.Ref(), true, -1, Settings());
  if (lowCode == kCompareGreater) return TKRVTruth::False;
  const int highCode = CompareValues(value.Ref(), high.Ref(), true, -1, Settings());
  return TruthOf(highCode != kCompareGreater);
}

void TKRVExprNodeBoolean::WriteText(std::string& out) const {
  out += '(';
  switch (FOperator) {
    case opNot:
      out += "NOT ";
      Child(0).WriteText(out);
      break;
    case opAnd:
      // An AND with no operands is written as TRUE, matching the True that GetTruth returns for an
      // empty loop.
      if (FChildren.empty()) out += "TRUE";
      WriteChildren(out, " AND ");
      break;
    case opOr: WriteOrChain(out); break;
    case opLike:
    case opNotLike:
      Child(0).WriteText(out);
      out += FOperator == opLike ? " LIKE " : " NOT LIKE ";
      Child(1).WriteText(out);
      if (!FEscape.empty()) {
        out += " ESCAPE ";
        WriteQuotedString(out, FEscape);
      }
      break;
    case opIn:
    case opNotIn:
      Child(0).WriteText(out);
      out += FOperator == opIn ? " IN " : " NOT IN ";
      if (IsInSubquery()) {
        Child(1).WriteText(out);
      } else {
        out += '(';
        // Starting at child 1 skips the tested value.
        WriteChildren(out, ", ", 1);
        out += ')';
      }
      break;
    case opExists:
      out += "EXISTS ";
      Child(0).WriteText(out);
      break;
    case opBetween:
    case opNotBetween:
      Child(0).WriteText(out);
      out += FOperator == opBetween ? " BETWEEN " : " NOT BETWEEN ";
      Child(1).WriteText(out);
      out += " AND ";
      Child(2).WriteText(out);
      break;
    case opIsNull:
    case opIsNotNull:
      Child(0).WriteText(out);
      out += FOperator == opIsNull ? " IS NULL" : " IS NOT NULL";
      break;
    default: out += "unknown"; break;
  }
  out += ')';
}

// A left-nested chain of ORs is written as one chain, which reads back the same.
void TKRVExprNodeBoolean::WriteOrChain(std::string& out) const {
  const auto* left = dynamic_cast<const TKRVExprNodeBoolean*>(&Child(0));
  if (left && left->Operator() == opOr) {
    left->WriteOrChain(out);
  } else {
    Child(0).WriteText(out);
  }
  out += " OR ";
  Child(1).WriteText(out);
}

void TKRVExprNodeBoolean::DescribeAttributes(std::string& out) const {
  if (!FEscape.empty()) out += " escape=" + FEscape;
}

}  // namespace korvel
