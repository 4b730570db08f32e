// Arithmetic of engine values, used by expressions. Both operands are brought to the common
// type (arithmetic rules, dates not preferred): text concatenates (addition only); integers
// wrap at their width; floats and currency use floating arithmetic; stDate and stTime add,
// multiply or divide their 32-bit numbers; stDateTime combines days and milliseconds
// separately, carrying whole days out of a millisecond result above 86399999; stBoolean
// takes the logical OR for all three operations.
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

enum class Op { Add, Multiply, Divide };

int NotNumericCode(Op op) { return op == Op::Add ? 30124 : op == Op::Multiply ? 30126 : 30127; }
const char* OpText(Op op) { return op == Op::Add ? "+" : op == Op::Multiply ? "*" : "/"; }

[[noreturn]] void DivisionError(std::string_view text) { throw KRVError(30128, text); }

// Stores x in a float type; a finite value beyond the type's range becomes an infinity, or
// (like an infinite x) raises the overflow error when `raiseOverflow`.
void StoreFloat(uint8_t* p, TKRVStorageType t, long double x, bool raiseOverflow) {
  if (!raiseOverflow) {
    StoreFloatValue(p, t, x, TKRVFloatOverflow::Saturate);
  } else if (std::isinf(x) || !StoreFloatValue(p, t, x, TKRVFloatOverflow::Refuse)) {
    DivisionError("Floating point overflow");
  }
}

uint32_t Combine32(int32_t a, int32_t b, Op op) {
  const auto ua = static_cast<uint32_t>(a);
  const auto ub = static_cast<uint32_t>(b);
  switch (op) {
    case Op::Add: return ua + ub;
    case Op::Multiply: return ua * ub;
    default:
      if (b == 0) DivisionError("Division by zero");
      if (a == std::numeric_limits<int32_t>::min() && b == -1) DivisionError("Integer overflow");
      return static_cast<uint32_t>(a / b);
  }
}

// Combines the operands `a` and `b`, both of fixed-size type t, into `out`; answers the result's size.
int32_t CombineFixed(const uint8_t* a, const uint8_t* b, TKRVStorageType t, Op op, uint8_t* out) {
  const int32_t size = FixedStorageTypeSize(t);
  if (IsIntegerType(t)) {
    const int64_t x = LoadIntegerValue(a, t);
    const int64_t y = LoadIntegerValue(b, t);
    uint64_t r;
    if (op == Op::Add) {
      r = static_cast<uint64_t>(x) + static_cast<uint64_t>(y);
    } else if (op == Op::Multiply) {
      r = static_cast<uint64_t>(x) * static_cast<uint64_t>(y);
    } else {
      if (y == 0) DivisionError("Division by zero");
      // 32- and 64-bit division traps on MIN / -1; narrower types are divided in 32 bits.
      if (y == -1 && ((t == stInteger && x == std::numeric_limits<int32_t>::min()) ||
                      (t == stLargeInt && x == std::numeric_limits<int64_t>::min())))
        DivisionError("Integer overflow");
      r = static_cast<uint64_t>(x / y);
    }
    StoreIntegerValue(out, t, r);
    return size;
  }
  if (IsFloatType(t) || t == stCurrency) {
    const long double x = LoadFloatValue(a, t);
    const long double y = LoadFloatValue(b, t);
    long double r;
    if (op == Op::Add) {
      r = x + y;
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
    case stTime: StoreU32(out, Combine32(LoadI32(a), LoadI32(b), op)); return size;
    case stDateTime: {
      int32_t day = static_cast<int32_t>(Combine32(LoadI32(a), LoadI32(b), op));
      int32_t ms = static_cast<int32_t>(Combine32(LoadI32(a + 4), LoadI32(b + 4), op));
      if (ms > platform::kMsPerDay - 1) {
        day = static_cast<int32_t>(static_cast<uint32_t>(day) + static_cast<uint32_t>(ms / platform::kMsPerDay));
        ms %= platform::kMsPerDay;
      }
      StoreI32(out, day);
      StoreI32(out + 4, ms);
      return size;
    }
    case stBoolean: StoreU16(out, (LoadU16(a) != 0 || LoadU16(b) != 0) ? 0xFFFF : 0); return size;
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
