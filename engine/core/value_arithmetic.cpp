// Arithmetic of engine values, used by expressions. The result has the common type of the
// operands (arithmetic rules, dates not preferred): text concatenates (addition only);
// integers are combined exactly in 64 bits, each operand read as its own type, and a result
// outside the common type's range raises the overflow error instead of wrapping; floats and
// currency use floating arithmetic; stDate and stTime combine their 32-bit numbers (a result
// beyond 32 bits is an overflow too); stDateTime combines days and milliseconds separately,
// carrying whole days out of a millisecond result above 86399999 (and, subtracting, borrowing
// a day for one below 0); stBoolean takes the logical OR for all three operations.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine/common/exception.h"
#include "engine/common/little_endian.h"
#include "engine/core/common_type.h"
#include "engine/core/extended_real.h"
#include "engine/core/native_value.h"
#include "engine/core/variant.h"
#include "platform/text/date_text.h"

namespace korvel {

namespace {

enum class Op { Add, Subtract, Multiply, Divide };

// The codes and texts of addition also serve subtraction, which is addition of a negated
// value wherever it is not done directly.
int NotNumericCode(Op op) { return op == Op::Multiply ? 30126 : op == Op::Divide ? 30127 : 30124; }
const char* OpText(Op op) { return op == Op::Multiply ? "*" : op == Op::Divide ? "/" : "+"; }

[[noreturn]] void DivisionError(std::string_view text) { throw KRVError(30128, text); }

// A result that does not fit its type: inside a division a division error, else the
// platform's integer overflow.
[[noreturn]] void IntegerOverflow(Op op) {
  if (op == Op::Divide) DivisionError("Integer overflow");
  throw KRVError(40017);
}

// x op y in 64 bits; false on overflow. Division checks zero first.
bool CombineExact(int64_t x, int64_t y, Op op, int64_t& r) {
  switch (op) {
    case Op::Add: return !__builtin_add_overflow(x, y, &r);
    case Op::Subtract: return !__builtin_sub_overflow(x, y, &r);
    case Op::Multiply: return !__builtin_mul_overflow(x, y, &r);
    default:
      if (y == 0) DivisionError("Division by zero");
      if (x == std::numeric_limits<int64_t>::min() && y == -1) return false;
      r = x / y;  // truncates toward zero
      return true;
  }
}

// A 32-bit number of a date or time combined exactly; the overflow error when the result
// needs more than 32 bits.
int32_t Combine32(int32_t a, int32_t b, Op op) {
  int64_t r = 0;
  if (!CombineExact(a, b, op, r) || r < std::numeric_limits<int32_t>::min() || r > std::numeric_limits<int32_t>::max())
    IntegerOverflow(op);
  return static_cast<int32_t>(r);
}

// An operand of integer arithmetic: an integer value as its own type (so that -4 stays -4
// whatever the common type), any other value read as the common type.
int64_t IntegerOperand(const TKRVVariant& v, TKRVStorageType common, const TKRVEngineSettings& s) {
  const TKRVStorageType type = IsIntegerType(v.DataType()) ? v.DataType() : common;
  uint8_t bytes[16] = {};
  v.ReadFixed(type, bytes, s);
  return LoadIntegerValue(bytes, type);
}

// Integer arithmetic in the common integer type, exact or refused.
void CombineIntegers(TKRVVariant& self, const TKRVVariant& other, TKRVStorageType common, Op op,
                     const TKRVEngineSettings& s) {
  const int64_t x = IntegerOperand(self, common, s);
  const int64_t y = IntegerOperand(other, common, s);
  int64_t r = 0;
  if (!CombineExact(x, y, op, r) || !FitsIntegerType(r, common)) IntegerOverflow(op);
  uint8_t out[8];
  self.SetFixedData(out, StoreIntegerValue(out, common, static_cast<uint64_t>(r)), common);
}

// Stores x in a float type; a finite value beyond the type's range becomes an infinity, or
// (like an infinite x) raises the overflow error when `raiseOverflow`.
void StoreFloat(uint8_t* p, TKRVStorageType t, long double x, bool raiseOverflow) {
  if (!raiseOverflow) {
    StoreFloatValue(p, t, x, TKRVFloatOverflow::Saturate);
  } else if (std::isinf(x) || !StoreFloatValue(p, t, x, TKRVFloatOverflow::Refuse)) {
    DivisionError("Floating point overflow");
  }
}

// Combines the operands `a` and `b`, both of fixed-size type t, into `out`; answers the result's size.
int32_t CombineFixed(const uint8_t* a, const uint8_t* b, TKRVStorageType t, Op op, uint8_t* out) {
  const int32_t size = FixedStorageTypeSize(t);
  if (IsFloatType(t) || t == stCurrency) {
    const long double x = LoadFloatValue(a, t);
    const long double y = LoadFloatValue(b, t);
    long double r;
    if (op == Op::Add) {
      r = x + y;
    } else if (op == Op::Subtract) {
      r = x - y;
    } else if (op == Op::Multiply) {
      r = x * y;
    } else {
      if (y == 0) DivisionError(x == 0 || std::isnan(x) ? "Invalid floating point operation" : "Floating point division by zero");
      r = x / y;
    }
    StoreFloat(out, t, r, op == Op::Divide && std::isfinite(x) && std::isfinite(y));
    return size;
  }
  switch (t) {
    case stDate:
    case stTime: StoreI32(out, Combine32(LoadI32(a), LoadI32(b), op)); return size;
    case stDateTime: {
      int32_t day = Combine32(LoadI32(a), LoadI32(b), op);
      int32_t ms = Combine32(LoadI32(a + 4), LoadI32(b + 4), op);
      if (ms > platform::kMsPerDay - 1) {
        day = Combine32(day, ms / platform::kMsPerDay, Op::Add);
        ms %= platform::kMsPerDay;
      } else if (ms < 0 && op == Op::Subtract) {
        const int32_t borrowed = (-(ms + 1)) / platform::kMsPerDay + 1;
        day = Combine32(day, borrowed, Op::Subtract);
        ms = static_cast<int32_t>(ms + int64_t{borrowed} * platform::kMsPerDay);
      }
      StoreI32(out, day);
      StoreI32(out + 4, ms);
      return size;
    }
    case stBoolean: {
      // Subtraction is addition of the negated value: a OR NOT b.
      const bool right = op == Op::Subtract ? LoadU16(b) == 0 : LoadU16(b) != 0;
      StoreU16(out, (LoadU16(a) != 0 || right) ? 0xFFFF : 0);
      return size;
    }
    default: throw KRVError(NotNumericCode(op), OpText(op));
  }
}


// Shared by Add, Multiply and Divide once the NULL cases are settled.
void Arithmetic(TKRVVariant& self, const TKRVVariant& other, Op op, const TKRVEngineSettings& s) {
  const TKRVStorageType common = GetCommonStorageType(self.DataType(), other.DataType(), false);
  if (common == stNone) throw KRVError(NotNumericCode(op), OpText(op));
  if (IsStringType(common)) {
    if (op != Op::Add) throw KRVError(NotNumericCode(op), OpText(op));
    self.ConvertTo(common, s);
    if (IsWideStringType(common)) {
      const std::u16string text = self.AsWideString(s) + other.AsWideString(s);
      TKRVVariant result(common);
      result.SetAsWideString(text, s);
      self = std::move(result);
    } else {
      const std::string text = self.AsString(s) + other.AsString(s);
      TKRVVariant result(common);
      result.SetAsString(text, s);
      self = std::move(result);
    }
    return;
  }
  if (!IsFixedSizeType(common)) throw KRVError(NotNumericCode(op), OpText(op));
  if (IsIntegerType(common)) {
    CombineIntegers(self, other, common, op, s);
    return;
  }
  // Both operands are read as the common type without allocating; the result overwrites
  // self's own bytes when they already are of that type, and borrowed record bytes are
  // never written.
  uint8_t a[16] = {}, b[16] = {}, out[16] = {};
  self.ReadFixed(common, a, s);
  other.ReadFixed(common, b, s);
  const int32_t size = CombineFixed(a, b, common, op, out);
  self.SetFixedData(out, size, common);
}

}  // namespace

void TKRVVariant::Add(const TKRVVariant& other, const TKRVEngineSettings& s) {
  if (other.IsNull()) {
    if (!IsString()) Clear(FDataType);
    return;
  }
  if (IsNull()) {
    if (IsString()) Assign(other, true);
    return;
  }
  Arithmetic(*this, other, Op::Add, s);
}

void TKRVVariant::Subtract(const TKRVVariant& other, const TKRVEngineSettings& s) {
  // Only a number, a date or a Boolean can be negated; with any of them and a common type
  // that is a number, a date, a time or a Boolean the subtraction is done directly, so that
  // an unsigned operand is never negated into the bits of its type.
  const TKRVStorageType t = other.DataType();
  const bool negatable = IsIntegerType(t) || IsFloatType(t) || t == stCurrency || t == stDate || t == stBoolean;
  const TKRVStorageType common = GetCommonStorageType(FDataType, t, false);
  if (!IsNull() && !other.IsNull() && negatable && IsFixedSizeType(common)) {
    Arithmetic(*this, other, Op::Subtract, s);
    return;
  }
  TKRVVariant negated(other);
  negated.Negate();
  Add(negated, s);
}

void TKRVVariant::Multiply(const TKRVVariant& other, const TKRVEngineSettings& s) {
  if (other.IsNull()) {
    Clear(FDataType);
    return;
  }
  if (IsNull()) return;
  Arithmetic(*this, other, Op::Multiply, s);
}

void TKRVVariant::Divide(const TKRVVariant& other, const TKRVEngineSettings& s) {
  if (other.IsNull()) {
    Clear(FDataType);
    return;
  }
  if (IsNull()) return;
  try {
    Arithmetic(*this, other, Op::Divide, s);
  } catch (const EKRVException&) {
    throw;
  } catch (const std::exception& e) {
    throw KRVError(30128, e.what());
  }
}

void TKRVVariant::Negate() {
  if (IsNull()) return;
  uint8_t v[16] = {};
  std::memcpy(v, FData, static_cast<size_t>(std::min<int32_t>(FDataSize, 16)));
  const TKRVStorageType t = FDataType;
  if (IsIntegerType(t)) {
    if (t == stCardinal && LoadU32(v) != 0) throw KRVError(40017);
    // Every width wraps; stByte and stWord keep the bits of the negated signed number.
    StoreIntegerValue(v, t, 0 - static_cast<uint64_t>(LoadIntegerValue(v, t)));
  } else if (IsFloatType(t) || t == stCurrency) {
    StoreFloat(v, t, -LoadFloatValue(v, t), false);
  } else if (t == stDate) {
    StoreU32(v, 0 - LoadU32(v));
  } else if (t == stBoolean) {
    StoreU16(v, LoadU16(v) != 0 ? 0 : 0xFFFF);
  } else {
    throw KRVError(30123, StorageTypeName(t));
  }
  SetFixedData(v, FixedStorageTypeSize(t), t);
}

}  // namespace korvel
