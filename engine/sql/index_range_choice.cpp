/*
 * Turns a WHERE condition into one index range for a table cursor. Collector walks the condition's
 * AND tree and intersects each usable conjunct into one ColumnRange per table field, keyed by
 * field number. ChooseIndexRange then reports an empty read if any range is empty, asks RangeOf
 * what each index can serve, and either takes a fully keyed unique index at once or picks the
 * smallest estimate. Bounds point at constants inside the condition tree instead of copying them,
 * so the ranges stay local to ChooseIndexRange and the returned choice carries written key records
 * instead.
 */
#include "engine/sql/index_range_choice.h"

#include <map>
#include <vector>

#include "engine/access/local_cursor.h"
#include "engine/core/btree_record_index.h"
#include "engine/core/index_manager.h"
#include "engine/core/search_condition.h"
#include "engine/core/table_data.h"
#include "engine/core/value_compare.h"
#include "engine/sql/expr_node_boolean.h"
#include "engine/sql/expr_node_comparison.h"
#include "engine/sql/expr_node_const.h"
#include "engine/sql/expr_node_field.h"
#include "engine/sql/operator_codes.h"
#include "platform/text/case_mapping.h"

namespace korvel {

namespace {

// One end of a column's range of values: a constant, or the NULL key (before every value).
struct Bound {
  // Borrowed from the condition tree, not copied; an exclusive nullptr bound, as IS NOT NULL
  // makes, admits every non-NULL value.
  const TKRVVariant* Value = nullptr;  // nullptr: NULL
  bool Exclusive = false;
};

// The intersection of all conjuncts on one field; an absent end is open, and Empty is set once the
// ends cross, as n > 5 AND n < 3 leaves an exclusive 5 above an exclusive 3.
struct ColumnRange {
  std::optional<Bound> Lower, Upper;
  bool Empty = false;
};

// With one nullptr the result is -1 or 1 so NULL sorts first, with two nullptrs it is 0; only two
// real values reach the engine's value comparison.
int CompareBounds(const Bound& a, const Bound& b) {
  if (a.Value == nullptr || b.Value == nullptr) return (a.Value != nullptr) - (b.Value != nullptr);
  return CompareValuesSign(a.Value->Ref(), b.Value->Ref(), false, -1, DefaultEngineSettings());
}

// True for a single inclusive point such as n = 5 or IS NULL, which is [NULL, NULL]; RangeOf lets
// only such columns lead on to the next index column.
bool IsEquality(const ColumnRange& r) {
  return r.Lower && r.Upper && !r.Lower->Exclusive && !r.Upper->Exclusive && CompareBounds(*r.Lower, *r.Upper) == 0;
}

// Keeps the tighter end: a higher lower bound, a lower upper bound, and at an equal value the
// exclusive one, so n >= 3 then n > 3 leaves n > 3. Afterwards the range is marked empty when the
// ends cross or meet with either one exclusive; n > 5 AND n < 5 meets at 5 and is empty.
void Tighten(ColumnRange& range, std::optional<Bound> lower, std::optional<Bound> upper) {
  if (lower) {
    const int c = range.Lower ? CompareBounds(*lower, *range.Lower) : 1;
    if (c > 0 || (c == 0 && lower->Exclusive)) range.Lower = lower;
  }
  if (upper) {
    const int c = range.Upper ? CompareBounds(*upper, *range.Upper) : -1;
    if (c < 0 || (c == 0 && upper->Exclusive)) range.Upper = upper;
  }
  if (range.Lower && range.Upper) {
    const int c = CompareBounds(*range.Lower, *range.Upper);
    if (c > 0 || (c == 0 && (range.Lower->Exclusive || range.Upper->Exclusive))) range.Empty = true;
  }
}

class Collector {
 public:
  Collector(TKRVLocalCursor& cursor, std::string_view tableName, std::string_view alias)
      : cursor_(cursor), tableName_(tableName), alias_(alias) {}

