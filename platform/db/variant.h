// Variant: the dataset framework's self-describing value, a small tagged value that carries
// the platform's type codes (they are observable: engine messages print them).
//
// Payloads by type code:
//   varSmallint, varInteger, varShortInt, varByte, varWord, varLongWord, varInt64, varError
//                                  an integer (IntegerValue)
//   varSingle, varDouble, varDate  a double (FloatValue); a date is the platform date-time:
//                                  days since 30 December 1899, the fraction the time of day
//   varCurrency                    an amount scaled by 10000 (CurrencyScaled), as the
//                                  platform's fixed-point currency type holds it
//   varBoolean                     a boolean
//   varOleStr                      UTF-16 text
//   varString                      code page 1254 text
//   varEmpty, varNull              nothing
// Reading a payload of another kind throws std::bad_variant_access.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace platform {

enum TVarType : uint16_t {
  varEmpty = 0,
  varNull = 1,
  varSmallint = 2,
  varInteger = 3,
  varSingle = 4,
  varDouble = 5,
  varCurrency = 6,
  varDate = 7,
  varOleStr = 8,
  varDispatch = 9,
  varError = 10,
  varBoolean = 11,
  varVariant = 12,
  varUnknown = 13,
  varShortInt = 16,
  varByte = 17,
  varWord = 18,
  varLongWord = 19,
  varInt64 = 20,
  varString = 0x100,
};

class Variant {
 public:
  Variant() = default;  // varEmpty

  static Variant Null() { return Variant(varNull); }
  static Variant FromSmallint(int16_t v) { return Integer(varSmallint, v); }
  static Variant FromInteger(int32_t v) { return Integer(varInteger, v); }
  static Variant FromShortInt(int8_t v) { return Integer(varShortInt, v); }
  static Variant FromByte(uint8_t v) { return Integer(varByte, v); }
  static Variant FromWord(uint16_t v) { return Integer(varWord, v); }
  static Variant FromLongWord(uint32_t v) { return Integer(varLongWord, v); }
  static Variant FromInt64(int64_t v) { return Integer(varInt64, v); }
  static Variant FromError(int32_t scode) { return Integer(varError, scode); }
  static Variant FromSingle(float v) { return Float(varSingle, v); }
  static Variant FromDouble(double v) { return Float(varDouble, v); }
  static Variant FromDate(double dateTime) { return Float(varDate, dateTime); }
  // The amount is rounded half to even to four decimals; amounts beyond the fixed-point
  // range saturate at its ends.
  static Variant FromCurrency(double amount);
  static Variant FromCurrencyScaled(int64_t scaled) { return Integer(varCurrency, scaled); }
  static Variant FromBoolean(bool v) {
    Variant r(varBoolean);
    r.boolean_ = v;
    return r;
  }
  static Variant FromOleStr(std::u16string v) {
    Variant r(varOleStr);
    r.oleStr_ = std::move(v);
    return r;
  }
  static Variant FromString(std::string v) {
    Variant r(varString);
    r.string_ = std::move(v);
    return r;
  }

  uint16_t VarType() const noexcept { return type_; }
  bool IsEmpty() const noexcept { return type_ == varEmpty; }
  bool IsNull() const noexcept { return type_ == varNull; }
  // A whole number of any width (not an error code).
  bool IsInteger() const noexcept {
    return type_ == varSmallint || type_ == varInteger || type_ == varShortInt || type_ == varByte ||
           type_ == varWord || type_ == varLongWord || type_ == varInt64;
  }

  int64_t IntegerValue() const {
    Expect(IsInteger() || type_ == varError);
    return integer_;
  }
  double FloatValue() const {
    Expect(type_ == varSingle || type_ == varDouble || type_ == varDate);
    return float_;
  }
  int64_t CurrencyScaled() const {
    Expect(type_ == varCurrency);
    return integer_;
  }
  double CurrencyValue() const { return static_cast<double>(CurrencyScaled()) / 10000.0; }
  bool BooleanValue() const {
    Expect(type_ == varBoolean);
    return boolean_;
  }
  const std::u16string& OleStrValue() const {
    Expect(type_ == varOleStr);
    return oleStr_;
  }
  const std::string& StringValue() const {
    Expect(type_ == varString);
    return string_;
  }

  // Unused payload members stay at their defaults, so comparing all of them compares the
  // type code and the one payload of that type.
  friend bool operator==(const Variant&, const Variant&) = default;

 private:
  explicit Variant(uint16_t type) : type_(type) {}
  static Variant Integer(uint16_t type, int64_t v) {
    Variant r(type);
    r.integer_ = v;
    return r;
  }
  static Variant Float(uint16_t type, double v) {
    Variant r(type);
    r.float_ = v;
    return r;
  }
  static void Expect(bool ok) {
    if (!ok) throw std::bad_variant_access();
  }

  uint16_t type_ = varEmpty;
  int64_t integer_ = 0;
  double float_ = 0;
  bool boolean_ = false;
  std::u16string oleStr_;
  std::string string_;
};

}  // namespace platform
