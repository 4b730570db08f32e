#include "engine/core/search_condition.h"

#include <algorithm>
#include <cstring>

#include "engine/common/exception.h"
#include "engine/core/index_def.h"

namespace korvel {

void ISearchExpression::OfferConditions(TKRVScanSearchConditionArray&, const TKRVIndexDef&, int32_t) {}
void ISearchExpression::ExtendCondition(TKRVScanSearchCondition&, const TKRVIndexDef&) {}
void ISearchExpression::TakeOutNodes(const TKRVScanSearchCondition&) {}
void ISearchExpression::PutBackNodes() {}

TKRVScanSearchCondition::TKRVScanSearchCondition(const TKRVScanSearchCondition& other) { *this = other; }

TKRVScanSearchCondition& TKRVScanSearchCondition::operator=(const TKRVScanSearchCondition& other) {
  if (this == &other) return *this;
  Expression = other.Expression;
  Operator = other.Operator;
  KeyBuffer = other.KeyBuffer;
  KeySize = other.KeySize;
  KeyFieldCount = other.KeyFieldCount;
  IndexID = other.IndexID;
  FromExpression = other.FromExpression;
  Partial = other.Partial;
  Expressions = other.Expressions;
  Nodes = other.Nodes;
  ownedKey_.Reset();
  if (other.OwnsKey()) OwnKey();
  return *this;
}

void TKRVScanSearchCondition::OwnKey() {
  if (KeyBuffer == nullptr || KeySize <= 0 || OwnsKey()) return;
  KRVBuffer copy(static_cast<size_t>(KeySize));
  std::memcpy(copy.data(), KeyBuffer, static_cast<size_t>(KeySize));
  ownedKey_ = std::move(copy);
  KeyBuffer = ownedKey_.data();
}

TKRVScanSearchCondition& TKRVScanSearchConditionArray::Item(int index) const {
  if (index < 0 || index >= Count()) throw KRVError(10413, index, Count());
  return *items_[static_cast<size_t>(index)];
}

int TKRVScanSearchConditionArray::Add(std::unique_ptr<TKRVScanSearchCondition> condition) {
  if (condition == nullptr || (condition->Expression == nullptr && condition->IndexID < 0))
    throw KRVError(10388, condition ? condition->IndexID : -1, Count());
  items_.push_back(std::move(condition));
  return Count() - 1;
}

int TKRVScanSearchConditionArray::AddExpression(ISearchExpression* expression) {
  auto entry = std::make_unique<TKRVScanSearchCondition>();
  entry->Expression = expression;
  return Add(std::move(entry));
}

int TKRVScanSearchConditionArray::AddCopy(const TKRVScanSearchCondition& condition) {
  return Add(std::make_unique<TKRVScanSearchCondition>(condition));
}

void TKRVScanSearchConditionArray::Delete(int index) {
  Item(index);
  items_.erase(items_.begin() + index);
}

void TKRVScanSearchConditionArray::OfferConditions(const TKRVIndexDefs& indexDefs, int32_t sessionID) {
  // Only the expression entries present now offer: the conditions they add are not asked.
  std::vector<ISearchExpression*> expressions;
  for (const auto& item : items_)
    if (item->Expression != nullptr && item->IndexID < 0) expressions.push_back(item->Expression);
  for (ISearchExpression* expression : expressions) {
    for (int i = 0; i < indexDefs.Count(); ++i) {
      const TKRVIndexDef& index = indexDefs.GetItem(i);
      if (index.ColumnCount() == 0) continue;
      if (index.Temporary() && index.SessionID() != sessionID) continue;
      const int first = Count();
      expression->OfferConditions(*this, index, sessionID);
      for (int k = first; k < Count(); ++k) {
        TKRVScanSearchCondition& offered = Item(k);
        offered.FromExpression = true;
        if (offered.Expression == nullptr) offered.Expression = expression;
        if (offered.Operator == sopEqual && offered.KeyFieldCount < index.ColumnCount())
          expression->ExtendCondition(offered, index);
      }
    }
  }
}

void TKRVScanSearchConditionArray::DropOfferedConditions(int32_t keptIndexID) {
  std::erase_if(items_, [keptIndexID](const std::unique_ptr<TKRVScanSearchCondition>& c) {
    return c->FromExpression && c->IndexID != keptIndexID;
  });
}

void TKRVScanSearchConditionArray::TakeOutAnsweredNodes(int32_t indexID) {
  for (const auto& item : items_)
    if (item->FromExpression && item->IndexID == indexID && item->Expression != nullptr)
      item->Expression->TakeOutNodes(*item);
}

void TKRVScanSearchConditionArray::PutBackNodes() {
  std::vector<ISearchExpression*> done;
  for (const auto& item : items_) {
    if (item->Expression == nullptr || item->IndexID >= 0) continue;
    if (std::find(done.begin(), done.end(), item->Expression) != done.end()) continue;
    item->Expression->PutBackNodes();
    done.push_back(item->Expression);
  }
}

}  // namespace korvel
