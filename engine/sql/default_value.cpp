/*
 * Turns a stored column default back into an evaluator, and makes the stored form of an evaluated
 * default. Compile returns a QuotedDefault for a whole double-quoted text. It returns a
 * CompiledDefault for one non-constant expression whose value differs from its own text, and
 * nullptr otherwise, including when an engine exception occurs. RegisterDefaultExpressionCompiler
 * installs a single static compiler. StoredDefaultValue writes evaluated values as text where it
 * can.
 */
#include "engine/sql/default_value.h"

#include <cstdio>
#include <string>

#include "engine/common/exception.h"
#include "engine/sql/expr_node_const.h"
#include "engine/sql/expression.h"
#include "engine/sql/expression_parser.h"
#include "engine/sql/date_formatter.h"
#include "platform/text/date_text.h"
#include "platform/text/number_text.h"

namespace korvel {

namespace {

class CompiledDefault : public IDefaultExpression {
 public:
  explicit CompiledDefault(TKRVExprNodePtr root) : root_(std::move(root)) {}
  // The tree is evaluated again on every call, so each new record gets its own evaluation.
  void Evaluate(TKRVVariant& result) override { result.Assign(root_->GetValue(), true); }

 private:
  TKRVExprNodePtr root_;
};

// A string default written in quotes (CREATE TABLE ... DEFAULT 'text'), kept as the text in
// double quotes with a double quote inside doubled: every new record gets the text itself.
class QuotedDefault : public IDefaultExpression {
 public:
  explicit QuotedDefault(std::string text) : text_(std::move(text)) {}
  void Evaluate(TKRVVariant& result) override {
    result.Clear(stString);
    result.SetAsString(text_);
  }

 private:
  std::string text_;
};

// The text of `stored` when it is a whole double-quoted text ("a""b" gives a"b).
bool UnquoteDefault(std::string_view stored, std::string& text) {
  // At least the two enclosing quotes are needed; "" gives empty text.
  if (stored.size() < 2 || stored.front() != '"' || stored.back() != '"') return false;
  text.clear();
  for (size_t i = 1; i + 1 < stored.size(); ++i) {
    if (stored[i] == '"') {
      // An inner quote must be doubled and must not be the closing one: "a""b" gives a"b, while
      // "a"b" is rejected.
      if (i + 2 >= stored.size() || stored[i + 1] != '"') return false;
      ++i;
    }
    text += stored[i];
  }
  return true;
}

TKRVVariant Text(const std::string& text) {
  TKRVVariant v(stString);
  v.SetAsString(text);
  return v;
}

}  // namespace

std::unique_ptr<IDefaultExpression> TKRVDefaultExpressionCompiler::Compile(const TKRVVariant& defaultValue) {
  // A null or non-string default has no evaluator.
  if (defaultValue.IsNull() || !defaultValue.IsString()) return nullptr;
  try {
    const std::string text = defaultValue.AsString();
    // The quoted form is checked before lexing, so quoted text never reaches the expression
    // parser.
    if (std::string unquoted; UnquoteDefault(text, unquoted)) return std::make_unique<QuotedDefault>(std::move(unquoted));
    TKRVLexer lexer(text, nullptr);
    if (lexer.CommandCount() != 1 || !lexer.NextCommand()) return nullptr;
    TKRVExprParser parser(lexer, TKRVExprParseOptions());
    TKRVExprNodePtr root = parser.ParseValue();
    // The parse must use up every token and must not be a bare constant, so text such as 12 yields
    // no evaluator.
    if (!root || parser.Token().TokenType != tktNone || dynamic_cast<TKRVExprNodeConst*>(root.get())) return nullptr;
    root->Prepare();
    const TKRVVariant& value = root->GetValue();
    // Evaluated once after Prepare; a value whose text equals the stored text is treated as a
    // literal and yields no evaluator.
    if (!value.IsNull() && value.AsString() == text) return nullptr;
    return std::make_unique<CompiledDefault>(std::move(root));
  } catch (const EKRVException&) {
    return nullptr;
  }
}

void RegisterDefaultExpressionCompiler() {
  // A function-local static lives for the whole process, so the registered pointer stays valid;
  // repeated calls register the same instance.
  static TKRVDefaultExpressionCompiler compiler;
  SetDefaultExpressionCompiler(&compiler);
}

TKRVVariant StoredDefaultValue(const TKRVVariant& evaluated) {
  // A null keeps its data type.
  if (evaluated.IsNull()) return TKRVVariant(evaluated.DataType());
  const TKRVStorageType t = evaluated.DataType();
  // Fixed settings with '.' as the decimal separator, independent of the current locale, so 1.5 is
  // stored with a point.
  platform::FormatSettings point = platform::FormatSettings::Turkish();
  point.DecimalSeparator = '.';
  // stCardinal goes through the unsigned conversion; the other integer types go through the 64-bit
  // signed one.
  if (IsIntegerType(t)) return Text(t == stCardinal ? platform::UIntToStr(evaluated.AsCardinal())
                                                    : platform::IntToStr(evaluated.AsLargeInt()));
  if (t == stExtended) return Text(platform::FloatToStr(evaluated.AsExtended(), point));
  if (IsFloatType(t)) return Text(platform::FloatToStr(evaluated.AsDouble(), point));
  if (t == stBoolean) return Text(evaluated.AsBoolean() ? "True" : "False");
  if (t == stDate) return Text(IsoDateText(evaluated.AsDate()));
  // Only when AsTime() is a multiple of 1000; any other time falls through and the value itself is
  // returned.
  if (t == stTime && evaluated.AsTime() % 1000 == 0) return Text(IsoTimeText(evaluated.AsTime()));
  if (t == stDateTime) {
    const TKRVTimeStamp ts = evaluated.AsTimeStamp();
    // A timestamp with kNoDate, or a time that is not a multiple of 1000, falls through unchanged.
    if (ts.Date != kNoDate && ts.Time % 1000 == 0) return Text(IsoDateText(ts.Date) + " " + IsoTimeText(ts.Time));
  }
  // Strings and every type not handled above are returned as they are.
  return evaluated;
}

}  // namespace korvel
