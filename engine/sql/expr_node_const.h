// TKRVExprNodeConst: a constant: a literal of the text, or the value of a parameter (copied
// from its token), or a value the parser made.
#pragma once

#include <string>

#include "engine/sql/expr_node.h"

namespace korvel {

class TKRVExprNodeConst : public TKRVExprNode {
 public:
  // Where the constant came from; decides how its text is written.
  enum class Origin : uint8_t { Literal, NamedParameter, PositionalParameter };

  TKRVExprNodeConst(const TKRVVariant& value, const TKRVEngineSettings& settings);
  // A parameter's value: `name` is the parameter's name (named) or empty (positional "?").
  static std::unique_ptr<TKRVExprNodeConst> FromParameter(const TKRVVariant& value, std::string_view name,
                                                          bool positional, const TKRVEngineSettings& settings);

  const TKRVVariant& GetValue() override { return FValue; }
  TKRVNumberResult GetNumber(TKRVNumber& number) override {
    return ReadNumber(FValue.Ref(), number) ? TKRVNumberResult::Number : TKRVNumberResult::NotNumber;
  }
  const TKRVVariant& Value() const noexcept { return FValue; }
  // Replaces the value (a comparison narrows a wide constant to 1254 text).
  void SetValue(const TKRVVariant& value) { FValue.Assign(value, true); }
  Origin ValueOrigin() const noexcept { return origin_; }
  // A declared type of the value's storage type; dtNone for an untyped NULL.
  TKRVDeclaredType GetDataType() const override;
  // Characters of a text constant.
  int32_t GetDataSize() const override;
  void WriteText(std::string& out) const override;

 protected:
  std::string_view KindName() const override { return "Const"; }
  void DescribeAttributes(std::string& out) const override;

 private:
  Origin origin_ = Origin::Literal;
  std::string parameterName_;
};

// The text of a double that the lexer reads back as the same double (a float token).
std::string FloatLiteralText(double value);

}  // namespace korvel
