/*
 * Implements query parameters and their collection. A TParam holds a Variant with a declared data
 * type, a parameter type and a bound flag; each typed setter records its type and marks the
 * parameter bound. Each getter converts from whatever kind the variant holds, reading and writing
 * text with fixed Turkish format settings. TParams owns its parameters in order and finds them by
 * case-insensitive name. ParseSQL scans SQL text for ":name" markers, skipping quoted text and
 * comments, and can rebuild the collection from those markers.
 */
#include "platform/db/params.h"

#include <cstring>

#include "platform/db/db_errors.h"
#include "platform/db/field.h"
#include "platform/db/field_text.h"
#include "platform/db/names.h"
#include "platform/db/text_boundary.h"
#include "platform/db/variant_text.h"
#include "platform/text/date_text.h"
#include "platform/text/number_text.h"

namespace platform {

namespace {

// Built once on first use and shared by every parameter, whatever the dataset's own settings are.
const FormatSettings& ParamFormat() {
  static const FormatSettings kFormat = FormatSettings::Turkish();
  return kFormat;
}

// varLongWord maps to ftLargeint because unsigned 32-bit values can exceed int32. Kinds not listed
// give ftUnknown.
TFieldType DataTypeOfVariant(const Variant& value) {
  switch (value.VarType()) {
    case varSmallint:
    case varShortInt:
    case varByte: return ftSmallint;
    case varInteger: return ftInteger;
    case varWord: return ftWord;
    case varLongWord:
    case varInt64: return ftLargeint;
    case varSingle:
    case varDouble: return ftFloat;
    case varCurrency: return ftCurrency;
    case varDate: return ftDateTime;
    case varBoolean: return ftBoolean;
    case varOleStr: return ftWideString;
    case varString: return ftString;
    default: return ftUnknown;
  }
}

// Characters that end an unquoted marker name, as they end a word for the engine's lexer.
bool EndsName(char c) { return c == '\0' || std::strchr(" \t\r\n;><=(),/*:?|.+-", c) != nullptr; }

}  // namespace

// ---- TParam -----------------------------------------------------------------------------

TParam::TParam(TParams* collection, std::string name, TFieldType dataType, TParamType paramType)
    : collection_(collection), name_(std::move(name)), dataType_(dataType), paramType_(paramType) {}

void TParam::Set(TFieldType dataType, Variant value) {
  dataType_ = dataType;
  value_ = std::move(value);
  bound_ = true;
}

void TParam::SetValue(const Variant& value) {
  // A declared type is kept: a parameter declared ftString that is given an integer variant stays
  // ftString.
  if (dataType_ == ftUnknown) dataType_ = DataTypeOfVariant(value);
  value_ = value;
  bound_ = true;
}

// The message is filled in with the current value as text.
void TParam::ConvertError(std::string_view format) const {
  throw EConvertError(korvel::DelphiFormat(format, {AsString()}));
}

std::string TParam::AsString() const { return VarToStr(value_, ParamFormat()); }

void TParam::SetAsString(std::string_view text) {
  // The text is converted for the engine; the "Parameter" label, the name and the owner identify
  // the parameter in any error.
  Set(ftString, Variant::FromString(ToEngineText(text, "Parameter", name_, collection_ ? collection_->Owner() : nullptr)));
}

// Memo and blob bytes are stored as they are, with no text conversion.
void TParam::SetAsMemo(std::string_view bytes) { Set(ftMemo, Variant::FromString(std::string(bytes))); }
void TParam::SetAsBlob(std::string_view bytes) { Set(ftBlob, Variant::FromString(std::string(bytes))); }

// Integers are returned directly and strings are parsed. Anything else goes through AsFloat and
// rounds half to even, so 2.5 gives 2.
int64_t TParam::AsLargeInt() const {
  if (value_.IsInteger()) return value_.IntegerValue();
  if (value_.VarType() == varOleStr || value_.VarType() == varString) {
    int64_t parsed = 0;
    if (!TryStrToInt64(AsString(), parsed)) ConvertError(texts::kInvalidIntegerValue);
    return parsed;
  }
  int64_t rounded = 0;
  if (!TryRoundHalfEvenToInt64(AsFloat(), rounded)) ConvertError(texts::kInvalidIntegerValue);
  return rounded;
}

int32_t TParam::AsInteger() const {
  const int64_t value = AsLargeInt();
  if (value < INT32_MIN || value > INT32_MAX) ConvertError(texts::kInvalidIntegerValue);
  return static_cast<int32_t>(value);
}

// Empty and Null read as 0, and booleans as 1 or 0. Dates give their floating-point value.
double TParam::AsFloat() const {
  switch (value_.VarType()) {
    case varEmpty:
    case varNull: return 0;
    case varBoolean: return value_.BooleanValue() ? 1 : 0;
    case varSingle:
    case varDouble:
    case varDate: return value_.FloatValue();
    case varCurrency: return value_.CurrencyValue();
    case varOleStr:
    case varString: {
      double parsed = 0;
      if (!ParseFloatText(AsString(), ParamFormat(), parsed)) ConvertError(texts::kInvalidFloatValue);
      return parsed;
    }
    default:
      // Any remaining kind that is not an integer cannot be converted.
      if (!value_.IsInteger()) ConvertError(texts::kInvalidFloatValue);
      return static_cast<double>(value_.IntegerValue());
  }
}

bool TParam::AsBoolean() const {
  switch (value_.VarType()) {
    case varEmpty:
    case varNull: return false;
    case varBoolean: return value_.BooleanValue();
    case varOleStr:
    case varString: {
      const std::string text = AsString();
      // "TRUE", "true" and "True" all match, through SameName.
      if (SameName(text, "True")) return true;
      if (SameName(text, "False")) return false;
      throw EConvertError(korvel::DelphiFormat(texts::kInvalidBoolValue, {text, name_}));
    }
    default: return AsFloat() != 0;
  }
}

// Strings are parsed into a day number and milliseconds and then combined; other kinds are read as
// floats.
double TParam::AsDateTime() const {
  if (value_.VarType() == varOleStr || value_.VarType() == varString) {
    int32_t day = 0;
    int32_t ms = 0;
    if (!ParseDateTimeText(AsString(), ParamFormat(), day, ms)) ConvertError(texts::kInvalidDateTime);
    return PartsToDateTime(day, ms);
  }
  return AsFloat();
}

void TParam::SetAsInteger(int32_t value) { Set(ftInteger, Variant::FromInteger(value)); }
void TParam::SetAsSmallInt(int16_t value) { Set(ftSmallint, Variant::FromSmallint(value)); }
void TParam::SetAsWord(uint16_t value) { Set(ftWord, Variant::FromWord(value)); }
void TParam::SetAsLargeInt(int64_t value) { Set(ftLargeint, Variant::FromInt64(value)); }
void TParam::SetAsFloat(double value) { Set(ftFloat, Variant::FromDouble(value)); }
void TParam::SetAsCurrency(double value) { Set(ftCurrency, Variant::FromCurrency(value)); }
void TParam::SetAsBoolean(bool value) { Set(ftBoolean, Variant::FromBoolean(value)); }
void TParam::SetAsDateTime(double value) { Set(ftDateTime, Variant::FromDate(value)); }
void TParam::SetAsDate(double value) { Set(ftDate, Variant::FromDate(value)); }
void TParam::SetAsTime(double value) { Set(ftTime, Variant::FromDate(value)); }

// The name and the owning collection stay as they were.
void TParam::Assign(const TParam& source) {
  if (&source == this) return;
  value_ = source.value_;
  dataType_ = source.dataType_;
  paramType_ = source.paramType_;
  bound_ = source.bound_;
}

// Only the type and value change; the bound flag is left as it was.
void TParam::AssignField(const TField& field) {
  dataType_ = field.DataType();
  value_ = field.AsVariant();
}

// ---- TParams ----------------------------------------------------------------------------

TParam& TParams::Items(int index) {
  if (index < 0 || index >= Count()) DatabaseErrorFmt(texts::kListIndexError, {index}, owner_);
  return *items_[static_cast<size_t>(index)];
}

const TParam& TParams::Items(int index) const { return const_cast<TParams*>(this)->Items(index); }

// Appended at the end; names are not checked for duplicates.
TParam& TParams::CreateParam(TFieldType dataType, std::string name, TParamType paramType) {
  items_.push_back(std::make_unique<TParam>(this, std::move(name), dataType, paramType));
  return *items_.back();
}

// Nothing happens if the parameter is not in this collection. Otherwise it is destroyed, and
// references to it dangle.
void TParams::RemoveParam(const TParam& param) {
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (it->get() == &param) {
      items_.erase(it);
      return;
    }
  }
}

