/*
 * Evaluates negation, addition, multiplication, division and the numeric functions. Add, multiply
 * and divide first try GetNumber. That fast path reads each child's number through the child's own
 * GetNumber and combines the numbers in plain integer or long double arithmetic. Any other answer
 * falls back to the value arithmetic in CombineInto. The notNumber_ flag is set once this subtree
 * answers NotNumber, and from then on every row skips the fast path. A chain of additions keeps
 * one intermediate value per step in steps_, so its values, like FValue, are overwritten in place
 * on each row.
 */
#include "engine/sql/expr_node_arithmetic.h"

#include <cmath>
#include <limits>

#include "engine/common/exception.h"
#include "engine/core/common_type.h"
#include "engine/core/native_value.h"
#include "engine/sql/operator_codes.h"
#include "platform/os/random.h"
#include "platform/text/number_text.h"

namespace korvel {

// Non-function operators such as opAdd get an empty name; WriteText's default branch and
// NumericArgument's error use it.
std::string_view TKRVExprNodeArithmetic::FunctionName(int op) noexcept {
  switch (op) {
    case opAbs: return "ABS";
    case opAcos: return "ACOS";
    case opAsin: return "ASIN";
    case opAtan: return "ATAN";
    case opCeil: return "CEIL";
    case opCos: return "COS";
    case opExp: return "EXP";
    case opFloor: return "FLOOR";
    case opLog: return "LOG";
    case opPower: return "POWER";
    case opRand: return "RAND";
    case opRound: return "ROUND";
    case opSign: return "SIGN";
    case opSin: return "SIN";
    case opSqr: return "SQR";
    case opSqrt: return "SQRT";
    default: return {};
  }
}

namespace {

std::string_view RoundModeWord(TKRVRoundMode mode) {
  switch (mode) {
    case TKRVRoundMode::HalfEven: return "HALFEVEN";
    case TKRVRoundMode::HalfPos: return "HALFPOS";
    case TKRVRoundMode::HalfNeg: return "HALFNEG";
    case TKRVRoundMode::HalfDown: return "HALFDOWN";
    case TKRVRoundMode::HalfUp: return "HALFUP";
    case TKRVRoundMode::RndNeg: return "RNDNEG";
    case TKRVRoundMode::RndPos: return "RNDPOS";
    case TKRVRoundMode::RndDown: return "RNDDOWN";
    // RndUp and any value not listed above are written as RNDUP.
    default: return "RNDUP";
  }
}

// The common case of arithmetic, worked out here without the value arithmetic's general
// conversions: numbers of the types stInteger, stLargeInt and stDouble. Two of one type
// combine in it; an integer and a double as doubles, two integer widths as 64-bit integers
// (the common types of the value arithmetic). The result is the one the value arithmetic
// gives; whatever this does not cover (an integer overflow, a division by zero or of the
// smallest integer by -1, a double result that is not finite) is left to the value
// arithmetic, which decides it. A NULL operand gives a NULL of the result's type.
TKRVStorageType NumberType(TKRVStorageType a, TKRVStorageType b) {
  if (a == b) return a;
  // For example, stInteger with stLargeInt gives stLargeInt, and stInteger with stDouble gives
  // stDouble.
  return (a == stDouble || b == stDouble) ? stDouble : stLargeInt;
}

long double AsLongDouble(const TKRVNumber& n) {
  // The integer is rounded to double precision first. A 64-bit integer beyond 2^53 therefore
  // combines as the double it would convert to, not with its exact digits.
  return n.Type == stDouble ? n.Float : static_cast<long double>(static_cast<double>(static_cast<long double>(n.Integer)));
}

template <class T>
bool CombineIntegers(T x, T y, int op, T& r) {
  switch (op) {
    case opAdd: return !__builtin_add_overflow(x, y, &r);
    case opMultiply: return !__builtin_mul_overflow(x, y, &r);
    default:
      if (y == 0 || (y == -1 && x == std::numeric_limits<T>::min())) return false;
      // Integer division truncates toward zero: -7 / 2 gives -3.
      r = x / y;
      return true;
  }
}

bool CombineNumbers(const TKRVNumber& a, const TKRVNumber& b, int op, TKRVNumber& r) {
  r.Type = NumberType(a.Type, b.Type);
  r.IsNull = a.IsNull || b.IsNull;
  // A NULL operand still sets the result type, so the NULL has the type the value would have had.
  if (r.IsNull) return true;
  if (r.Type == stInteger) {
    int32_t v = 0;
    // Both operands are stInteger here, so their values fit 32 bits and the overflow check works
    // in that width.
    if (!CombineIntegers(static_cast<int32_t>(a.Integer), static_cast<int32_t>(b.Integer), op, v)) return false;
    r.Integer = v;
    return true;
  }
  if (r.Type == stLargeInt) return CombineIntegers(a.Integer, b.Integer, op, r.Integer);
  // Doubles: computed in extended precision and rounded once, as the value arithmetic does.
  const long double x = AsLongDouble(a), y = AsLongDouble(b);
  // Division by zero, 0.0 included, is left to the value arithmetic.
  if (op == opDivide && y == 0) return false;
  const long double v = op == opAdd ? x + y : op == opMultiply ? x * y : x / y;
  r.Float = static_cast<double>(v);
  // Infinite or NaN operands also give false, so only finite results come from the fast path.
  return std::isfinite(r.Float) && std::isfinite(x) && std::isfinite(y);
}

}  // namespace

// Answers nullptr for NULL, so callers choose the NULL result's type themselves. A value that is
// not a number raises 30132 with the function's name.
const TKRVVariant* TKRVExprNodeArithmetic::NumericArgument(int index) {
  const TKRVVariant& v = FChildren[static_cast<size_t>(index)]->GetValue();
  if (v.IsNull()) return nullptr;
  if (!v.IsNumeric()) throw KRVError(30132, FunctionName(FOperator));
  return &v;
}

const TKRVVariant& TKRVExprNodeArithmetic::SetNull(TKRVStorageType type) {
  SetNullValue(FValue, type);
  return FValue;
}

TKRVNumberResult TKRVExprNodeArithmetic::GetNumber(TKRVNumber& number) {
  // Once NotNumber has been answered, later calls return it without asking the children again.
  if (notNumber_) return TKRVNumberResult::NotNumber;
  const TKRVNumberResult result = TryNumber(number);
  if (result == TKRVNumberResult::NotNumber) notNumber_ = true;
  return result;
}

// Answers Number only for negation and the three operators combined here. RAND and the other
// functions answer NotNumber, so evaluation with side effects never goes through this path.
TKRVNumberResult TKRVExprNodeArithmetic::TryNumber(TKRVNumber& number) {
  switch (FOperator) {
    case opNegate: {
      const TKRVNumberResult result = FChildren[0]->GetNumber(number);
      // A NULL passes through negation unchanged.
      if (result != TKRVNumberResult::Number || number.IsNull) return result;
      if (number.Type == stDouble) {
        number.Float = -number.Float;
        return result;
      }
      // The smallest integer wraps: the value arithmetic decides.
      if (number.Integer == (number.Type == stInteger ? int64_t{INT32_MIN} : std::numeric_limits<int64_t>::min()))
        return TKRVNumberResult::Fallback;
      number.Integer = -number.Integer;
      return result;
    }
    case opAdd:
    case opMultiply:
    case opDivide: {
      // The first child's number seeds the result, and each further child is folded in left to
      // right: A + B + C is worked out as (A + B) + C. A child's NotNumber or Fallback is returned
      // as it stands, and a combination the fast path does not cover returns Fallback.
      TKRVNumberResult result = FChildren[0]->GetNumber(number);
      for (size_t i = 1; i < FChildren.size() && result == TKRVNumberResult::Number; ++i) {
        TKRVNumber operand, combined;
        result = FChildren[i]->GetNumber(operand);
        if (result != TKRVNumberResult::Number) break;
        if (!CombineNumbers(number, operand, FOperator, combined)) return TKRVNumberResult::Fallback;
        number = combined;
      }
      return result;
    }
    default: return TKRVNumberResult::NotNumber;
  }
}

const TKRVVariant& TKRVExprNodeArithmetic::StoreNumber(const TKRVNumber& number) {
  // NULL, double and integer results each go to the matching store, in the width NumberType chose.
  if (number.IsNull) return SetNull(number.Type);
  if (number.Type == stDouble) return StoreDouble(number.Float);
  return StoreInteger(number.Integer, number.Type);
}

const TKRVVariant& TKRVExprNodeArithmetic::GetValue() {
  // Only add, multiply and divide try the fast path here. Any answer other than Number evaluates
  // again through the value arithmetic below.
  if (!notNumber_ && FOperator >= opAdd && FOperator <= opDivide) {
    TKRVNumber number;
    if (GetNumber(number) == TKRVNumberResult::Number) return StoreNumber(number);
  }
  switch (FOperator) {
    case opAdd: return Add();
    case opNegate:
      // Negation copies the child's value and negates FValue in place, keeping the child's type.
      CopyValue(FValue, FChildren[0]->GetValue());
      FValue.Negate();
      return FValue;
    case opMultiply:
    case opDivide: return MultiplyOrDivide();
    case opAbs: return Absolute();
    case opSqr: {
      // SQR multiplies the argument by itself in the value arithmetic, so the result keeps the
      // argument's type.
      const TKRVVariant* x = NumericArgument(0);
      if (!x) return SetNull(FChildren[0]->GetValue().DataType());
      CopyValue(FValue, *x);
      FValue.Multiply(*x, Settings());
      return FValue;
    }
    case opCeil:
    case opFloor: {
      const TKRVVariant* x = NumericArgument(0);
      if (!x) return SetNull(stLargeInt);
      // Integer arguments are already whole and pass through as 64-bit integers.
      if (IsIntegerType(x->DataType())) return StoreInteger(LoadIntegerValue(x->Data(), x->DataType()), stLargeInt);
      const long double v = LoadFloatValue(x->Data(), x->DataType());
      int64_t result = 0;
      // For example, CEIL(2.1) gives 3 and FLOOR(-2.1) gives -3. A result outside the 64-bit
      // range, such as CEIL(1E20), raises the cast error 30051 naming both types.
      if (!platform::TryTruncToInt64(FOperator == opCeil ? std::ceil(v) : std::floor(v), result))
        throw KRVError(30051, StorageTypeName(x->DataType()), StorageTypeName(stLargeInt));
      return StoreInteger(result, stLargeInt);
    }
    case opSign: {
      const TKRVVariant* x = NumericArgument(0);
      if (!x) return SetNull(stInteger);
      int sign = 0;
      if (IsIntegerType(x->DataType())) {
        const int64_t v = LoadIntegerValue(x->Data(), x->DataType());
        // Gives -1, 0 or 1 as stInteger. A NaN argument gives 0, since both comparisons are false.
        sign = (v > 0) - (v < 0);
      } else {
        const long double v = LoadFloatValue(x->Data(), x->DataType());
        sign = (v > 0) - (v < 0);
      }
      return StoreInteger(sign, stInteger);
    }
    case opRand: {
      const TKRVVariant* n = NumericArgument(0);
      if (!n) return SetNull(stLargeInt);
      // The argument is converted to a 64-bit integer, and a range of zero or less gives 0 without
      // drawing a number.
      const int64_t range = n->AsLargeInt(Settings());
      return StoreInteger(range > 0 ? platform::RandomBelow(range) : 0, stLargeInt);
    }
    case opRound: return Rounded();
    case opAcos:
    case opAsin:
    case opAtan:
    case opCos:
    case opExp:
    case opLog:
    case opSin:
    case opSqrt:
    case opPower: return MathFunction();
    default: throw KRVError(30121, OperatorName(FOperator));
  }
}

void TKRVExprNodeArithmetic::CombineInto(TKRVVariant& target, const TKRVVariant& left, const TKRVVariant& right,
                                         int op) {
  // The common storage type decides both the type of a NULL result and whether the in-place path
  // below can be taken.
  const TKRVStorageType common = GetCommonStorageType(left.DataType(), right.DataType(), false);
  const bool fixed = IsFixedSizeType(common);
  if (left.IsNull() || right.IsNull()) {
    // Text added to: a NULL operand adds nothing, and NULL text takes the operand.
    if (op == opAdd && left.IsString()) {
      // For example, 'ab' + NULL gives 'ab', and NULL text + 'x' gives 'x'.
      CopyValue(target, right.IsNull() ? left : right);
      return;
    }
    // Every other NULL result is NULL of the type the result has otherwise.
    SetNullValue(target, fixed ? common : left.DataType());
    return;
  }
  // The left operand is brought to the common type here, as the value arithmetic would, so
  // that the result overwrites the target's bytes of that type row after row.
  if (fixed && IsFixedSizeType(left.DataType()) && GetCommonStorageType(common, right.DataType(), false) == common) {
    uint8_t bytes[16] = {};
    left.ReadFixed(common, bytes, Settings());
    target.SetFixedData(bytes, FixedStorageTypeSize(common), common);
  } else {
    CopyValue(target, left);
  }
  switch (op) {
    case opAdd: target.Add(right, Settings()); break;
    case opMultiply: target.Multiply(right, Settings()); break;
    default: target.Divide(right, Settings()); break;
  }
}

const TKRVVariant& TKRVExprNodeArithmetic::Add() {
  // Each step of a chain keeps its own value, whose type is the same row after row.
  if (steps_.size() != FChildren.size() - 2) steps_.resize(FChildren.size() - 2);
  const TKRVVariant* sum = &FChildren[0]->GetValue();
  for (size_t i = 1; i < FChildren.size(); ++i) {
    // Only the last step writes FValue; each earlier one writes its own step value, which the next
    // step reads.
    TKRVVariant& target = i + 1 == FChildren.size() ? FValue : steps_[i - 1];
    CombineInto(target, *sum, FChildren[i]->GetValue(), opAdd);
    sum = &target;
  }
  return FValue;
}

const TKRVVariant& TKRVExprNodeArithmetic::MultiplyOrDivide() {
  // Multiply and divide combine exactly two children; a longer chain is nested nodes.
  CombineInto(FValue, FChildren[0]->GetValue(), FChildren[1]->GetValue(), FOperator);
  return FValue;
}

const TKRVVariant& TKRVExprNodeArithmetic::Absolute() {
  const TKRVVariant* x = NumericArgument(0);
  if (!x) return SetNull(FChildren[0]->GetValue().DataType());
  // FValue is copied first, so a non-negative value is returned unchanged and a negative one is
  // negated in place.
  CopyValue(FValue, *x);
  const TKRVStorageType t = x->DataType();
  if (IsSignedIntegerType(t)) {
    const int64_t v = LoadIntegerValue(x->Data(), t);
    if (v >= 0) return FValue;
    const int bits = FixedStorageTypeSize(t) * 8;
    // The magnitude of the smallest value does not fit its type.
    if (bits == 64 ? v == std::numeric_limits<int64_t>::min() : v == -(int64_t{1} << (bits - 1)))
      throw KRVError(40017);
    FValue.Negate();
  } else if (!IsUnsignedIntegerType(t) && std::signbit(LoadFloatValue(x->Data(), t))) {
    FValue.Negate();
  }
  return FValue;
}

const TKRVVariant& TKRVExprNodeArithmetic::Rounded() {
  const TKRVVariant* x = NumericArgument(0);
  // With one argument the result is a 64-bit integer. Integers pass through, and floats round half
  // to even: 2.5 gives 2 and 3.5 gives 4.
  if (ChildCount() == 1) {
    if (!x) return SetNull(stLargeInt);
    if (IsIntegerType(x->DataType())) return StoreInteger(LoadIntegerValue(x->Data(), x->DataType()), stLargeInt);
    const double r = RoundToDecimals(x->AsDouble(Settings()), 0, TKRVRoundMode::HalfEven);
    int64_t result = 0;
    if (!platform::TryTruncToInt64(r, result))
      throw KRVError(30051, StorageTypeName(x->DataType()), StorageTypeName(stLargeInt));
    return StoreInteger(result, stLargeInt);
  }
  const TKRVVariant* n = NumericArgument(1);
  // With two arguments, a NULL value or NULL decimal count gives a NULL double. Otherwise the
  // value is rounded with the node's round mode.
  if (!x || !n) return SetNull(stDouble);
  return StoreDouble(RoundToDecimals(x->AsDouble(Settings()), n->AsLargeInt(Settings()), roundMode_));
}

const TKRVVariant& TKRVExprNodeArithmetic::MathFunction() {
  const TKRVVariant* x = NumericArgument(0);
  const TKRVVariant* y = FOperator == opPower ? NumericArgument(1) : nullptr;
  if (!x || (FOperator == opPower && !y)) return SetNull(stDouble);
  const double v = x->AsDouble(Settings());
  double r = 0;
  switch (FOperator) {
    // An argument outside a function's domain gives NaN, and so NULL: ACOS(2), LOG(0) and SQRT(-1)
    // are all NULL.
    case opAcos: r = std::fabs(v) <= 1 ? std::acos(v) : NAN; break;
    case opAsin: r = std::fabs(v) <= 1 ? std::asin(v) : NAN; break;
    case opAtan: r = std::atan(v); break;
    case opCos: r = std::cos(v); break;
    case opExp: r = std::exp(v); break;
    case opLog: r = v > 0 ? std::log(v) : NAN; break;
    case opSin: r = std::sin(v); break;
    case opSqrt: r = v >= 0 ? std::sqrt(v) : NAN; break;
    default: r = std::pow(v, y->AsDouble(Settings())); break;  // opPower
  }
  // NaN from any source, such as POWER(-8, 0.5), is returned as a NULL double.
  if (std::isnan(r)) return SetNull(stDouble);
  return StoreDouble(r);
}

// Add, multiply and divide take the children's common declared type; negation, ABS and SQR keep
// their argument's type. ROUND with one argument gives a 64-bit integer, and every other function
// a float.
TKRVDeclaredType TKRVExprNodeArithmetic::GetDataType() const {
  switch (FOperator) {
    case opAdd:
    case opMultiply:
    case opDivide: return TKRVExprNode::GetDataType();
    case opNegate:
    case opAbs:
    case opSqr: return Child(0).GetDataType();
    case opCeil:
    case opFloor:
    case opRand: return dtLargeInt;
    case opSign: return dtInteger;
    case opRound: return ChildCount() == 1 ? dtLargeInt : dtFloat;
    default: return dtFloat;
  }
}

void TKRVExprNodeArithmetic::WriteText(std::string& out) const {
  switch (FOperator) {
    case opAdd:
      // A subtracted operand is written as the subtraction it was parsed from.
      out += '(';
      Child(0).WriteText(out);
      for (int i = 1; i < ChildCount(); ++i) {
        const TKRVExprNode& operand = Child(i);
        // Only an arithmetic negation is unwrapped. For example, A + (-B) is written "(A - B)",
        // and A + B is written "(A + B)".
        if (operand.Operator() == opNegate && dynamic_cast<const TKRVExprNodeArithmetic*>(&operand)) {
          out += " - ";
          operand.Child(0).WriteText(out);
        } else {
          out += " + ";
          operand.WriteText(out);
        }
      }
      out += ')';
      return;
    case opNegate:
      out += "(-";
      Child(0).WriteText(out);
      out += ')';
      return;
    case opMultiply:
    case opDivide:
      out += '(';
      WriteProductChain(out);
      out += ')';
      return;
    default:
      out += FunctionName(FOperator);
      out += '(';
      WriteChildren(out, ", ");
      // An explicit round mode is written as a further argument, as in "ROUND(F, 2, HALFUP)".
      if (hasRoundMode_) {
        out += ", ";
        out += RoundModeWord(roundMode_);
      }
      out += ')';
  }
}

// A left-nested chain of * and / is written as one chain, which reads back the same.
void TKRVExprNodeArithmetic::WriteProductChain(std::string& out) const {
  // Nesting on the left is flattened: (A * B) / C is written "(A * B / C)". A product on the right
  // keeps its own parentheses, so A * (B / C) is written "(A * (B / C))".
  const auto* left = dynamic_cast<const TKRVExprNodeArithmetic*>(&Child(0));
  if (left && (left->Operator() == opMultiply || left->Operator() == opDivide)) {
    left->WriteProductChain(out);
  } else {
    Child(0).WriteText(out);
  }
  out += FOperator == opMultiply ? " * " : " / ";
  Child(1).WriteText(out);
}

void TKRVExprNodeArithmetic::DescribeAttributes(std::string& out) const {
  // The round mode distinguishes two ROUND nodes whose class, operator and children are equal.
  if (hasRoundMode_) {
    out += ' ';
    out += RoundModeWord(roundMode_);
  }
}

}  // namespace korvel
