// TKRVTableData: key searches and locates through search conditions.
#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

#include "engine/common/exception.h"
#include "engine/core/page_manager.h"
#include "engine/core/table_data.h"

namespace korvel {

namespace {

// An equality is both a lower and an upper bound, so one sopEqual condition fills both ends of a
// range with the same pointer.
bool IsLowerBound(int op) { return op == sopGreater || op == sopGreaterOrEqual || op == sopEqual; }
bool IsUpperBound(int op) { return op == sopLess || op == sopLessOrEqual || op == sopEqual; }
bool IsExclusive(int op) { return op == sopGreater || op == sopLess; }

// No index has this id: dropping the offers "except on it" drops them all.
constexpr int32_t kNoIndex = -2;

// The narrowest range that the conditions on one index allow.
struct TIndexRange {
  // Stays -1 only until the first condition on the index sets it in LocateUnlocked.
  int32_t IndexID = -1;
  // Lower and Upper point into the caller's condition array or into LocateUnlocked's range
  // optionals, so they are valid only during that call.
  const TKRVScanSearchCondition* Lower = nullptr;
  const TKRVScanSearchCondition* Upper = nullptr;
  bool Empty = false;
  // The number of key conditions on this index; the cost estimate compares it with the total to
  // learn whether other indexes' conditions remain to be tested on each record.
  int Conditions = 0;