TParam* TParams::FindParam(std::string_view name) {
  for (auto& param : items_)
    if (SameName(param->Name(), name)) return param.get();
  return nullptr;
}

TParam& TParams::ParamByName(std::string_view name) {
  TParam* param = FindParam(name);
  if (!param) DatabaseErrorFmt(texts::kParameterNotFound, {name}, owner_);
  return *param;
}

// Names are compared exactly here, unlike FindParam, so "Id" and "ID" differ.
bool TParams::IsEqual(const TParams& other) const {
  if (Count() != other.Count()) return false;
  for (int i = 0; i < Count(); ++i) {
    const TParam& a = Items(i);
    const TParam& b = other.Items(i);
    if (a.Name() != b.Name() || a.DataType() != b.DataType() || a.ParamType() != b.ParamType() ||
        a.Bound() != b.Bound() || !(a.Value() == b.Value()))
      return false;
  }
  return true;
}

// The copies are built before items_ is replaced, and each copy belongs to this collection.
void TParams::Assign(const TParams& source) {
  if (&source == this) return;
  std::vector<std::unique_ptr<TParam>> copies;
  for (const auto& param : source.items_) {
    copies.push_back(std::make_unique<TParam>(this, param->Name()));
    copies.back()->Assign(*param);
  }
  items_ = std::move(copies);
}

