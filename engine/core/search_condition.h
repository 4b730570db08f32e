// Search conditions: how a key search, a locate or a condition of the SQL layer asks a
// table to narrow its scan to a range of one of its indexes.
//
// TKRVScanSearchCondition is plain data. An index condition compares the leading
// KeyFieldCount columns of the index IndexID with the key in KeyBuffer (an in-memory record
// of the table holding the key values) by Operator: 1 equal, 2 less, 3 greater, 4 less or
// equal, 5 greater or equal, in the index's order; with Partial, a string value of the key
// matches every value it is a prefix of. An expression entry (Expression set, IndexID -1)
// stands for a whole condition of the cursor that the storage core cannot read itself: the
// layer that built the expression implements ISearchExpression, offers index conditions
// for it and tests records against it.
//
// TKRVScanSearchConditionArray owns its entries. 10413 for a position outside the array;
// 10388 for an entry with neither an expression nor an index.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/common/memory_manager.h"

namespace korvel {

class TKRVIndexDef;
class TKRVIndexDefs;
struct TKRVScanSearchCondition;
class TKRVScanSearchConditionArray;

// Operators of search conditions.
enum TKRVSearchOperator : int {
  sopNone = 0,
  sopEqual = 1,
  sopLess = 2,
  sopGreater = 3,
  sopLessOrEqual = 4,
  sopGreaterOrEqual = 5,
};

// Whether a comparison result (negative, 0, positive: the record's key against the
// condition's key) satisfies the operator.
constexpr bool SatisfiesOperator(int comparison, int op) noexcept {
  switch (op) {
    case sopEqual: return comparison == 0;
    case sopLess: return comparison < 0;
    case sopGreater: return comparison > 0;
    case sopLessOrEqual: return comparison <= 0;
    case sopGreaterOrEqual: return comparison >= 0;
    default: return true;
  }
}

// A condition of a cursor that only the layer that built it can evaluate (a filter, a
// search expression, an SQL condition). The table tests every record it yields against
// Matches; the other operations let the expression offer index ranges, and take the parts
// that a chosen range answers out of the evaluation while the scan runs.
class ISearchExpression {
 public:
  virtual ~ISearchExpression() = default;

  // Whether the in-memory record satisfies the expression.
  virtual bool Matches(const uint8_t* record) = 0;
  // Adds to `array` the index conditions the expression offers on `index`, an index of the
  // table usable by session `sessionID`. Offers nothing by default.
  virtual void OfferConditions(TKRVScanSearchConditionArray& array, const TKRVIndexDef& index, int32_t sessionID);
  // Extends an equality `condition` that this expression offered on `index` by further
  // equal key columns, when the expression has them. Does nothing by default.
  virtual void ExtendCondition(TKRVScanSearchCondition& condition, const TKRVIndexDef& index);
  // The parts of the expression that gave `condition` leave the evaluation (the chosen range
  // answers them) until PutBackNodes.
  virtual void TakeOutNodes(const TKRVScanSearchCondition& condition);
  virtual void PutBackNodes();
};

struct TKRVScanSearchCondition {
  TKRVScanSearchCondition() = default;
  TKRVScanSearchCondition(int op, const uint8_t* keyBuffer, int32_t keyFieldCount, bool partial = false,
                          int32_t indexID = -1)
      : Operator(op), KeyBuffer(keyBuffer), KeyFieldCount(keyFieldCount), IndexID(indexID), Partial(partial) {}
  // Copies share a borrowed key and copy an owned one.
  TKRVScanSearchCondition(const TKRVScanSearchCondition& other);
  TKRVScanSearchCondition& operator=(const TKRVScanSearchCondition& other);

  // Set only for an entry that stands for a whole expression of the cursor.
  ISearchExpression* Expression = nullptr;
  int Operator = sopNone;
  // The key record, borrowed from its owner unless OwnKey made it the condition's own.
  const uint8_t* KeyBuffer = nullptr;
  int32_t KeySize = 0;
  int32_t KeyFieldCount = 0;
  // Object id of the index, -1 for none.
  int32_t IndexID = -1;
  // The condition was offered by an expression.
  bool FromExpression = false;
  bool Partial = false;
  // Per key column, the expression and the part of it that gave the column; only the
  // expression that offered the condition reads the parts.
  std::vector<ISearchExpression*> Expressions;
  std::vector<const void*> Nodes;

  // Copies KeySize bytes of KeyBuffer into storage of the condition's own.
  void OwnKey();
  bool OwnsKey() const noexcept { return !ownedKey_.empty() && KeyBuffer == ownedKey_.data(); }

 private:
  KRVBuffer ownedKey_;
};

class TKRVScanSearchConditionArray {
 public:
  TKRVScanSearchConditionArray() = default;
  TKRVScanSearchConditionArray(const TKRVScanSearchConditionArray&) = delete;
  TKRVScanSearchConditionArray& operator=(const TKRVScanSearchConditionArray&) = delete;

  int Count() const noexcept { return static_cast<int>(items_.size()); }
  // 10413 "Invalid item number - ItemNo = %d, ItemCount = %d".
  TKRVScanSearchCondition& Item(int index) const;
  // Appends, taking ownership; answers the position. 10388 "Invalid scan condition -
  // indexID = %d, count = %d" for an entry with neither an expression nor an index.
  int Add(std::unique_ptr<TKRVScanSearchCondition> condition);
  // An entry for a whole expression of the cursor.
  int AddExpression(ISearchExpression* expression);
  // A copy of `condition` (an owned key is copied).
  int AddCopy(const TKRVScanSearchCondition& condition);
  void Delete(int index);
  void Clear() noexcept { items_.clear(); }

  // Every expression entry offers its conditions on every index of `indexDefs` that
  // session `sessionID` may use, and the equalities it offered are extended.
  void OfferConditions(const TKRVIndexDefs& indexDefs, int32_t sessionID);
  // Removes the conditions offered by expressions, except those on index `keptIndexID`.
  void DropOfferedConditions(int32_t keptIndexID);
  // The expressions give up the parts that the offered conditions on `indexID` answer, and
  // take them back.
  void TakeOutAnsweredNodes(int32_t indexID);
  void PutBackNodes();

 private:
  std::vector<std::unique_ptr<TKRVScanSearchCondition>> items_;
};

}  // namespace korvel
