// TParams: the named parameters of an SQL text, and TParam, one of them.
//
// ParseSQL finds the markers of a text the way the engine's lexer reads them: a colon
// followed by a name (up to a blank, a line end, an operator or punctuation character:
// ; > < = ( ) , / * : ? | . + -), or a colon followed by a quoted name (:"a b", :'a b',
// :[a b], the closing character written twice standing for itself). Markers inside quoted
// strings ('...', "..."), bracketed or back-quoted names, "--" line comments and "/* */"
// block comments are not markers; "::" is two colons, no marker. With doCreate the list is
// rebuilt with one parameter per name, in the order of first appearance.
//
// Names compare without regard to letter case (names.h). ParamByName of a missing name
// raises "Parameter '%s' not found", prefixed with the owner's name.
//
// Values are platform Variants; text is UTF-8 on this side and kept as code page 1254
// (varString) inside, so a string parameter refuses a character the code page cannot hold,
// as a string field does. Setting a value through an As... setter sets the matching
// DataType and Bound.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/field_type.h"
#include "platform/db/variant.h"

namespace platform {

class TComponent;
class TField;
class TParams;

enum TParamType : uint8_t { ptUnknown = 0, ptInput = 1, ptOutput = 2, ptInputOutput = 3, ptResult = 4 };

class TParam {
 public:
  TParam(TParams* collection, std::string name, TFieldType dataType = ftUnknown, TParamType paramType = ptUnknown);

  const std::string& Name() const noexcept { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  TFieldType DataType() const noexcept { return dataType_; }
  void SetDataType(TFieldType dataType) noexcept { dataType_ = dataType; }
  TParamType ParamType() const noexcept { return paramType_; }
  void SetParamType(TParamType paramType) noexcept { paramType_ = paramType; }
  bool Bound() const noexcept { return bound_; }
  void SetBound(bool bound) noexcept { bound_ = bound; }

  const Variant& Value() const noexcept { return value_; }
  // Sets the value; DataType follows the value's type when it was unknown.
  void SetValue(const Variant& value);
  bool IsNull() const noexcept { return value_.IsNull() || value_.IsEmpty(); }
  // Null value; DataType and Bound stay.
  void Clear() { value_ = Variant::Null(); }

  std::string AsString() const;
  void SetAsString(std::string_view text);
  void SetAsMemo(std::string_view bytes);
  void SetAsBlob(std::string_view bytes);
  int32_t AsInteger() const;
  void SetAsInteger(int32_t value);
  void SetAsSmallInt(int16_t value);
  void SetAsWord(uint16_t value);
  int64_t AsLargeInt() const;
  void SetAsLargeInt(int64_t value);
  double AsFloat() const;
  void SetAsFloat(double value);
  void SetAsCurrency(double value);
  bool AsBoolean() const;
  void SetAsBoolean(bool value);
  double AsDateTime() const;
  void SetAsDateTime(double value);
  void SetAsDate(double value);
  void SetAsTime(double value);

  // Copies name-independent state: value, data type, parameter type, bound.
  void Assign(const TParam& source);
  // Takes the value and type of a field (a master field filling a detail's parameter).
  void AssignField(const TField& field);

 private:
  void Set(TFieldType dataType, Variant value);
  [[noreturn]] void ConvertError(std::string_view format) const;

  TParams* collection_;
  std::string name_;
  TFieldType dataType_;
  TParamType paramType_;
  bool bound_ = false;
  Variant value_;
};

class TParams {
 public:
  explicit TParams(const TComponent* owner = nullptr) : owner_(owner) {}
  TParams(const TParams&) = delete;
  TParams& operator=(const TParams&) = delete;

  const TComponent* Owner() const noexcept { return owner_; }
  int Count() const noexcept { return static_cast<int>(items_.size()); }
  // "List index out of bounds (%d)" outside 0 .. Count-1.
  TParam& Items(int index);
  const TParam& Items(int index) const;
  TParam& operator[](int index) { return Items(index); }

  TParam& CreateParam(TFieldType dataType, std::string name, TParamType paramType);
  void RemoveParam(const TParam& param);
  void Clear() noexcept { items_.clear(); }
  TParam* FindParam(std::string_view name);
  TParam& ParamByName(std::string_view name);
  bool IsEqual(const TParams& other) const;

  // Copies every parameter (names included) of `source`.
  void Assign(const TParams& source);
  // For each parameter of `source`, copies its value into the parameter of the same name.
  void AssignValues(const TParams& source);

  // The marker names of `sql` in the order they occur (repeats included); with doCreate
  // the list is rebuilt from them (see the header comment).
  std::vector<std::string> ParseSQL(std::string_view sql, bool doCreate);

 private:
  const TComponent* owner_;
  std::vector<std::unique_ptr<TParam>> items_;
};

}  // namespace platform