  // Only AND is descended, so a conjunct under OR or NOT adds nothing and the read stays a
  // superset of the kept rows; any node not recognized below returns without effect.
  void Collect(const TKRVExprNode& node) {
    const int op = node.Operator();
    if (const auto* boolean = dynamic_cast<const TKRVExprNodeBoolean*>(&node)) {
      if (op == opAnd) {
        for (int i = 0; i < node.ChildCount(); ++i) Collect(node.Child(i));
      } else if ((op == opIsNull || op == opIsNotNull) && node.ChildCount() == 1) {
        const int field = FieldOf(node.Child(0));
        if (field < 0) return;
        // IS NULL is the point [NULL, NULL]; IS NOT NULL is an exclusive NULL lower bound with no
        // upper end.
        if (op == opIsNull) Tighten(ranges_[field], Bound{}, Bound{});
        else Tighten(ranges_[field], Bound{nullptr, true}, std::nullopt);
      } else if (op == opBetween && node.ChildCount() == 3 && !boolean->IsInSubquery()) {
        const int field = FieldOf(node.Child(0));
        if (field < 0 || IsStringType(StorageType(field))) return;
        const TKRVVariant* low = ConstantFor(node.Child(1), field);
        const TKRVVariant* high = ConstantFor(node.Child(2), field);
        // Both ends must be usable constants; with either missing the conjunct narrows nothing.
        if (low && high) Tighten(ranges_[field], Bound{low, false}, Bound{high, false});
      }
      return;
    }
    const auto* comparison = dynamic_cast<const TKRVExprNodeComparison*>(&node);
    // Only a plain two-operand comparison other than <> narrows a range; quantified, prefix,
    // case-insensitive and partial comparisons leave the ranges untouched.
    if (comparison == nullptr || !IsComparisonOperator(op) || op == opNotEqual || comparison->ChildCount() != 2 ||
        comparison->Quantifier() != TKRVExprNodeComparison::qNone ||
        comparison->Prefix() != TKRVExprNodeComparison::PrefixForm::None || comparison->CaseInsensitive() ||
        comparison->Partial())
      return;
    // The left child is tried as the column first, and the first side pairing a column with a
    // usable constant decides. For 5 < n, side is 1 and op is <, so less is false and 5 becomes an
    // exclusive lower bound; n = m has no constant and adds nothing.
    for (int side = 0; side < 2; ++side) {
      const int field = FieldOf(comparison->Child(side));
      if (field < 0) continue;
      const TKRVVariant* value = ConstantFor(comparison->Child(1 - side), field);
      if (value == nullptr) continue;
      // "constant op column" reads as "column op' constant".
      const bool less = side == 0 ? (op == opLess || op == opLessOrEqual) : (op == opGreater || op == opGreaterOrEqual);
      const bool exclusive = op == opLess || op == opGreater;
      if (op == opEqual) Tighten(ranges_[field], Bound{value, false}, Bound{value, false});
      else if (less) Tighten(ranges_[field], std::nullopt, Bound{value, exclusive});
      else Tighten(ranges_[field], Bound{value, exclusive}, std::nullopt);
      return;
    }
  }

  // RangeOf indexes this map with operator[] only for fields it has already found in it.
  std::map<int, ColumnRange>& Ranges() { return ranges_; }

 private:
  TKRVStorageType StorageType(int field) const { return cursor_.TableFieldDefs().GetItem(field).StorageType(); }

  // The table field that a plain column reference names, or -1.
  int FieldOf(const TKRVExprNode& node) const {
    const auto* field = dynamic_cast<const TKRVExprNodeField*>(&node);
    // A reference to a select item or to an outer query does not name this table's column.
    if (field == nullptr || field->ReadsSelectItem() || field->IsOuterReference()) return -1;
    const std::string& qualifier = field->Qualifier();
    // An unqualified reference matches; a qualified one must name the table or a non-empty alias.
    if (!qualifier.empty() && !platform::SameIdentifier(qualifier, tableName_) &&
        !(!alias_.empty() && platform::SameIdentifier(qualifier, alias_)))
      return -1;
    const TKRVFieldDefs& defs = cursor_.TableFieldDefs();
    for (int i = 0; i < defs.Count(); ++i)
      if (platform::SameIdentifier(defs.GetItem(i).Name(), field->FieldName())) return IsBlobType(StorageType(i)) ? -1 : i;
    return -1;
  }

  // The constant of `node` when it has the field's storage type (and, as text, fits it).
  const TKRVVariant* ConstantFor(TKRVExprNode& node, int field) const {
    auto* constant = dynamic_cast<TKRVExprNodeConst*>(&node);
    if (constant == nullptr) return nullptr;
    const TKRVVariant& value = constant->GetValue();
    // A NULL constant or one of another type is refused, since the key would not be the compared
    // value; n = 2.5 on an integer n gets no range.
    if (value.IsNull() || value.DataType() != StorageType(field)) return nullptr;
    // Text longer than the field's Size would not fit the key record.
    if (IsStringType(value.DataType()) && value.StringLength() > cursor_.TableFieldDefs().GetItem(field).Size())
      return nullptr;
    return &value;
  }