  // True for one sopEqual condition, or for two inclusive bounds with the same key, e.g. ID >= 5
  // and ID <= 5, which locate like ID = 5.
  bool IsEquality(TKRVBTreeRecordIndex& index) const {
    if (Lower == nullptr || Upper == nullptr) return false;
    if (Lower == Upper) return Lower->Operator == sopEqual;
    return !IsExclusive(Lower->Operator) && !IsExclusive(Upper->Operator) &&
           Lower->KeyFieldCount == Upper->KeyFieldCount &&
           index.CompareRecordToKey(Lower->KeyBuffer, Upper->KeyBuffer, Lower->KeyFieldCount, false) == 0;
  }
};

// Tightens one bound of `range` with `condition`. Bounds over different numbers of key
// columns are not compared: the first stays, and the other is still tested on every record.
void Tighten(TKRVBTreeRecordIndex& index, const TKRVScanSearchCondition*& bound, const TKRVScanSearchCondition& condition,
             bool lower) {
  // The first condition on a side becomes the bound unchanged.
  if (bound == nullptr) {
    bound = &condition;
    return;
  }
  // A partial key or a different column count cannot be ordered against the bound, so the bound
  // stays and the condition is still checked per record.
  if (bound->KeyFieldCount != condition.KeyFieldCount || bound->Partial || condition.Partial) return;
  // c > 0 means the new key is after the current bound, e.g. bound ID >= 3 and condition ID >= 5
  // give c > 0, so the lower bound moves to 5.
  const int c = index.CompareRecordToKey(condition.KeyBuffer, bound->KeyBuffer, condition.KeyFieldCount, false);
  // On equal keys the exclusive condition wins: ID >= 5 then ID > 5 keeps ID > 5, since it admits
  // fewer records.
  if ((lower && c > 0) || (!lower && c < 0) || (c == 0 && IsExclusive(condition.Operator))) bound = &condition;
}

// Whether a range's two bounds cannot both hold.
bool Contradicts(TKRVBTreeRecordIndex& index, const TIndexRange& range) {
  const TKRVScanSearchCondition* lo = range.Lower;
  const TKRVScanSearchCondition* hi = range.Upper;
  // One equality holding both ends, or a missing end, cannot contradict itself.
  if (lo == nullptr || hi == nullptr || lo == hi) return false;
  if (lo->KeyFieldCount != hi->KeyFieldCount || lo->Partial || hi->Partial) return false;
  const int c = index.CompareRecordToKey(lo->KeyBuffer, hi->KeyBuffer, lo->KeyFieldCount, false);
  // ID > 5 AND ID < 3 gives c > 0, so the range is empty; ID >= 5 AND ID < 5 gives c == 0 with an
  // exclusive side, also empty.
  return c > 0 || (c == 0 && (IsExclusive(lo->Operator) || IsExclusive(hi->Operator)));
}

}  // namespace

bool TKRVTableData::Satisfies(const TKRVScanSearchCondition& condition, const uint8_t* record) {
  TKRVBTreeRecordIndex& index = FIndexManager->OpenIndex(condition.IndexID);
  // The comparison honours Partial, so a prefix key matches any longer value that starts with it.
  const int c = index.CompareRecordToKey(record, condition.KeyBuffer, condition.KeyFieldCount, condition.Partial);
  return SatisfiesOperator(c, condition.Operator);
}

bool TKRVTableData::LocateRecord(TKRVTableCursor& cursor, TKRVScanSearchConditionArray& conditions) {
  // LocateUnlocked expects the TAccess taken here to be held for the whole search.
  TAccess access(*this);
  return LocateUnlocked(cursor, conditions);
}

bool TKRVTableData::FindKey(TKRVTableCursor& cursor, bool exclusive) {
  TAccess access(*this);
  // A key search needs a cursor index (error 20258) and a key buffer (error 20273).
  if (cursor.IndexID() < 0) throw KRVError(20258);
  const TKRVScanSearchCondition& key = cursor.KeySearch();
  if (key.KeyBuffer == nullptr) throw KRVError(20273);
  // The search is copied so the operator rewrites below leave the cursor's KeySearch as the caller
  // set it.
  TKRVScanSearchCondition condition(key);
  condition.IndexID = cursor.IndexID();
  if (condition.Operator == sopNone) condition.Operator = sopEqual;
  // An exclusive search on an inclusive operator becomes strict, so a key equal to the search key
  // is skipped.
  if (exclusive && condition.Operator == sopGreaterOrEqual) condition.Operator = sopGreater;
  if (exclusive && condition.Operator == sopLessOrEqual) condition.Operator = sopLess;
  // Only upward searches with no range or filter can take the first passing entry from a direct
  // scan; all other searches go through the general locate.
  if (!cursor.Range().Active() && !cursor.HasFilter() &&
      (condition.Operator == sopEqual || condition.Operator == sopGreater || condition.Operator == sopGreaterOrEqual))
    return SeekOnCursorIndex(cursor, condition);
  TKRVScanSearchConditionArray conditions;
  conditions.AddCopy(condition);
  return LocateUnlocked(cursor, conditions);
}

void TKRVTableData::RememberPosition(TKRVTableCursor& cursor, const TKRVScanState& state, const TKRVRecordID& id) {
  TKRVIndexPositionCache& cache = cursor.PositionCache();
  cache.Path = state.CurrentPath;
  cache.IndexID = cursor.IndexID();
  cache.RecordID = id;
  cache.Version = FRecordManager->Version();
}

bool TKRVTableData::SeekOnCursorIndex(TKRVTableCursor& cursor, const TKRVScanSearchCondition& condition) {
  const int32_t session = cursor.SessionID();
  TKRVBTreeRecordIndex& index = FIndexManager->OpenIndex(condition.IndexID);
  // At least one byte, so the buffer is never empty even for a zero record size.
  const auto size = static_cast<size_t>(std::max(FieldDefs().MemoryRecordSize(), 1));
  // The member buffer is reused and is reallocated only when the record size changes.
  if (searchRecord_.size() != size) searchRecord_ = KRVBuffer(size);
  TKRVScanState state;
  TKRVRecordID id;
  // An equality stops the scan at the end of its equal keys; the other operators scan on to the
  // end of the index.
  const TKRVScanSearchCondition* end = condition.Operator == sopEqual ? &condition : nullptr;
  for (bool restart = true; index.ScanNext(session, restart, &state, id, nullptr, end, &condition, true);
       restart = false) {
    // The index compares the stored keys; values cut short in them are decided here.
    if (!ReadRecord(session, id, searchRecord_.data()) || !Satisfies(condition, searchRecord_.data())) continue;
    std::memcpy(cursor.RecordBuffer(), searchRecord_.data(), size);
    cursor.SetRecordID(id);
    cursor.SetBof(false);
    cursor.SetEof(false);
    // The scan state is cached so the cursor's later moves can continue from this index position.
    RememberPosition(cursor, state, id);
    return true;
  }
  return false;
}

bool TKRVTableData::LocateUnlocked(TKRVTableCursor& cursor, TKRVScanSearchConditionArray& conditions) {
  const int32_t session = cursor.SessionID();
  TKRVBTreeRecordIndex* cursorIndex = CursorIndex(cursor);

  // The conditions: the expressions' offers, the given index conditions and the cursor's
  // own range.
  conditions.OfferConditions(FIndexManager->IndexDefs(), session);
  std::vector<const TKRVScanSearchCondition*> keyConditions;
  std::vector<ISearchExpression*> expressions;
  for (int i = 0; i < conditions.Count(); ++i) {
    const TKRVScanSearchCondition& c = conditions.Item(i);
    // A key condition needs an index, an operator and a key; an expression is kept only when it is
    // bound to no index.
    if (c.IndexID >= 0 && c.Operator != sopNone && c.KeyBuffer != nullptr)
      keyConditions.push_back(&c);
    else if (c.Expression != nullptr && c.IndexID < 0)
      expressions.push_back(c.Expression);
  }
  // The cursor's range becomes ordinary conditions on its own index; the optionals hold them for
  // the rest of this call.
  std::optional<TKRVScanSearchCondition> rangeStart, rangeEnd;
  if (cursorIndex != nullptr && cursor.Range().StartKey != nullptr) {
    const TKRVCursorRange& r = cursor.Range();
    rangeStart.emplace(r.StartExclusive ? sopGreater : sopGreaterOrEqual, r.StartKey, r.StartKeyFieldCount, false,
                       cursor.IndexID());
    keyConditions.push_back(&*rangeStart);
  }
  if (cursorIndex != nullptr && cursor.Range().EndKey != nullptr) {
    const TKRVCursorRange& r = cursor.Range();
    rangeEnd.emplace(r.EndExclusive ? sopLess : sopLessOrEqual, r.EndKey, r.EndKeyFieldCount, false, cursor.IndexID());
    keyConditions.push_back(&*rangeEnd);
  }

  // Intersect the conditions of each index into its narrowest range.
  std::map<int32_t, TIndexRange> ranges;
  for (const TKRVScanSearchCondition* c : keyConditions) {
    TKRVBTreeRecordIndex& index = FIndexManager->OpenIndex(c->IndexID);
    // operator[] creates the range the first time an index appears.
    TIndexRange& range = ranges[c->IndexID];
    range.IndexID = c->IndexID;
    ++range.Conditions;
    if (IsLowerBound(c->Operator)) Tighten(index, range.Lower, *c, true);
    if (IsUpperBound(c->Operator)) Tighten(index, range.Upper, *c, false);
    // An empty intersection returns before any record is read.
    if (Contradicts(index, range)) return false;
  }

  // Choose the index to read.
  const int64_t total = FRecordManager->RecordCount();
  if (total == 0) return false;
  const TIndexRange* chosen = nullptr;
  // A unique, primary or autoincrement single-column index searched for one value is read
  // outright; std::map visits ascending ids, so the lowest such id wins.
  for (const auto& [id, range] : ranges) {
    const TKRVIndexDef* def = FIndexManager->IndexDefs().FindByObjectID(id);
    if (def == nullptr || def->ColumnCount() != 1) continue;
    const TKRVFieldDef* field = FieldDefs().FindByName(def->Column(0).FieldName);
    const bool uniqueColumn = def->Unique() || def->Primary() || (field != nullptr && IsAutoincType(field->DeclaredType()));
    if (uniqueColumn && range.IsEquality(FIndexManager->OpenIndex(id))) {
      chosen = &range;
      break;
    }
  }
  // A lone condition on the cursor's own index is read without costing, since ranges holds only
  // that index.
  if (chosen == nullptr && keyConditions.size() == 1 && keyConditions[0]->IndexID == cursor.IndexID())
    chosen = &ranges.begin()->second;
  if (chosen == nullptr && !ranges.empty()) {
    const int64_t recordSize = std::max(FieldDefs().MemoryRecordSize(), 1);
    const bool filtered = !expressions.empty() || cursor.HasFilter();
    // The full scan is the starting cost, so an index is chosen only when its estimate is cheaper.
    double best = static_cast<double>(total) * static_cast<double>(recordSize);
    for (const auto& [id, range] : ranges) {
      TKRVBTreeRecordIndex& index = FIndexManager->OpenIndex(id);
      const int64_t selected = index.EstimateRangeCount(session, range.Lower, range.Upper, total);
      // A range estimated to hold every record saves nothing over reading the table.
      if (selected >= total) continue;
      const double pageSize = std::max<double>(index.Tree().Manager().PageDataSize(), 1);
      // Index pages read: e.g. 28 of 200 records selected cost 28 * (key size + record id size) /
      // page size.
      double cost = static_cast<double>(selected) * (index.KeyRef().KeySize + TKRVRecordID::kSize) / pageSize;
      // Record pages are added when records must be read for other tests, or to be compared in a
      // different order than the cursor's.
      if (filtered || range.Conditions < static_cast<int>(keyConditions.size()) || id != cursor.IndexID())
        cost += static_cast<double>(selected) * static_cast<double>(recordSize) / pageSize;
      const double fullScan = static_cast<double>(total) * static_cast<double>(recordSize) / pageSize;
      if (cost < fullScan && cost < best) {
        best = cost;
        chosen = &range;
      }
    }
  }

  // Read: the chosen range, or every record in the cursor's order.
  KRVBuffer record = NewRecordBuffer();
  KRVBuffer bestRecord;
  std::optional<TKRVRecordID> found;
  // A record is accepted only if it passes every key condition, every expression and the cursor
  // filter.
  auto accepts = [&](const uint8_t* r) {
    for (const TKRVScanSearchCondition* c : keyConditions)
      if (!Satisfies(*c, r)) return false;
    for (ISearchExpression* e : expressions)
      if (!e->Matches(r)) return false;
    return !cursor.HasFilter() || cursor.RecordPassesFilter(r);
  };
  // Whether record `a` (id `aID`) comes before `b` in the cursor's order.
  auto before = [&](const uint8_t* a, const TKRVRecordID& aID, const uint8_t* b, const TKRVRecordID& bID) {
    // Without a cursor index, the cursor order is record-id order; with one, equal keys are
    // ordered by record id.
    if (cursorIndex == nullptr) return FRecordManager->CompareRecordIDs(aID, bID) < 0;
    const int c = cursorIndex->CompareRecordToKey(a, b, static_cast<int32_t>(cursorIndex->KeyRef().Columns.size()), false);
    return c != 0 ? c < 0 : aID < bID;
  };

  // The destructor gives the expressions back their taken-out nodes on every exit after this
  // point, including exceptions, and swallows any error raised while doing so.
  struct TNodesBack {
    TKRVScanSearchConditionArray& conditions;
    ~TNodesBack() {
      try {
        conditions.PutBackNodes();
      } catch (...) {
      }
    }
  } nodesBack{conditions};

  // Offers on indexes that are not read leave the array (their parts stay in the
  // expressions, which test them); they leave the key tests first, while they still exist.
  const int32_t readIndexID = chosen != nullptr ? chosen->IndexID : -1;
  // The pointers are erased before the drop below removes the conditions they point to.
  std::erase_if(keyConditions, [&](const TKRVScanSearchCondition* c) {
    return c->FromExpression && c->IndexID != readIndexID;
  });
  conditions.DropOfferedConditions(readIndexID);

  if (chosen != nullptr) {
    const int32_t indexID = chosen->IndexID;
    // Parts the scan of this index already answers are taken out of the expressions, so they are
    // not evaluated twice.
    conditions.TakeOutAnsweredNodes(indexID);
    TKRVBTreeRecordIndex& index = FIndexManager->OpenIndex(indexID);
    const TKRVScanSearchCondition* lower = chosen->Lower;
    const TKRVScanSearchCondition* upper = chosen->Upper;
    // Scanning the cursor's own index yields records in cursor order, so the first accepted record
    // is the answer; any other index must be read through, keeping the earliest.
    const bool firstWins = indexID == cursor.IndexID();
    TKRVScanState state;
    TKRVRecordID id;
    bool restart = true;
    const TKRVScanSearchCondition* start = lower != nullptr ? lower : nullptr;
    // The end bound is passed only together with a start bound; without one, the upper bound is
    // checked on each record below.
    const TKRVScanSearchCondition* end = lower != nullptr ? upper : nullptr;
    while (index.ScanNext(session, restart, &state, id, nullptr, end, start, true)) {
      restart = false;
      if (!ReadRecord(session, id, record.data())) continue;
      // Without a lower bound the scan runs from the first entry: it ends where the upper
      // bound stops holding.
      if (start == nullptr && upper != nullptr && !Satisfies(*upper, record.data())) break;
      if (!accepts(record.data())) continue;
      if (firstWins) {
        found = id;
        RememberPosition(cursor, state, id);
        break;
      }
      if (!found || before(record.data(), id, bestRecord.data(), *found)) {
        // The best-record buffer is allocated at the first candidate and reused after that.
        if (bestRecord.empty()) bestRecord = NewRecordBuffer();
        std::memcpy(bestRecord.data(), record.data(), record.size());
        found = id;
      }
    }
  } else {
    TKRVRecordRequest request;
    request.Mode = grmNext;
    request.AtBOF = true;
    request.Buffer = record.data();
    // A scan without an index walks the records in physical order, which is then the cursor order,
    // so the first accepted record is the answer.
    request.IndexID = cursorIndex != nullptr ? cursor.IndexID() : -1;
    TKRVIndexPositionCache walk;
    for (;;) {
      if (cursorIndex != nullptr)
        cursorIndex->GetRecord(session, request, FRecordManager->Version(), &walk);
      else
        FRecordManager->GetRecord(session, request);
      if (request.Result != grrOK) break;
      if (accepts(record.data())) {
        found = request.RecordID;
        break;
      }
    }
  }
  // The array is handed back as it came: the conditions the expressions offered go.
  conditions.DropOfferedConditions(kNoIndex);
  if (!found) return false;
  // The record is at hand: it becomes the cursor's without another read.
  const uint8_t* bytes = (!bestRecord.empty() && chosen != nullptr && chosen->IndexID != cursor.IndexID())
                             ? bestRecord.data()
                             : record.data();
  std::memcpy(cursor.RecordBuffer(), bytes, static_cast<size_t>(FieldDefs().MemoryRecordSize()));
  cursor.SetRecordID(*found);
  cursor.SetBof(false);
  cursor.SetEof(false);
  return true;
}

}  // namespace korvel
