// TKRVExprNodeArithmetic: the arithmetic operators and the numeric functions.
//
//   a + b + ...   one node for a chain of additions and subtractions; each subtracted
//                 operand is a negation child. Values combine by the engine's value
//                 arithmetic in their common type: integers wrap at their width, division
//                 by zero and the smallest integer divided by -1 raise 30128 "Division
//                 error: %s", text concatenates, a NULL operand makes the result NULL (a
//                 text result keeps its text).
//   -a, a * b, a / b
//   ABS(x), SQR(x)        the argument's type (ABS of the smallest integer of a type raises
//                         40017 "Integer overflow")
//   CEIL(x), FLOOR(x)     64-bit integer (30051 when it does not fit)
//   SIGN(x)               -1, 0 or 1
//   RAND(n)               0 <= r < n, 64-bit; 0 when n <= 0
//   ACOS ASIN ATAN COS EXP LOG SIN SQRT (x), POWER(x, y)
//                         double; an argument outside the function's domain (LOG of 0 or
//                         less, SQRT of a negative number, ACOS and ASIN beyond -1..1, a
//                         power without a real result) gives NULL
//   ROUND(x)              64-bit integer, halves to even
//   ROUND(x, n [, mode])  double, to n decimal places, halves to even or by the mode
// A NULL operand of +, * and / gives a NULL of the type the result has otherwise.
// A NULL argument gives NULL; a function argument that is not a number raises 30132 "Not
// numeric argument in numeric operator '%s'" with the function's name.
#pragma once

#include <vector>

#include "engine/sql/expr_node.h"
#include "engine/sql/rounding.h"

namespace korvel {

class TKRVExprNodeArithmetic : public TKRVExprNode {
 public:
  TKRVExprNodeArithmetic(int op, const TKRVEngineSettings& settings) : TKRVExprNode(op, settings) {}

  // ROUND's mode, given as its third argument.
  void SetRoundMode(TKRVRoundMode mode) noexcept {
    roundMode_ = mode;
    hasRoundMode_ = true;
  }

  const TKRVVariant& GetValue() override;
  TKRVNumberResult GetNumber(TKRVNumber& number) override;
  TKRVDeclaredType GetDataType() const override;
  void WriteText(std::string& out) const override;

  // The function's name ("ABS" for opAbs); empty for the operators.
  static std::string_view FunctionName(int op) noexcept;

 protected:
  std::string_view KindName() const override { return "Arithmetic"; }
  void DescribeAttributes(std::string& out) const override;

 private:
  TKRVNumberResult TryNumber(TKRVNumber& number);
  const TKRVVariant& StoreNumber(const TKRVNumber& number);
  void WriteProductChain(std::string& out) const;
  // The numeric argument `index`, or nullptr when it is NULL.
  const TKRVVariant* NumericArgument(int index);
  // target = left op right (opAdd, opMultiply, opDivide) by the value arithmetic.
  void CombineInto(TKRVVariant& target, const TKRVVariant& left, const TKRVVariant& right, int op);
  const TKRVVariant& Add();
  const TKRVVariant& MultiplyOrDivide();
  const TKRVVariant& Absolute();
  const TKRVVariant& Rounded();
  const TKRVVariant& MathFunction();
  const TKRVVariant& SetNull(TKRVStorageType type);

  std::vector<TKRVVariant> steps_;
  // The number path gave NotNumber once: the operands' types are others, and stay so.
  bool notNumber_ = false;
  TKRVRoundMode roundMode_ = TKRVRoundMode::HalfEven;
  bool hasRoundMode_ = false;
};

}  // namespace korvel
