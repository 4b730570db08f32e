/*
 * Maps expression operator codes to display names and comparison codes to related comparisons,
 * each by one switch; a code not in a switch gets "unknown" or comes back unchanged.
 */
#include "engine/sql/operator_codes.h"

namespace korvel {

std::string_view OperatorName(int code) noexcept {
  switch (code) {
    case opEqual: return "=";
    case opNotEqual: return "<>";
    case opGreater: return ">";
    case opLess: return "<";
    case opGreaterOrEqual: return ">=";
    case opLessOrEqual: return "<=";
    case opNot: return "NOT";
    case opAnd: return "AND";
    case opOr: return "OR";
    case opLike: return "LIKE";
    case opNotLike: return "NOT LIKE";
    case opIsNull: return "IS NULL";
    case opIsNotNull: return "IS NOT NULL";
    case opAdd: return "+";
    case opNegate: return "-";
    case opMultiply: return "*";
    case opDivide: return "/";
    case opUpper: return "UPPER";
    case opLower: return "LOWER";
    case opTrim: return "TRIM";
    case opLTrim: return "LTRIM";
    case opRTrim: return "RTRIM";
    case opSum: return "SUM";
    case opAvg: return "AVG";
    case opMin: return "MIN";
    case opMax: return "MAX";
    case opCount: return "COUNT";
    case opCountStar: return "COUNT(*)";
    default: return "unknown";
  }
}

// Swapping operands changes only the direction of an order comparison: a > b is b < a; "=" and
// "<>" are symmetric and come back as given.
int SwappedComparison(int code) noexcept {
  switch (code) {
    case opGreater: return opLess;
    case opLess: return opGreater;
    case opGreaterOrEqual: return opLessOrEqual;
    case opLessOrEqual: return opGreaterOrEqual;
    default: return code;
  }
}

// Each comparison's logical opposite: not (a > b) is a <= b, and "=" and "<>" exchange.
int OppositeComparison(int code) noexcept {
  switch (code) {
    case opEqual: return opNotEqual;
    case opNotEqual: return opEqual;
    case opGreater: return opLessOrEqual;
    case opLess: return opGreaterOrEqual;
    case opGreaterOrEqual: return opLess;
    case opLessOrEqual: return opGreater;
    default: return code;
  }
}

}  // namespace korvel