// Matches by name; source parameters with no counterpart here are ignored.
void TParams::AssignValues(const TParams& source) {
  for (const auto& param : source.items_)
    if (TParam* target = FindParam(param->Name())) target->Assign(*param);
}

// Returns every marker in order of appearance, duplicates included.
std::vector<std::string> TParams::ParseSQL(std::string_view sql, bool doCreate) {
  std::vector<std::string> markers;
  const size_t n = sql.size();
  // Reading past the end gives '\0', so look-ahead stays in range, and EndsName treats '\0' as
  // ending a name.
  auto at = [&](size_t i) { return i < n ? sql[i] : '\0'; };
  // Reads a text closed by `close` from `i` (just after the opening character), the closing
  // character written twice standing for itself; answers the index after it.
  auto quoted = [&](size_t i, char close, std::string* text) {
    while (i < n) {
      if (sql[i] == close) {
        // In 'it''s' the doubled quote stands for one quote and does not end the text.
        if (at(i + 1) != close) return i + 1;
        ++i;
      }
      if (text) text->push_back(sql[i]);
      ++i;
    }
    // Unclosed text runs to the end of the SQL.
    return n;
  };
  size_t i = 0;
  while (i < n) {
    const char c = sql[i];
    if (c == '\'' || c == '"') {
      i = quoted(i + 1, c, nullptr);
    } else if (c == '[') {
      i = quoted(i + 1, ']', nullptr);
    } else if (c == '`') {
      // Back-quoted names: a backslash takes the next character as it is.
      for (++i; i < n && sql[i] != '`'; ++i)
        if (sql[i] == '\\') ++i;
      // A backslash right before the end can push i past n; min keeps it at n.
      i = std::min(n, i + 1);
    } else if (c == '-' && at(i + 1) == '-') {
      const size_t end = sql.find('\n', i);
      // A "--" comment runs to the end of the line.
      i = end == std::string_view::npos ? n : end + 1;
    } else if (c == '/' && at(i + 1) == '*') {
      const size_t end = sql.find("*/", i + 2);
      i = end == std::string_view::npos ? n : end + 2;
    } else if (c == ':' && at(i + 1) == ':') {
      // "::" is skipped whole, so "x::int" yields no marker.
      i += 2;
    } else if (c == ':' && (at(i + 1) == '\'' || at(i + 1) == '"' || at(i + 1) == '[')) {
      std::string name;
      // A quoted marker such as :"my name" or :[a b] keeps its inner text, with doubled closing
      // characters reduced to one.
      i = quoted(i + 2, at(i + 1) == '[' ? ']' : at(i + 1), &name);
      markers.push_back(std::move(name));
    } else if (c == ':' && !EndsName(at(i + 1))) {
      // ":id)" yields "id". A colon followed by a blank or another name-ending character yields no
      // marker.
      size_t end = i + 1;
      while (end < n && !EndsName(sql[end])) ++end;
      markers.emplace_back(sql.substr(i + 1, end - i - 1));
      i = end;
    } else {
      ++i;
    }
  }
  if (doCreate) {
    // Clearing drops every existing parameter and its value. FindParam ignores case, so ":A" and
    // ":a" create only one parameter.
    Clear();
    for (const std::string& name : markers)
      if (!FindParam(name)) CreateParam(ftUnknown, name, ptInput);
  }
  return markers;
}

}  // namespace platform
