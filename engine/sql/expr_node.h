// TKRVExprNode: the base of the nodes of an expression tree. A node owns its children (in
// argument order), carries its operator code (operator_codes.h) and keeps its last computed
// value in FValue, which it reuses for every row: evaluating fixed-size values allocates
// nothing.
//
// The operations, in the order the engine's nodes offer them:
//   Prepare                      once after the tree is bound (recurses)
//   GetValue                     computes and answers FValue (the reference stays valid until
//                                the next evaluation)
//   GetTruth                     the value as a three-valued boolean (NULL stays NULL)
//   FetchRow, GetRowValue        a row sub-select's row (sub-select nodes)
//   IsAggregated, IsCountStar, ResetAggregate, Accumulate, SetCount
//                                the aggregate protocol (the base recurses)
//   SetRowSource                 binds column references to row sources (recurses)
//   GetDataType, GetDataSize     the result's declared type and, for text, its size
//   CanEvaluateAt                whether every column the node names is offered by a site
//   IsJoinKeyComparison          "=" between a column of each of two sites
//   ResolveSelectListReferences  column references that name select-list aliases
//   UsesOnlyColumns              every column reference names one of the given columns
//   WriteText, Describe          SQL text that parses back to the same tree; the tree's
//                                structure, for comparing trees
// The node operations that decide index use and bind to the statement layer's operators and
// cursors directly are added by the statement layer.
//
// Trees are at most kMaxExpressionHeight nodes high (AddChild raises 40600 beyond).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine_settings.h"
#include "engine/core/types.h"
#include "engine/core/variant.h"
#include "engine/sql/row_source.h"

namespace korvel {

class TKRVConditionSite;

inline constexpr int kMaxExpressionHeight = 2048;

enum class TKRVTruth : int8_t { False = 0, True = 1, Null = 2 };

constexpr TKRVTruth TruthOf(bool b) noexcept { return b ? TKRVTruth::True : TKRVTruth::False; }
constexpr TKRVTruth NotTruth(TKRVTruth t) noexcept {
  return t == TKRVTruth::Null ? t : (t == TKRVTruth::True ? TKRVTruth::False : TKRVTruth::True);
}

// A number read without a value object: the fast path of arithmetic and comparisons over
// numbers of the types stInteger, stLargeInt and stDouble.
struct TKRVNumber {
  TKRVStorageType Type = stNone;
  bool IsNull = false;
  int64_t Integer = 0;  // stInteger, stLargeInt
  double Float = 0;     // stDouble
};

enum class TKRVNumberResult : uint8_t {
  Number,     // the number is the node's value
  NotNumber,  // the node never answers this way (its types are others): ask GetValue
  Fallback,   // not this time (an overflow, a division by zero): ask GetValue
};

// The number a value holds, when it is of one of the fast types (NULL included).
bool ReadNumber(const TKRVValueRef& value, TKRVNumber& number) noexcept;

// A select-list item that column references may name by its alias.
struct TKRVSelectListReference {
  std::string Alias;
  class TKRVExprNode* Node = nullptr;  // not owned
};

class TKRVExprNode {
 public:
  TKRVExprNode(int op, const TKRVEngineSettings& settings) : FOperator(op), settings_(&settings) {}
  TKRVExprNode(const TKRVExprNode&) = delete;
  TKRVExprNode& operator=(const TKRVExprNode&) = delete;
  virtual ~TKRVExprNode() = default;

  int Operator() const noexcept { return FOperator; }
  int ChildCount() const noexcept { return static_cast<int>(FChildren.size()); }
  TKRVExprNode& Child(int index) const { return *FChildren.at(static_cast<size_t>(index)); }
  // Appends a child; 40600 when the tree would grow higher than kMaxExpressionHeight.
  void AddChild(std::unique_ptr<TKRVExprNode> child);
  std::unique_ptr<TKRVExprNode> TakeChild(int index);
  // Nodes on the longest path down from this one, this one included.
  int Height() const noexcept { return height_; }
  bool CaseInsensitive() const noexcept { return FCaseInsensitive; }
  void SetCaseInsensitive(bool v) noexcept { FCaseInsensitive = v; }
  bool Partial() const noexcept { return FPartial; }
  const TKRVEngineSettings& Settings() const noexcept { return *settings_; }

