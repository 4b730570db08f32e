// Default values of fields, as the SQL layer understands them.
//
// TKRVDefaultExpressionCompiler decides whether a field's default is an expression to
// evaluate for every new record: a non-NULL text that is one statement parsing completely as
// a value expression, not a plain constant, that evaluates without error (it can name no
// column) and whose result's text differs from the default's own text ("NOW", "1 + 1").
// A text wholly in double quotes is the form of a quoted string default (a double quote
// inside doubled): it gives the text without the quotes. Everything else is a literal, and so
// is any text it cannot parse; it never raises.
// RegisterDefaultExpressionCompiler makes it the engine's compiler; engine start-up calls it.
//
// StoredDefaultValue is the form in which an evaluated default (CREATE TABLE ... DEFAULT
// <expression>) is kept, so that converting it to the field's type at each insert gives the
// same value whatever the number and date settings are then: numbers as text with "." as the
// decimal separator, dates and times as "YYYY-MM-DD", "hh:mm:ss" and "YYYY-MM-DD hh:mm:ss",
// booleans as "True" or "False", text as it is; a currency amount, whose text is always read
// with the settings' separator, and a time with milliseconds stay typed values.
#pragma once

#include <memory>

#include "engine/core/default_expression.h"
#include "engine/core/variant.h"

namespace korvel {

class TKRVDefaultExpressionCompiler : public IDefaultExpressionCompiler {
 public:
  std::unique_ptr<IDefaultExpression> Compile(const TKRVVariant& defaultValue) override;
};

void RegisterDefaultExpressionCompiler();

TKRVVariant StoredDefaultValue(const TKRVVariant& evaluated);

}  // namespace korvel
