/*
 * Holds a parsed tree in FRoot. The Parse family builds it through TKRVExprParser, SetRowSource
 * binds its references and then calls Prepare, and GetValue or IsTrue evaluate it. Boolean roots
 * are kept as one flat AND whose children are the conjuncts, so DistributeConditions and
 * ExtractJoinKeys can move single conjuncts out, leaving FRoot null once all are taken.
 */
#include "engine/sql/expression.h"

#include "engine/common/exception.h"
#include "engine/sql/condition_site.h"
#include "engine/sql/expr_node_boolean.h"
#include "engine/sql/expr_node_comparison.h"
#include "engine/sql/expr_node_const.h"
#include "engine/sql/expr_node_field.h"
#include "engine/sql/expression_parser.h"
#include "engine/sql/operator_codes.h"

namespace korvel {

// Returns false only when optional is set and nothing parsed. Otherwise empty input raises 30118
// or 30136 and an unparsable one 30066 or 30160, chosen by boolean; FRoot is cleared first so that
// no stale tree survives a failure.
bool TKRVExpression::Parse(TKRVExpressionQuery* query, TKRVLexer& lexer, bool boolean, bool inFilter,
                           bool optional) {
  FQuery = query;
  FRoot.reset();
  if (query) {
    // The memory flag and database name come from the query only when there is one; otherwise the
    // earlier values remain.
    FInMemory = query->InMemory();
    FDatabaseName = query->DatabaseName();
  }
  TKRVExprParseOptions options;
  options.Settings = &Settings();
  options.Query = query;
  options.CaseInsensitive = FCaseInsensitive;
  options.PartialKey = FPartialKey;
  options.InFilter = inFilter;
  TKRVExprParser parser(lexer, options);
  const TToken& first = parser.Token();
  if (first.TokenType == tktNone) {
    if (optional) return false;
    throw KRVError(boolean ? 30118 : 30136, first.LineNum, first.ColumnNum);
  }
  FRoot = boolean ? parser.ParseBoolean() : parser.ParseValue();
  if (!FRoot) {
    if (optional) return false;
    const TToken& t = parser.Token();
    throw KRVError(boolean ? 30066 : 30160, t.Text, t.LineNum, t.ColumnNum);
  }
  if (boolean) FlattenRootAnd();
  return true;
}

void TKRVExpression::FlattenRootAnd() {
  // Only a TKRVExprNodeBoolean AND is flattened; another node with the same operator code is left
  // as it is.
  if (!FRoot || FRoot->Operator() != opAnd || !dynamic_cast<TKRVExprNodeBoolean*>(FRoot.get())) return;
  auto flat = std::make_unique<TKRVExprNodeBoolean>(opAnd, FRoot->Settings());
  std::vector<TKRVExprNodePtr> pending;
  pending.push_back(std::move(FRoot));
  // Depth first, keeping the conjuncts in their written order.
  while (!pending.empty()) {
    TKRVExprNodePtr node = std::move(pending.back());
    pending.pop_back();
    if (node->Operator() == opAnd && dynamic_cast<TKRVExprNodeBoolean*>(node.get())) {
      // Children are pushed in reverse so that they pop in written order: (a AND (b AND c)) AND d
      // becomes AND(a, b, c, d).
      for (int i = node->ChildCount() - 1; i >= 0; --i) pending.push_back(node->TakeChild(i));
    } else {
      flat->AddChild(std::move(node));
    }
  }
  FRoot = std::move(flat);
}

void TKRVExpression::ParseBoolean(TKRVExpressionQuery* query, TKRVLexer& lexer) {
  Parse(query, lexer, true, false);
  // Parses made after ParseFilter or CreateKeyComparison bind to that same cursor.
  if (FCursor) SetRowSource({FCursor});
}

void TKRVExpression::ParseValue(TKRVExpressionQuery* query, TKRVLexer& lexer) {
  Parse(query, lexer, false, false);
  if (FCursor) SetRowSource({FCursor});
}

bool TKRVExpression::TryParseValue(TKRVExpressionQuery* query, TKRVLexer& lexer) {
  if (!Parse(query, lexer, false, false, true)) return false;
  if (FCursor) SetRowSource({FCursor});
  return true;
}

void TKRVExpression::ParseSubquery(TKRVExpressionQuery* query, TKRVLexer& lexer) {
  FQuery = query;
  TKRVExprParseOptions options;
  options.Settings = &Settings();
  options.Query = query;
  TKRVExprParser parser(lexer, options);
  const TToken& first = parser.Token();
  // Empty input raises 30497. The other parse options keep their defaults, and the root is not
  // bound here.
  if (first.TokenType == tktNone) throw KRVError(30497, first.LineNum, first.ColumnNum);
  FRoot = parser.ParseParenthesisedSubselect();
}

void TKRVExpression::ParseFilter(TKRVExprRowSource& cursor, std::string_view text, bool partial,
                                 bool caseInsensitive) {
  FCursor = &cursor;
  FPartialKey = partial;
  FCaseInsensitive = caseInsensitive;
  FIndexable = true;
  TKRVLexer lexer(text, nullptr);
  if (!lexer.NextCommand()) throw KRVError(30119);
  Parse(nullptr, lexer, true, true);
  // The whole text must be the one condition.
  const TToken* rest = lexer.TokenAt(lexer.GetCurrentTokenNo());
  // A token left in the first command, or else the first token of a second command, is trailing
  // text and raises 20260, which names it.
  if (!rest && lexer.CommandCount() > 1) rest = &lexer.Command(1).Tokens.front();
  if (rest) throw KRVError(20260, rest->Text, rest->LineNum, rest->ColumnNum);
  SetRowSource({FCursor});
}

void TKRVExpression::CreateKeyComparison(TKRVExprRowSource& cursor, std::string_view fieldName,
                                         const TKRVVariant& value, int op) {
  FCursor = &cursor;
  FIndexable = false;
  if (!IsComparisonOperator(op)) throw KRVError(30117, OperatorName(op));
  const TKRVEngineSettings& settings = Settings();
  // The field is unqualified and marked as in a filter, so a name the cursor lacks raises 30115 at
  // binding.
  auto field = std::make_unique<TKRVExprNodeField>(std::string(), std::string(fieldName), true, settings);
  auto node = std::make_unique<TKRVExprNodeComparison>(op, std::move(field),
                                                       std::make_unique<TKRVExprNodeConst>(value, settings), settings);
  node->SetCaseInsensitive(FCaseInsensitive);
  FRoot = std::move(node);
  SetRowSource({FCursor});
}

bool TKRVExpression::IsValidValue(std::string_view text) {
  // Valid only when the text is a single command that parses as a value with no token left over;
  // any engine exception gives false.
  try {
    TKRVLexer lexer(text, nullptr);
    if (lexer.CommandCount() != 1 || !lexer.NextCommand()) return false;
    TKRVExprParser parser(lexer, TKRVExprParseOptions());
    TKRVExprNodePtr value = parser.ParseValue();
    return value && parser.Token().TokenType == tktNone;
  } catch (const EKRVException&) {
    return false;
  }
}

void TKRVExpression::SetRowSource(const TKRVExprSources& sources) {
  if (!FRoot) return;
  FRoot->SetRowSource(sources);
  FRoot->Prepare();
}

const TKRVVariant& TKRVExpression::GetValue(bool keepNull) {
  if (!FRoot) throw KRVError(30110);
  const TKRVVariant& value = FRoot->GetValue();
  // With keepNull false, a NULL result is replaced by the boolean false held in falseValue_, so
  // the caller never receives NULL in that case.
  if (keepNull || !value.IsNull()) return value;
  falseValue_.Clear(stBoolean);
  falseValue_.SetAsBoolean(false);
  return falseValue_;
}

bool TKRVExpression::IsTrue() {
  if (!FRoot) throw KRVError(30110);
  // Only True counts; any other TKRVTruth answer gives false.
  return FRoot->GetTruth() == TKRVTruth::True;
}

bool TKRVExpression::IsEmpty() const {
  // An AND with no children counts as empty, just as a null root does.
  return !FRoot || (FRoot->Operator() == opAnd && FRoot->ChildCount() == 0 &&
                    dynamic_cast<const TKRVExprNodeBoolean*>(FRoot.get()) != nullptr);
}

bool TKRVExpression::IsField() const { return dynamic_cast<const TKRVExprNodeField*>(FRoot.get()) != nullptr; }

void TKRVExpression::GetFieldName(std::string& table, std::string& field) const {
  const auto* node = dynamic_cast<const TKRVExprNodeField*>(FRoot.get());
  if (!node) throw KRVError(30198);
  table = node->Qualifier();
  field = node->FieldName();
}

void TKRVExpression::DistributeConditions(TKRVConditionSite& site) {
  // Child sites are served first and depth first, so a deeper accepting site takes the conjuncts
  // it can evaluate before this site sees what remains.
  for (int i = 0; i < site.ChildSiteCount(); ++i)
    if (site.AcceptsConditions(i)) DistributeConditions(site.ChildSite(i));
  if (!FRoot) return;
  if (FRoot->Operator() == opAnd && dynamic_cast<TKRVExprNodeBoolean*>(FRoot.get())) {
    // i advances only when a conjunct stays, because taking one out shifts the next into place.
    for (int i = 0; i < FRoot->ChildCount();) {
      if (FRoot->Child(i).CanEvaluateAt(site)) {
        site.AddCondition(FRoot->TakeChild(i));
      } else {
        ++i;
      }
    }
    if (FRoot->ChildCount() == 0) FRoot.reset();
    return;
  }
  if (FRoot->CanEvaluateAt(site)) site.AddCondition(std::move(FRoot));
}

int TKRVExpression::ExtractJoinKeys(const TKRVConditionSite& left, const TKRVConditionSite& right,
                                    std::vector<int>& leftKeys, std::vector<int>& rightKeys) {
  if (!FRoot) return 0;
  const bool isAnd = FRoot->Operator() == opAnd && dynamic_cast<TKRVExprNodeBoolean*>(FRoot.get());
  int found = 0;
  // Accepts only an equality between two field references. A field found on both sides is
  // ambiguous and raises 10404 or 10405.
  auto keyOf = [&](const TKRVExprNode& node, int& leftKey, int& rightKey) {
    const auto* comparison = dynamic_cast<const TKRVExprNodeComparison*>(&node);
    if (!comparison || comparison->Operator() != opEqual) return false;
    const auto* a = dynamic_cast<const TKRVExprNodeField*>(&node.Child(0));
    const auto* b = dynamic_cast<const TKRVExprNodeField*>(&node.Child(1));
    if (!a || !b) return false;
    const int aLeft = left.FindColumn(a->Qualifier(), a->FieldName());
    const int aRight = right.FindColumn(a->Qualifier(), a->FieldName());
    const int bLeft = left.FindColumn(b->Qualifier(), b->FieldName());
    const int bRight = right.FindColumn(b->Qualifier(), b->FieldName());
    if (aLeft >= 0 && aRight >= 0) throw KRVError(10404, a->FullName());
    if (bLeft >= 0 && bRight >= 0) throw KRVError(10405, b->FullName());
    if (!comparison->IsJoinKeyComparison(left, right)) return false;
    // Keys come out as left then right whichever side of '=' each field was written on: for R.x =
    // L.y, aLeft is -1, so leftKey is bLeft and rightKey is aRight.
    leftKey = aLeft >= 0 ? aLeft : bLeft;
    rightKey = aLeft >= 0 ? bRight : aRight;
    return true;
  };
  int leftKey = -1, rightKey = -1;
  if (!isAnd) {
    if (keyOf(*FRoot, leftKey, rightKey)) {
      leftKeys.push_back(leftKey);
      rightKeys.push_back(rightKey);
      FRoot.reset();
      return 1;
    }
    return 0;
  }
  for (int i = 0; i < FRoot->ChildCount();) {
    if (keyOf(FRoot->Child(i), leftKey, rightKey)) {
      leftKeys.push_back(leftKey);
      rightKeys.push_back(rightKey);
      FRoot->TakeChild(i);
      ++found;
    } else {
      ++i;
    }
  }
  if (FRoot->ChildCount() == 0) FRoot.reset();
  return found;
}

void TKRVExpression::ResolveSelectListReferences(std::span<const TKRVSelectListReference> items) {
  if (FRoot) FRoot->ResolveSelectListReferences(items);
}

void TKRVExpression::AddAnd(TKRVExprNodePtr condition) {
  if (!condition) return;
  if (!FRoot) {
    FRoot = std::move(condition);
    // Flattening keeps the flat AND shape even when the added condition is itself an AND.
    FlattenRootAnd();
    return;
  }
  if (!(FRoot->Operator() == opAnd && dynamic_cast<TKRVExprNodeBoolean*>(FRoot.get()))) {
    auto node = std::make_unique<TKRVExprNodeBoolean>(opAnd, FRoot->Settings());
    node->AddChild(std::move(FRoot));
    FRoot = std::move(node);
  }
  FRoot->AddChild(std::move(condition));
  FlattenRootAnd();
}

std::string TKRVExpression::Text() const {
  std::string out;
  if (FRoot) FRoot->WriteText(out);
  return out;
}

std::string TKRVExpression::Describe() const {
  std::string out;
  if (FRoot) FRoot->Describe(out);
  return out;
}

}  // namespace korvel