  TKRVLocalCursor& cursor_;
  std::string_view tableName_, alias_;
  std::map<int, ColumnRange> ranges_;
};

// The range one index offers, with its keys written.
struct Candidate {
  TKRVIndexRangeChoice Choice;
  // Set only for a unique or primary index with an equality on every column; ChooseIndexRange
  // takes such a candidate without an estimate.
  bool WholeUniqueKey = false;
  // The index object that ChooseIndexRange opens to estimate this range.
  int32_t ObjectID = -1;
};

// The first field whose name matches an index column's field name without case, or -1.
int FieldNamed(TKRVLocalCursor& cursor, const std::string& name) {
  const TKRVFieldDefs& defs = cursor.TableFieldDefs();
  for (int i = 0; i < defs.Count(); ++i)
    if (platform::SameIdentifier(defs.GetItem(i).Name(), name)) return i;
  return -1;
}

// Walks the index columns in order: a column whose range is a point joins the equality prefix, and
// the first other column with a range becomes the bound column and ends the walk. The walk also
// stops at a field the table lacks, a column with no range, or a text column indexed without case.
// For ByGN with g = 2 AND n >= 30, equal is {g} and n is the bound column.
std::optional<Candidate> RangeOf(const TKRVIndexDef& index, TKRVLocalCursor& cursor, std::map<int, ColumnRange>& ranges) {
  std::vector<int> equal;  // fields of the leading columns with an equality
  int boundField = -1;
  bool boundDescending = false;
  for (int k = 0; k < index.ColumnCount(); ++k) {
    const TKRVIndexColumn& column = index.Column(k);
    const int field = FieldNamed(cursor, column.FieldName);
    if (field < 0) break;
    const auto found = ranges.find(field);
    if (found == ranges.end()) break;
    if (column.CaseInsensitive && IsStringType(cursor.TableFieldDefs().GetItem(field).StorageType())) break;
    if (IsEquality(found->second)) {
      equal.push_back(field);
      continue;
    }
    boundField = field;
    boundDescending = column.Descending;
    break;
  }
  // No leading column had a range, so the index serves nothing.
  if (equal.empty() && boundField < 0) return std::nullopt;

  Candidate candidate;
  candidate.ObjectID = index.ObjectID();
  candidate.WholeUniqueKey = (index.Unique() || index.Primary()) && static_cast<int>(equal.size()) == index.ColumnCount();
  TKRVIndexRangeChoice& choice = candidate.Choice;
  choice.IndexName = index.Name();
  // Writes a fresh record of the cursor's buffer size: the equality values in prefix order, then
  // the bound column's end if one is given. A NULL end writes a variant of the field's type with
  // no value assigned.
  auto writeKey = [&](KRVBuffer& key, const Bound* last) {
    key = KRVBuffer(static_cast<size_t>(cursor.BufferSize()));
    cursor.InitRecord(key.data(), false);
    auto write = [&](int field, const Bound& bound) {
      TKRVVariant value(cursor.TableFieldDefs().GetItem(field).StorageType());
      if (bound.Value != nullptr) value.Assign(*bound.Value);
      cursor.SetFieldValue(value, field, key.data(), true);
    };
    // An equality range's Lower and Upper hold the same value, so either end gives it.
    for (int field : equal) write(field, *ranges[field].Lower);
    if (last != nullptr) write(boundField, *last);
  };
  const auto prefix = static_cast<int32_t>(equal.size());
  const ColumnRange* bound = boundField >= 0 ? &ranges[boundField] : nullptr;
  // In the index's order a descending column's upper value bound comes first.
  const std::optional<Bound>* first = bound ? (boundDescending ? &bound->Upper : &bound->Lower) : nullptr;
  const std::optional<Bound>* second = bound ? (boundDescending ? &bound->Lower : &bound->Upper) : nullptr;
  // A missing end leaves that side open. For f > 5.0 on the descending ByF, first is the absent
  // Upper, so StartFields is 0 and EndFields is 1 with 5.0 in the end key.
  const Bound* startBound = first && first->has_value() ? &**first : nullptr;
  const Bound* endBound = second && second->has_value() ? &**second : nullptr;
  // The counts tell the index how many leading key fields to compare; g = 2 AND n >= 30 on ByGN
  // gives StartFields 2 and EndFields 1, the end key holding only g.
  choice.StartFields = prefix + (startBound ? 1 : 0);
  choice.EndFields = prefix + (endBound ? 1 : 0);
  // A count of zero leaves the key buffer empty, which marks an open end.
  if (choice.StartFields > 0) writeKey(choice.StartKey, startBound);
  if (choice.EndFields > 0) writeKey(choice.EndKey, endBound);
  choice.StartExclusive = startBound && startBound->Exclusive;
  choice.EndExclusive = endBound && endBound->Exclusive;
  return candidate;
}

}  // namespace

std::optional<TKRVIndexRangeChoice> ChooseIndexRange(const TKRVExprNode* condition, TKRVLocalCursor& cursor,
                                                     std::string_view tableName, std::string_view alias) {
  if (condition == nullptr) return std::nullopt;
  Collector collector(cursor, tableName, alias);
  collector.Collect(*condition);
  std::map<int, ColumnRange>& ranges = collector.Ranges();
  // No usable conjunct was found, so there is nothing to narrow.
  if (ranges.empty()) return std::nullopt;
  // One crossed range makes the whole AND false, so the read is skipped before any index is
  // examined.
  for (const auto& [field, range] : ranges) {
    if (!range.Empty) continue;
    TKRVIndexRangeChoice empty;
    empty.Empty = true;
    return empty;
  }

  std::vector<Candidate> candidates;
  const TKRVIndexDefs& indexes = cursor.IndexDefs();
  for (int i = 0; i < indexes.Count(); ++i) {
    const TKRVIndexDef& index = indexes.GetItem(i);
    if (index.Temporary() && index.SessionID() != cursor.SessionID()) continue;  // another session's
    std::optional<Candidate> candidate = RangeOf(index, cursor, ranges);
    if (!candidate) continue;
    // The first fully keyed unique or primary index in definition order wins without an estimate.
    if (candidate->WholeUniqueKey) return std::move(candidate->Choice);
    candidates.push_back(std::move(*candidate));
  }
  if (candidates.empty()) return std::nullopt;

  // The estimates descend the indexes: under the database's lock, as every cursor operation.
  struct Access {
    TKRVLocalCursor& cursor;
    // BeginAccess here and EndAccess in the destructor stay paired even when an estimate throws.
    explicit Access(TKRVLocalCursor& c) : cursor(c) { cursor.BeginAccess(); }
    ~Access() { cursor.EndAccess(); }
  } access(cursor);
  TKRVTableData& table = *cursor.Table();
  const int64_t total = table.GetRecordCount(cursor.SessionID());
  Candidate* best = nullptr;
  int64_t bestCount = total;
  for (Candidate& candidate : candidates) {
    const TKRVIndexRangeChoice& c = candidate.Choice;
    std::optional<TKRVScanSearchCondition> lower, upper;
    // The keys become index-order conditions, the start as > or >= and the end as < or <=, each
    // compared over its own field count.
    if (!c.StartKey.empty())
      lower.emplace(c.StartExclusive ? sopGreater : sopGreaterOrEqual, c.StartKey.data(), c.StartFields, false,
                    candidate.ObjectID);
    if (!c.EndKey.empty())
      upper.emplace(c.EndExclusive ? sopLess : sopLessOrEqual, c.EndKey.data(), c.EndFields, false, candidate.ObjectID);
    // The index tells the two ends apart by their direction; a lone end goes first.
    const TKRVScanSearchCondition* first = lower ? &*lower : upper ? &*upper : nullptr;
    const TKRVScanSearchCondition* second = lower && upper ? &*upper : nullptr;
    const int64_t count = table.IndexManager().OpenIndex(candidate.ObjectID).EstimateRangeCount(
        cursor.SessionID(), first, second, total);
    // A candidate must hold fewer than half the records and beat the best so far: with 400 records
    // a count of 199 is taken (398 < 400) and 200 is not. Ties keep the earlier index, and an
    // empty table picks none.
    if (count * 2 < total && (best == nullptr || count < bestCount)) {
      best = &candidate;
      bestCount = count;
    }
  }
  // Every estimate was half the table or more, so a plain read is kept.
  if (best == nullptr) return std::nullopt;
  return std::move(best->Choice);
}

}  // namespace korvel