  virtual void Prepare();
  virtual const TKRVVariant& GetValue() = 0;
  virtual TKRVTruth GetTruth();
  // The value as a number without touching FValue, when the node can work it out that way.
  // Only nodes whose evaluation has no side effects answer Number, so that a caller may
  // evaluate again through GetValue after any other answer.
  virtual TKRVNumberResult GetNumber(TKRVNumber& number);
  // Runs a row sub-select and keeps its single row (sub-select nodes only; 30338 elsewhere).
  virtual void FetchRow();
  virtual const TKRVVariant& GetRowValue(int index);
  virtual bool IsAggregated() const;
  virtual bool IsCountStar() const { return false; }
  virtual void ResetAggregate();
  virtual void Accumulate();
  virtual void SetCount(int64_t count);
  virtual void SetRowSource(const TKRVExprSources& sources);
  // The common declared type of the typed children (5.1's common type, dates not preferred);
  // dtNone when no child has a type; 30283 "Cannot determine expression type" when two have
  // no common type.
  virtual TKRVDeclaredType GetDataType() const;
  // The largest size among the children.
  virtual int32_t GetDataSize() const;
  virtual bool CanEvaluateAt(const TKRVConditionSite& site) const;
  virtual bool IsJoinKeyComparison(const TKRVConditionSite& left, const TKRVConditionSite& right) const;
  virtual void ResolveSelectListReferences(std::span<const TKRVSelectListReference> items);
  // `names` is a ";"-separated list of column names ("F" or "T.F").
  virtual bool UsesOnlyColumns(std::string_view names) const;
  virtual void WriteText(std::string& out) const = 0;
  void Describe(std::string& out) const;

 protected:
  // The node's class in Describe.
  virtual std::string_view KindName() const = 0;
  // What distinguishes the node beyond its class, operator and children, for Describe.
  virtual void DescribeAttributes(std::string& out) const;
  // Store a result as FValue and answer FValue: a truth value (stBoolean, NULL for Null); an
  // integer in an integer type's width; a double; text (empty text is NULL, as every empty
  // engine string is). Numbers overwrite FValue's bytes in place row after row.
  const TKRVVariant& StoreTruth(TKRVTruth truth);
  const TKRVVariant& StoreInteger(int64_t value, TKRVStorageType type);
  const TKRVVariant& StoreDouble(double value);
  const TKRVVariant& StoreText(std::string_view text);
  const TKRVVariant& StoreWideText(std::u16string_view text);
  // Writes the children's text separated by `separator`.
  void WriteChildren(std::string& out, std::string_view separator, int first = 0) const;

  std::vector<std::unique_ptr<TKRVExprNode>> FChildren;
  int FOperator;
  TKRVVariant FValue;
  bool FCaseInsensitive = false;
  bool FPartial = false;

 private:
  const TKRVEngineSettings* settings_;
  int height_ = 1;
};

using TKRVExprNodePtr = std::unique_ptr<TKRVExprNode>;

// Copies `source` into `target`, overwriting target's own bytes in place when both are of the
// same fixed-size type, so copying numbers row after row allocates nothing. Text and other
// variable values are copied into owned memory.
void CopyValue(TKRVVariant& target, const TKRVVariant& source);
// Makes `target` a NULL value of `type`, keeping its bytes when it already has that type.
void SetNullValue(TKRVVariant& target, TKRVStorageType type);

// Text helpers shared by the nodes' WriteText.
void WriteQuotedString(std::string& out, std::string_view text);
void WriteBracketedName(std::string& out, std::string_view name);

}  // namespace korvel
