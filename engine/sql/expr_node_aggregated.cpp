/*
 * Computes COUNT(*), COUNT, SUM, AVG, MIN and MAX across the rows of a group. ResetAggregate
 * clears the running state: FCount, FSum for AVG, total_ for SUM, MIN and MAX, and seen_ for
 * DISTINCT. Accumulate then updates that state from the argument's value on the current row.
 * GetValue turns the state into the result, stored in FValue, and may be called after any number
 * of rows. SetCount sets FCount directly without feeding rows.
 */
#include "engine/sql/expr_node_aggregated.h"

#include "engine/common/exception.h"
#include "engine/core/value_compare.h"
#include "engine/sql/operator_codes.h"

namespace korvel {

TKRVExprNodeAggregated::TKRVExprNodeAggregated(int op, bool distinct, const TKRVEngineSettings& settings)
    : TKRVExprNode(op, settings), FDistinct(distinct), seen_(ValueLess{&settings}) {}

bool TKRVExprNodeAggregated::IsCountStar() const { return FOperator == opCountStar; }

bool TKRVExprNodeAggregated::ValueLess::operator()(const TKRVVariant& a, const TKRVVariant& b) const {
  // Case counts here (the `false`), so 'a' and 'A' are different DISTINCT values.
  return CompareValuesSign(a.Ref(), b.Ref(), false, -1, *settings) < 0;
}

void TKRVExprNodeAggregated::ResetAggregate() {
  // total_ is cleared to NULL, so the first value accumulated afterwards becomes the starting
  // total.
  TKRVExprNode::ResetAggregate();
  FCount = 0;
  FSum = 0;
  total_.Clear(stNone);
  seen_.clear();
}

void TKRVExprNodeAggregated::SetCount(int64_t count) {
  TKRVExprNode::SetCount(count);
  // The children receive the count too, and FCount is set for any operator, not only COUNT(*).
  FCount = count;
}

void TKRVExprNodeAggregated::Accumulate() {
  if (FOperator == opCountStar) {
    // COUNT(*) counts the row without evaluating anything.
    ++FCount;
    return;
  }
  // Only operator codes from opSum to opCount are accumulated; any other code raises 30134.
  if (FOperator < opSum || FOperator > opCount) throw KRVError(30134, OperatorName(FOperator));
  // The argument's own sub-nodes are given the row before the argument's value is read.
  FChildren[0]->Accumulate();
  const TKRVVariant& value = FChildren[0]->GetValue();
  // NULLs are skipped by every function here, which is why COUNT(x) counts only non-NULL rows.
  if (value.IsNull()) return;
  if (FOperator == opSum && !value.IsNumeric()) throw KRVError(30132, "SUM");
  if (FOperator == opAvg && !value.IsNumeric()) throw KRVError(30133, "AVG");
  // A copy owned by seen_ is kept, because the child's value is overwritten on the next row. MIN
  // and MAX skip the check, since a repeated value cannot change them.
  if (FDistinct && FOperator != opMin && FOperator != opMax) {
    TKRVVariant copy;
    copy.Assign(value, true);
    if (!seen_.insert(std::move(copy)).second) return;
  }
  switch (FOperator) {
    case opCount: ++FCount; break;
    case opAvg:
      // AVG sums through doubles whatever the argument's type.
      FSum += value.AsDouble(Settings());
      ++FCount;
      break;
    case opSum: {
      const TKRVStorageType t = value.DataType();
      const bool keepsType = IsFloatType(t) || t == stCurrency;
      // The first value is copied and, unless it is a float or currency, widened to a 64-bit
      // integer. Later values are added with the value arithmetic. For example, 2000000000 +
      // 2000000000 from INTEGER rows gives 4000000000 without overflowing 32 bits.
      if (total_.IsNull()) {
        CopyValue(total_, value);
        if (!keepsType) total_.ConvertTo(stLargeInt, Settings());
      } else {
        total_.Add(value, Settings());
      }
      ++FCount;
      break;
    }
    default: {  // MIN, MAX: text compared without regard to case, the first of equals kept
      if (total_.IsNull()) {
        CopyValue(total_, value);
      } else {
        // Case is ignored here (the `true`). The strict comparison below keeps the first of equal
        // values: MIN over 'abc' and then 'ABC' stays 'abc'.
        const int sign = CompareValuesSign(value.Ref(), total_.Ref(), true, -1, Settings());
        if ((FOperator == opMin && sign < 0) || (FOperator == opMax && sign > 0)) CopyValue(total_, value);
      }
      ++FCount;
      break;
    }
  }
}

const TKRVVariant& TKRVExprNodeAggregated::GetValue() {
  switch (FOperator) {
    case opCount:
    // The 64-bit count is stored in stInteger's 32-bit width.
    case opCountStar: return StoreInteger(FCount, stInteger);
    case opAvg: {
      // With no non-NULL value fed, AVG gives NULL rather than dividing by zero.
      if (FCount == 0) {
        SetNullValue(FValue, stDouble);
        return FValue;
      }
      return StoreDouble(FSum / static_cast<double>(FCount));
    }
    case opSum:
    case opMin:
    case opMax:
      // With nothing accumulated, the NULL takes total_'s type, which after a reset is the one
      // Clear(stNone) gave.
      if (total_.IsNull()) {
        SetNullValue(FValue, total_.DataType());
      } else {
        CopyValue(FValue, total_);
      }
      return FValue;
    default: throw KRVError(30134, OperatorName(FOperator));
  }
}

TKRVDeclaredType TKRVExprNodeAggregated::GetDataType() const {
  switch (FOperator) {
    case opCount:
    case opCountStar: return dtInteger;
    case opAvg: return dtFloat;
    case opSum: {
      const TKRVDeclaredType t = Child(0).GetDataType();
      // Declared types other than float and currency sum as a 64-bit integer, matching what
      // Accumulate does with the values.
      return (t == dtSingle || t == dtFloat || t == dtExtended || t == dtCurrency) ? t : dtLargeInt;
    }
    default: return Child(0).GetDataType();
  }
}

int32_t TKRVExprNodeAggregated::GetDataSize() const {
  // Only MIN and MAX return one of the argument's own values, so only they carry its size.
  return (FOperator == opMin || FOperator == opMax) ? Child(0).GetDataSize() : 0;
}

// COUNT(*) has no child, so it is written without reading one.
void TKRVExprNodeAggregated::WriteText(std::string& out) const {
  if (FOperator == opCountStar) {
    out += "COUNT(*)";
    return;
  }
  out += OperatorName(FOperator);
  out += FDistinct ? "(DISTINCT " : "(";
  Child(0).WriteText(out);
  out += ')';
}

void TKRVExprNodeAggregated::DescribeAttributes(std::string& out) const {
  if (FDistinct) out += " distinct";
}

}  // namespace korvel
