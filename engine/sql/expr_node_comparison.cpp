/*
 * Evaluates one comparison node to a truth value. The constructor, SetRowSource and Prepare each
 * recompute rawResult_, because whether NULL counts as a value depends on the operands being an
 * own-row column and a constant. GetTruth first tries a number-only path. It then tries a
 * byte-equality shortcut and a fixed-size shortcut, and otherwise uses the general value
 * comparison, whose code FromCode maps through Holds to a truth. A quantified node goes to
 * QuantifiedTruth, which scans the sub-select's rows. MakePrefix switches the node to compare only
 * as many characters as the constant has.
 */
#include "engine/sql/expr_node_comparison.h"

#include "engine/common/exception.h"
#include "engine/core/value_compare.h"
#include "engine/sql/condition_site.h"
#include "engine/sql/expr_node_const.h"
#include "engine/sql/expr_node_field.h"
#include "engine/sql/expr_node_subquery.h"
#include "engine/sql/operator_codes.h"
#include "platform/text/code_page_1254.h"

namespace korvel {

TKRVExprNodeComparison::TKRVExprNodeComparison(int op, TKRVExprNodePtr left, TKRVExprNodePtr right,
                                               const TKRVEngineSettings& settings)
    : TKRVExprNode(op, settings) {
  AddChild(std::move(left));
  AddChild(std::move(right));
  UpdateRawResult();
}

std::unique_ptr<TKRVExprNodeComparison> TKRVExprNodeComparison::Quantified(
    int op, TQuantifier quantifier, TKRVExprNodePtr left, std::unique_ptr<TKRVExprNodeSubquery> subquery,
    const TKRVEngineSettings& settings) {
  // The subquery becomes child 1. Raw result is then forced on, because the constructor ran
  // UpdateRawResult before the quantifier was set.
  auto node = std::make_unique<TKRVExprNodeComparison>(op, std::move(left), std::move(subquery), settings);
  node->quantifier_ = quantifier;
  node->rawResult_ = true;
  return node;
}

void TKRVExprNodeComparison::MakePrefix(PrefixForm form, int constantIndex) {
  prefix_ = form;
  // Turning the number path off makes GetTruth always reach the value part, where the LIKE checks
  // and prefixLength_ apply.
  numberPath_ = false;
  constantIndex_ = constantIndex;
  FPartial = true;
  const auto& constant = static_cast<const TKRVExprNodeConst&>(Child(constantIndex));
  // The prefix length is the constant's character count, and a negative count is clamped to 0.
  prefixLength_ = std::max<int32_t>(constant.Value().StringLength(), 0);
}

// Raw unless one side is a column of the own row and the other a constant.
// (Also called when the tree is rebound, which may change the operands' types.)
void TKRVExprNodeComparison::UpdateRawResult() {
  if (quantifier_ != qNone) {
    rawResult_ = true;
    return;
  }
  auto isColumn = [](const TKRVExprNode& n) {
    const auto* f = dynamic_cast<const TKRVExprNodeField*>(&n);
    return f && !f->IsOuterReference();
  };
  auto isConstant = [](const TKRVExprNode& n) { return dynamic_cast<const TKRVExprNodeConst*>(&n) != nullptr; };
  // For example, NAME = 'A' or 'A' = NAME turns raw result off. Two columns, an outer reference or
  // a computed operand leave it on.
  rawResult_ = !((isColumn(Child(0)) && isConstant(Child(1))) || (isConstant(Child(0)) && isColumn(Child(1))));
}

void TKRVExprNodeComparison::SetRowSource(const TKRVExprSources& sources) {
  // The base rebinds the children first, so the column test below sees the rebound operands.
  TKRVExprNode::SetRowSource(sources);
  UpdateRawResult();
}

void TKRVExprNodeComparison::Prepare() {
  TKRVExprNode::Prepare();
  UpdateRawResult();
  // Quantified nodes skip the narrowing, since child 1 is a subquery.
  if (quantifier_ != qNone) return;
  // A wide text constant against a 1254 column is compared as 1254 text when it converts
  // exactly; a character without a byte would become '?' and match rows it must not.
  for (int i = 0; i < 2; ++i) {
    // Both orders are tried: i = 0 takes the column on the left, i = 1 on the right.
    const auto* column = dynamic_cast<const TKRVExprNodeField*>(&Child(i));
    auto* constant = dynamic_cast<TKRVExprNodeConst*>(&Child(1 - i));
    if (!column || !constant || !IsAnsiStringType(column->ColumnStorageType())) continue;
    const TKRVVariant& value = constant->Value();
    if (value.IsNull() || !value.IsWideString()) continue;
    std::string narrow;
    // If some character has no 1254 byte, the constant stays wide and the two sides compare as
    // wide text.
    if (!platform::TryUtf16ToCp1254(value.AsWideString(Settings()), narrow)) continue;
    TKRVVariant ansi(stString);
    ansi.SetAsString(narrow, Settings());
    // The constant node itself is changed, so every later evaluation uses the narrowed value.
    constant->SetValue(ansi);
  }
}

// Maps a three-way code to whether this operator accepts it. An operator outside the six accepts
// nothing.
bool TKRVExprNodeComparison::Holds(int code) const noexcept {
  switch (FOperator) {
    case opEqual: return code == kCompareEqual;
    case opNotEqual: return code != kCompareEqual;
    case opGreater: return code == kCompareGreater;
    case opLess: return code == kCompareLess;
    case opGreaterOrEqual: return code == kCompareGreater || code == kCompareEqual;
    case opLessOrEqual: return code == kCompareLess || code == kCompareEqual;
    default: return false;
  }
}

TKRVTruth TKRVExprNodeComparison::FromCode(int code) const {
  switch (code) {
    case kCompareLeftNull:
    case kCompareRightNull:
    case kCompareBothNull:
      // With raw result on, a NULL on either side makes every comparison false, '<>' included.
      if (rawResult_) return TKRVTruth::False;
      // Otherwise NULL sorts below every value: a left NULL acts as less, a right NULL as greater,
      // and two NULLs as equal. For example, NULL < 5 holds and NULL = NULL holds.
      return TruthOf(Holds(code == kCompareLeftNull ? kCompareLess
                           : code == kCompareRightNull ? kCompareGreater
                                                       : kCompareEqual));
    default:
      return TruthOf(Holds(code));
  }
}

namespace {

// Two numbers of the fast types, ordered as the value comparison orders them in their common
// type (64-bit integers, or doubles when one is a double).
int CompareNumbers(const TKRVNumber& a, const TKRVNumber& b) {
  // Returns the same NULL codes that FromCode interprets, so the fast path keeps the NULL rules.
  if (a.IsNull || b.IsNull) return a.IsNull && b.IsNull ? kCompareBothNull : a.IsNull ? kCompareLeftNull : kCompareRightNull;
  if (a.Type != stDouble && b.Type != stDouble) return CompareOrder(a.Integer, b.Integer);
  auto asDouble = [](const TKRVNumber& n) {
    // An integer reaches double through long double. For example, 3 against 2.5 compares 3.0 with
    // 2.5.
    return n.Type == stDouble ? n.Float : static_cast<double>(static_cast<long double>(n.Integer));
  };
  return CompareOrder(asDouble(a), asDouble(b));
}

}  // namespace

TKRVTruth TKRVExprNodeComparison::GetTruth() {
  if (quantifier_ != qNone) return QuantifiedTruth();
  // Any operator that is not one of the six comparisons raises 30117.
  if (!IsComparisonOperator(FOperator)) throw KRVError(30117, OperatorName(FOperator));
  if (numberPath_) {
    TKRVNumber left, right;
    TKRVNumberResult result = FChildren[0]->GetNumber(left);
    // The right side is read only after the left gave a number.
    if (result == TKRVNumberResult::Number) result = FChildren[1]->GetNumber(right);
    if (result == TKRVNumberResult::Number) return FromCode(CompareNumbers(left, right));
    // A NotNumber answer turns the fast path off for good. Any other non-number result leaves it
    // on and uses the value path for this call only.
    if (result == TKRVNumberResult::NotNumber) numberPath_ = false;
  }
  const TKRVVariant& left = FChildren[0]->GetValue();
  const TKRVVariant& right = FChildren[1]->GetValue();
  if (prefix_ == PrefixForm::Like) {
    // LIKE answers NULL before the raw-result rules apply, and a side that is not text raises
    // 30120.
    if (left.IsNull() || right.IsNull()) return TKRVTruth::Null;
    if (!left.IsString() || !right.IsString()) throw KRVError(30120, "LIKE");
  }
  // Two numbers or dates of one type are ordered directly, as the value comparison orders them.
  const TKRVStorageType type = left.DataType();
  // Two texts of one type are equal in the case-counting order only with the same bytes.
  if ((FOperator == opEqual || FOperator == opNotEqual) && !FCaseInsensitive && !FPartial &&
      prefix_ == PrefixForm::None && (type == stString || type == stFixedChar) && type == right.DataType() &&
      !left.IsNull() && !right.IsNull())
    return TruthOf(Holds(SameText(left.Ref(), right.Ref()) ? kCompareEqual : kCompareLess));
  // Two values of one fixed-size type (dates, for example) are compared directly when both buffers
  // hold the full width.
  const int32_t fixed = FixedStorageTypeSize(type);
  if (fixed > 0 && type == right.DataType() && !left.IsNull() && !right.IsNull() && left.DataSize() >= fixed &&
      right.DataSize() >= fixed)
    return TruthOf(Holds(CompareFixedSizeValues(left.Data(), right.Data(), type)));
  // Only a partial node passes its prefix length; every other node passes -1.
  return FromCode(CompareValues(left.Ref(), right.Ref(), FCaseInsensitive, FPartial ? prefixLength_ : -1, Settings()));
}

TKRVTruth TKRVExprNodeComparison::QuantifiedTruth() {
  const TKRVVariant& value = FChildren[0]->GetValue();
  // A NULL tested value makes both ANY and ALL false without reading the sub-select.
  if (value.IsNull()) return TKRVTruth::False;
  TKRVSubqueryResult& rows = static_cast<TKRVExprNodeSubquery&>(*FChildren[1]).Rows();
  // ANY looks for a row that satisfies the comparison, ALL for one that satisfies the
  // opposite; a NULL cell satisfies neither.
  const int wanted = quantifier_ == qAll ? OppositeComparison(FOperator) : FOperator;
  bool any = false;
  bool found = false;
  // The loop stops at the first match, so later rows are not read.
  for (bool more = rows.First(); more && !found; more = rows.Next()) {
    any = true;
    rows.GetValue(0, rowValue_);
    const int code = CompareValues(value.Ref(), rowValue_.Ref(), FCaseInsensitive, -1, Settings());
    // A NULL cell is skipped. So ALL over rows whose cells are all NULL is true, because rows
    // exist and none matched.
    if (code == kCompareRightNull) continue;
    switch (wanted) {
      case opEqual: found = code == kCompareEqual; break;
      case opNotEqual: found = code != kCompareEqual; break;
      case opGreater: found = code == kCompareGreater; break;
      case opLess: found = code == kCompareLess; break;
      case opGreaterOrEqual: found = code == kCompareGreater || code == kCompareEqual; break;
      case opLessOrEqual: found = code == kCompareLess || code == kCompareEqual; break;
      default: throw KRVError(30117, OperatorName(FOperator));
    }
  }
  // ALL needs at least one row, so an empty sub-select makes both ALL and ANY false.
  if (quantifier_ == qAll) return TruthOf(any && !found);
  return TruthOf(found);
}

bool TKRVExprNodeComparison::IsJoinKeyComparison(const TKRVConditionSite& left, const TKRVConditionSite& right) const {
  // Only a plain equality qualifies: not quantified, not a prefix, and between two own-row
  // columns.
  if (FOperator != opEqual || quantifier_ != qNone || FPartial) return false;
  const auto* a = dynamic_cast<const TKRVExprNodeField*>(&Child(0));
  const auto* b = dynamic_cast<const TKRVExprNodeField*>(&Child(1));
  if (!a || !b || a->IsOuterReference() || b->IsOuterReference()) return false;
  auto offers = [](const TKRVConditionSite& site, const TKRVExprNodeField& f) {
    return site.FindColumn(f.Qualifier(), f.FieldName()) >= 0;
  };
  // Either column may sit on either site. For example, B.Y = A.X still matches a left site
  // offering X and a right site offering Y.
  return (offers(left, *a) && offers(right, *b)) || (offers(left, *b) && offers(right, *a));
}

void TKRVExprNodeComparison::WriteText(std::string& out) const {
  // A prefix constant written as a literal gets back the mark that made it one.
  auto writeOperand = [&](int i) {
    const auto* constant = dynamic_cast<const TKRVExprNodeConst*>(&Child(i));
    // Only a literal prefix constant gets back its '%' (LIKE) or '*' (partial key). A parameter
    // keeps its parameter form.
    if (i == constantIndex_ && constant && constant->ValueOrigin() == TKRVExprNodeConst::Origin::Literal) {
      WriteQuotedString(out, constant->Value().AsString(Settings()) + (prefix_ == PrefixForm::Like ? "%" : "*"));
    } else {
      Child(i).WriteText(out);
    }
  };
  out += '(';
  writeOperand(0);
  if (prefix_ == PrefixForm::Like) {
    // A LIKE prefix with opEqual writes LIKE, and any other operator writes NOT LIKE.
    out += FOperator == opEqual ? " LIKE " : " NOT LIKE ";
  } else {
    out += ' ';
    out += OperatorName(FOperator);
    out += ' ';
    if (quantifier_ == qAll) out += "ALL ";
    if (quantifier_ == qAny) out += "ANY ";
  }
  writeOperand(1);
  out += ')';
}

void TKRVExprNodeComparison::DescribeAttributes(std::string& out) const {
  if (quantifier_ != qNone) out += quantifier_ == qAll ? " all" : " any";
  if (prefix_ == PrefixForm::Like) out += " like";
}

}  // namespace korvel
