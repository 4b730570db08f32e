// The operator codes of expression nodes and their display names. Messages name an operator
// by its display name; codes without one are shown as "unknown".
#pragma once

#include <string_view>

namespace korvel {

enum TKRVExprOperator : int {
  opNone = 0,
  opEqual = 1,
  opNotEqual = 2,
  opGreater = 3,
  opLess = 4,
  opGreaterOrEqual = 5,
  opLessOrEqual = 6,
  opNot = 7,
  opAnd = 8,
  opOr = 9,
  opIn = 10,
  opNotIn = 11,
  opExists = 12,
  opBetween = 13,
  opNotBetween = 14,
  opLike = 15,
  opNotLike = 16,
  opIsNull = 17,
  opIsNotNull = 18,
  opAdd = 21,
  opNegate = 22,
  opMultiply = 23,
  opDivide = 24,
  opConcat = 25,
  opUpper = 26,
  opLower = 27,
  opTrim = 28,
  opLTrim = 29,
  opRTrim = 30,
  opLength = 31,
  opPos = 32,
  opSubstring = 33,
  opSum = 34,
  opAvg = 35,
  opMin = 36,
  opMax = 37,
  opCount = 38,
  opCountStar = 39,
  opCurrentDateTime = 40,
  opCurrentDate = 41,
  opCurrentTime = 42,
  opToDate = 43,
  opToString = 44,
  opExtract = 45,
  opLastAutoinc = 47,
  opMimeToBin = 48,
  opRowNum = 49,
  opAbs = 50,
  opAcos = 51,
  opAsin = 52,
  opAtan = 53,
  opCeil = 54,
  opCos = 55,
  opExp = 56,
  opFloor = 57,
  opLog = 58,
  opPower = 59,
  opRand = 60,
  opRound = 61,
  opSign = 62,
  opSin = 63,
  opSqr = 64,
  opSqrt = 65,
};

// "=", "<>", ">", "<", ">=", "<=", "NOT", "AND", "OR", "LIKE", "NOT LIKE", "IS NULL",
// "IS NOT NULL", "+", "-", "*", "/", "UPPER", "LOWER", "TRIM", "LTRIM", "RTRIM", "SUM", "AVG",
// "MIN", "MAX", "COUNT", "COUNT(*)"; "unknown" for every other code.
std::string_view OperatorName(int code) noexcept;

// The comparison with its operands swapped (">" for "<"); the opposite comparison ("<=" for
// ">"). Other codes are answered unchanged.
int SwappedComparison(int code) noexcept;
int OppositeComparison(int code) noexcept;
constexpr bool IsComparisonOperator(int code) noexcept { return code >= opEqual && code <= opLessOrEqual; }

}  // namespace korvel
