/*
 * Implements constant nodes. The constructor assigns the given value into FValue, and
 * FromParameter also records the origin and parameter name. WriteText turns the node back into
 * query text: a parameter marker for parameters, otherwise a literal chosen by the value's storage
 * type. DescribeAttributes writes the storage type and the value's bytes in hex.
 */
#include "engine/sql/expr_node_const.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "engine/core/extended_real.h"
#include "engine/core/native_value.h"
#include "engine/sql/date_formatter.h"
#include "platform/text/date_text.h"
#include "platform/text/number_text.h"

namespace korvel {

TKRVExprNodeConst::TKRVExprNodeConst(const TKRVVariant& value, const TKRVEngineSettings& settings)
    : TKRVExprNode(0, settings) {
  FValue.Assign(value, true);
}

std::unique_ptr<TKRVExprNodeConst> TKRVExprNodeConst::FromParameter(const TKRVVariant& value, std::string_view name,
                                                                     bool positional,
                                                                     const TKRVEngineSettings& settings) {
  auto node = std::make_unique<TKRVExprNodeConst>(value, settings);
  node->origin_ = positional ? Origin::PositionalParameter : Origin::NamedParameter;
  node->parameterName_ = name;
  return node;
}

TKRVDeclaredType TKRVExprNodeConst::GetDataType() const { return StorageTypeToDeclaredType(FValue.DataType()); }

// A negative string length is reported as 0.
int32_t TKRVExprNodeConst::GetDataSize() const { return std::max<int32_t>(FValue.StringLength(), 0); }

std::string FloatLiteralText(double value) {
  char buffer[64];
  // to_chars without a precision writes the shortest text that reads back as the same double.
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  std::string text(buffer, result.ptr);
  // For example, 2.0 is written '2', so '.0' is appended to keep it a float token. 1e20 is written
  // '1e+20', which already has an 'e'.
  if (text.find_first_of(".eE") == std::string::npos) text += ".0";
  return text;
}

namespace {

// A name is written bare only when it holds just ASCII letters, digits and underscores and does
// not start with a digit. For example, p1 is bare, while 1p or 'my name' gets quoted.
bool IsSimpleName(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    if (!letter && !(c >= '0' && c <= '9')) return false;
  }
  return !(name[0] >= '0' && name[0] <= '9');
}



}  // namespace

void TKRVExprNodeConst::WriteText(std::string& out) const {
  if (origin_ == Origin::PositionalParameter) {
    out += '?';
    return;
  }
  if (origin_ == Origin::NamedParameter) {
    out += ':';
    if (IsSimpleName(parameterName_)) {
      out += parameterName_;
    } else {
      out += '"';
      // Inside the quotes each '"' is doubled, so the name reads back unchanged.
      for (const char c : parameterName_) {
        out += c;
        if (c == '"') out += '"';
      }
      out += '"';
    }
    return;
  }
  if (FValue.IsNull()) {
    // Empty text is a NULL text value.
    out += IsStringType(FValue.DataType()) ? "''" : "NULL";
    return;
  }
  const TKRVStorageType t = FValue.DataType();
  if (IsIntegerType(t)) {
    out += std::to_string(LoadIntegerValue(FValue.Data(), t));
  } else if (IsFloatType(t) || t == stCurrency) {
    // Currency goes through the float path and is written as a double literal.
    out += FloatLiteralText(static_cast<double>(LoadFloatValue(FValue.Data(), t)));
  } else if (t == stBoolean) {
    out += FValue.AsBoolean(Settings()) ? "TRUE" : "FALSE";
  } else if (t == stDate) {
    out += "DATE '" + IsoDateText(FValue.AsDate(Settings())) + "'";
  } else if (t == stTime) {
    out += "TIME '" + IsoTimeText(FValue.AsTime(Settings())) + "'";
  } else if (t == stDateTime) {
    const TKRVTimeStamp ts = FValue.AsTimeStamp(Settings());
    // A timestamp writes its date and time inside one quoted literal, separated by a single space.
    out += "TIMESTAMP '" + IsoDateText(ts.Date) + " " + IsoTimeText(ts.Time) + "'";
  } else {
    WriteQuotedString(out, FValue.AsString(Settings()));
  }
}

void TKRVExprNodeConst::DescribeAttributes(std::string& out) const {
  out += " type=" + std::to_string(FValue.DataType());
  if (FValue.IsNull()) {
    out += " null";
    return;
  }
  out += " bytes=";
  static constexpr char kHex[] = "0123456789abcdef";
  for (int32_t i = 0; i < FValue.DataSize(); ++i) {
    // Each byte becomes two lowercase hex digits, high nibble first.
    out += kHex[FValue.Data()[i] >> 4];
    out += kHex[FValue.Data()[i] & 15];
  }
}

}  // namespace korvel
