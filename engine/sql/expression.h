// TKRVExpression: a parsed boolean or value expression and the services through which the
// statement layer, the query operators and the dataset cursors use it.
//
// Parsing (expression_parser.h has the grammar):
//   ParseBoolean   a boolean expression at the lexer's place; 30118 "Unexpected end of SQL
//                  command found at line %d, column %d" when the statement has no token
//                  left, 30066 "Boolean expression expected, but '%s' found ..." when none
//                  starts there. ANDs nested at the top are flattened into one AND node.
//   ParseValue     a value expression; 30136 at the end of the statement, 30160 "Expression
//                  expected, but '%s' found ..." when none starts there
//   TryParseValue  as ParseValue, but answers false, with the lexer where it was, when no value
//                  starts at the lexer's place (the end of the statement included); errors
//                  inside a value that has started are raised as ParseValue raises them
//   ParseSubquery  a parenthesised sub-select; 30497 at the end of the statement
//   ParseFilter    a dataset filter over a cursor's row: the text is tokenised without
//                  parameters (30119 "Blank SQL command" when it holds no token), must be one
//                  statement that parses completely (20260 "End of SQL command expected, but
//                  '%s' found at line %d, column %d" otherwise), and is bound to the row at
//                  once. Partial keys and case-insensitivity come from the filter options.
//   CreateKeyComparison   "field operator value" built directly (key searches)
//   IsValidValue   whether a text is one statement that parses completely as a value
// The parsed tree is bound to its rows by SetRowSource (own row first, then the rows of
// enclosing queries), which also prepares it.
//
// Evaluating: GetValue(keepNull) answers the root's value, a NULL turned into false unless
// keepNull; IsTrue answers whether the root is true (NULL counts as false; 30110 "Value is
// Null" without a root).
//
// Conditions: DistributeConditions hands conjuncts down an operator tree as deep as they can
// be evaluated; ExtractJoinKeys takes "column = column" conjuncts between two operators out
// as key pairs (10404/10405 "Ambiguous field reference to '%s'" for a column name that both
// offer); ResolveSelectListReferences lets column references read select-list items; AddAnd
// AND-combines conditions.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sql/expr_node.h"
#include "engine/sql/expression_query.h"
#include "engine/sql/lexer.h"

namespace korvel {

class TKRVConditionSite;

class TKRVExpression {
 public:
  TKRVExpression() = default;
  TKRVExpression(const TKRVExpression&) = delete;
  TKRVExpression& operator=(const TKRVExpression&) = delete;
  TKRVExpression(TKRVExpression&&) noexcept = default;
  TKRVExpression& operator=(TKRVExpression&&) noexcept = default;

  bool CaseInsensitive() const noexcept { return FCaseInsensitive; }
  void SetCaseInsensitive(bool v) noexcept { FCaseInsensitive = v; }
  bool PartialKey() const noexcept { return FPartialKey; }
  void SetPartialKey(bool v) noexcept { FPartialKey = v; }
  // Comparisons may serve index searches (parsed text); key comparisons may not.
  bool Indexable() const noexcept { return FIndexable; }
  bool InMemory() const noexcept { return FInMemory; }
  const std::string& DatabaseName() const noexcept { return FDatabaseName; }

  void ParseBoolean(TKRVExpressionQuery* query, TKRVLexer& lexer);
  void ParseValue(TKRVExpressionQuery* query, TKRVLexer& lexer);
  bool TryParseValue(TKRVExpressionQuery* query, TKRVLexer& lexer);
  void ParseSubquery(TKRVExpressionQuery* query, TKRVLexer& lexer);
  void ParseFilter(TKRVExprRowSource& cursor, std::string_view text, bool partial, bool caseInsensitive);
  // `op` is a comparison code (opEqual ... opLessOrEqual); 30115 when the field is missing.
  void CreateKeyComparison(TKRVExprRowSource& cursor, std::string_view fieldName, const TKRVVariant& value, int op);
  static bool IsValidValue(std::string_view text);

  // Binds column references (own row first, then enclosing queries' rows) and prepares.
  void SetRowSource(const TKRVExprSources& sources);

  const TKRVVariant& GetValue(bool keepNull = false);
  bool IsTrue();
  bool IsEmpty() const;
  bool IsField() const;
  // The root column reference's qualifier and name; 30198 "Node is not field" otherwise.
  void GetFieldName(std::string& table, std::string& field) const;
  bool IsAggregated() const { return FRoot && FRoot->IsAggregated(); }
  TKRVDeclaredType GetDataType() const { return FRoot ? FRoot->GetDataType() : dtNone; }
  int32_t GetDataSize() const { return FRoot ? FRoot->GetDataSize() : 0; }

  void DistributeConditions(TKRVConditionSite& site);
  int ExtractJoinKeys(const TKRVConditionSite& left, const TKRVConditionSite& right, std::vector<int>& leftKeys,
                      std::vector<int>& rightKeys);
  void ResolveSelectListReferences(std::span<const TKRVSelectListReference> items);
  void AddAnd(TKRVExprNodePtr condition);
  void AddAnd(TKRVExpression&& other) { AddAnd(std::move(other.FRoot)); }

  TKRVExprNode* Root() const noexcept { return FRoot.get(); }
  TKRVExprNodePtr TakeRoot() noexcept { return std::move(FRoot); }
  // SQL text that parses back to the same tree (with the same parameters and options).
  std::string Text() const;
  // The tree's structure, for comparing trees.
  std::string Describe() const;

 private:
  // False when `optional` and no expression starts at the lexer's place.
  bool Parse(TKRVExpressionQuery* query, TKRVLexer& lexer, bool boolean, bool inFilter, bool optional = false);
  void FlattenRootAnd();
  const TKRVEngineSettings& Settings() const { return FQuery ? FQuery->Settings() : DefaultEngineSettings(); }

  TKRVExprNodePtr FRoot;
  TKRVExprRowSource* FCursor = nullptr;
  TKRVExpressionQuery* FQuery = nullptr;
  bool FCaseInsensitive = false;
  bool FPartialKey = false;
  bool FIndexable = true;
  bool FInMemory = false;
  std::string FDatabaseName;
  TKRVVariant falseValue_;
};

}  // namespace korvel
