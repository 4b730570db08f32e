#include "engine/sql/query_executor.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstdint>
#include <optional>
#include <set>

#include "engine/access/local_cursor.h"
#include "engine/access/local_session.h"
#include "engine/common/exception.h"
#include "engine/core/value_compare.h"
#include "engine/sql/cursor_row.h"
#include "engine/sql/cursor_values.h"
#include "engine/sql/expr_node.h"
#include "engine/sql/expr_node_field.h"
#include "engine/sql/expr_node_subquery.h"
#include "engine/sql/index_range_choice.h"
#include "engine/sql/sql_select.h"
#include "engine/sql/sql_union.h"
#include "engine/sql/statement_query.h"
#include "platform/text/case_mapping.h"

namespace korvel {

namespace {

bool IsTrue(TKRVExpression* condition) { return condition == nullptr || condition->IsTrue(); }

// Equal for DISTINCT, grouping and set operations: NULL meets NULL, case counts.
bool SameValues(const TKRVQueryRow& a, const TKRVQueryRow& b, const TKRVEngineSettings& settings) {
  for (size_t i = 0; i < a.size(); ++i)
    if (CompareValuesSign(a[i].Ref(), b[i].Ref(), false, -1, settings) != 0) return false;
  return true;
}

// Whether two key values meet in a join: neither NULL, equal in their common type.
bool KeysMeet(const TKRVVariant& a, const TKRVVariant& b, const TKRVEngineSettings& settings) {
  return !a.IsNull() && !b.IsNull() && CompareValues(a.Ref(), b.Ref(), false, -1, settings) == kCompareEqual;
}

TKRVQueryRow Concatenate(const TKRVQueryRow& left, const TKRVQueryRow& right) {
  TKRVQueryRow row;
  row.reserve(left.size() + right.size());
  row.insert(row.end(), left.begin(), left.end());
  row.insert(row.end(), right.begin(), right.end());
  return row;
}

// A unique output name: `name`, else `name` with "_1", "_2", ... appended.
std::string UniqueName(const std::vector<std::string>& taken, const std::string& name) {
  auto used = [&](const std::string& candidate) {
    return std::any_of(taken.begin(), taken.end(),
                       [&](const std::string& t) { return platform::SameIdentifier(t, candidate); });
  };
  if (!used(name)) return name;
  for (int n = 1;; ++n) {
    std::string candidate = name + "_" + std::to_string(n);
    if (!used(candidate)) return candidate;
  }
}

// One column of a SELECT's result: a source column, or a computed item.
struct OutputColumn {
  std::string Name;
  int SourceColumn = -1;
  TKRVExpression* Expression = nullptr;
};

// The rows of `rows` that begin at the start-th (1-based; < 1 is 1) and number at most `count`
// (< 0: all).
void ApplyRowRange(std::vector<TKRVQueryRow>& rows, int64_t start, int64_t count) {
  const size_t first = start > 1 ? static_cast<size_t>(start - 1) : 0;
  if (first >= rows.size()) {
    rows.clear();
    return;
  }
  rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(first));
  if (count >= 0 && static_cast<size_t>(count) < rows.size()) rows.resize(static_cast<size_t>(count));
}

// Whether the non-NULL values of each column share one storage type, so that ordering the
// rows by their values is a strict order.
bool OneTypePerColumn(const std::vector<TKRVQueryRow>& rows) {
  if (rows.empty()) return true;
  for (size_t c = 0; c < rows.front().size(); ++c) {
    TKRVStorageType type = stNone;
    for (const TKRVQueryRow& row : rows) {
      if (row[c].IsNull()) continue;
      if (type == stNone) type = row[c].DataType();
      if (row[c].DataType() != type) return false;
    }
  }
  return true;
}

// One column of rows to order: when its values are all 1254 text of one type, their sort
// keys made once (one collation pass per value instead of one per comparison).
class OrderedColumn {
 public:
  OrderedColumn(const std::vector<TKRVQueryRow>& rows, size_t column, const TKRVEngineSettings& settings)
      : rows_(rows), column_(column), settings_(settings) {
    TKRVStorageType type = stNone;
    for (const TKRVQueryRow& row : rows) {
      const TKRVVariant& value = row[column];
      if (value.IsNull()) continue;
      if (type == stNone) type = value.DataType();
      if (value.DataType() != type || (type != stString && type != stFixedChar)) return;
    }
    if (type == stNone) return;
    keys_.reserve(rows.size());
    for (const TKRVQueryRow& row : rows) keys_.push_back(row[column].IsNull() ? std::string() : TextSortKey(row[column].Ref()));
  }

  // The sign of row a's value against row b's, as CompareValuesSign orders them (NULL first).
  int Compare(size_t a, size_t b) const {
    const TKRVVariant& x = rows_[a][column_];
    const TKRVVariant& y = rows_[b][column_];
    if (keys_.empty()) return CompareValuesSign(x.Ref(), y.Ref(), false, -1, settings_);
    if (x.IsNull() || y.IsNull()) return static_cast<int>(!x.IsNull()) - static_cast<int>(!y.IsNull());
    const int c = keys_[a].compare(keys_[b]);
    return (c > 0) - (c < 0);
  }

 private:
  const std::vector<TKRVQueryRow>& rows_;
  size_t column_;
  const TKRVEngineSettings& settings_;
  std::vector<std::string> keys_;
};

// Keeps the first of equal rows, in their order: through an ordered set of the distinct
// rows met so far when each column has one type (a row costs a search among the distinct
// values, not among all rows), else by comparing each row with those kept (values of
// different types compare in their common type, which orders no list).
void RemoveDuplicates(std::vector<TKRVQueryRow>& rows, const TKRVEngineSettings& settings) {
  std::vector<TKRVQueryRow> kept;
  if (OneTypePerColumn(rows)) {
    std::vector<OrderedColumn> columns;
    for (size_t c = 0; !rows.empty() && c < rows.front().size(); ++c) columns.emplace_back(rows, c, settings);
    auto less = [&](size_t a, size_t b) {
      for (const OrderedColumn& column : columns) {
        const int sign = column.Compare(a, b);
        if (sign != 0) return sign < 0;
      }
      return false;
    };
    std::set<size_t, decltype(less)> distinct(less);
    std::vector<bool> keep(rows.size(), false);
    for (size_t i = 0; i < rows.size(); ++i) keep[i] = distinct.insert(i).second;
    for (size_t i = 0; i < rows.size(); ++i)
      if (keep[i]) kept.push_back(std::move(rows[i]));
  } else {
    for (TKRVQueryRow& row : rows)
      if (std::none_of(kept.begin(), kept.end(), [&](const TKRVQueryRow& k) { return SameValues(k, row, settings); }))
        kept.push_back(std::move(row));
  }
  rows = std::move(kept);
}

// Marks in `needed` the columns of `source` that `node` reads; false when it holds a
// sub-select, whose column references are bound only when it runs.
bool MarkColumns(const TKRVExprNode& node, const TKRVExprRowSource& source, std::vector<uint8_t>& needed) {
  if (dynamic_cast<const TKRVExprNodeSubquery*>(&node)) return false;
  if (const auto* field = dynamic_cast<const TKRVExprNodeField*>(&node);
      field && field->Source() == &source && field->Column() >= 0)
    needed.at(static_cast<size_t>(field->Column())) = 1;
  for (int i = 0; i < node.ChildCount(); ++i)
    if (!MarkColumns(node.Child(i), source, needed)) return false;
  return true;
}

// The columns of a lone table that `select` reads after its WHERE: those its list, its
// computed items and its GROUP BY name (its computed items are bound to `record`); empty
// (all) for "*", HAVING or a sub-select.
std::vector<uint8_t> NeededColumns(const TKRVSQLSelect& select, const TKRVQueryRows& columns,
                                   const TKRVExprRowSource& record) {
  std::vector<uint8_t> needed(static_cast<size_t>(columns.ColumnCount()), 0);
  if (select.Having()) return {};
  auto markName = [&](const TKRVSelectListItem& item) {
    const int column = columns.FindColumn(item.TableName, item.FieldName);
    if (column >= 0) needed[static_cast<size_t>(column)] = 1;
  };
  for (const TKRVSelectListItem& item : select.SelectList()) {
    if (item.AllFields) return {};
    if (item.Expression) {
      if (!MarkColumns(*item.Expression->Root(), record, needed)) return {};
    } else {
      markName(item);
    }
  }
  for (const TKRVSelectListItem& item : select.GroupBy()) markName(item);
  return needed;
}

// Moves the values of `row` at `columns` into a row of their own.
TKRVQueryRow Pick(const TKRVQueryRow& row, const std::vector<int>& columns) {
  TKRVQueryRow picked;
  picked.reserve(columns.size());
  for (int c : columns) picked.push_back(row[static_cast<size_t>(c)]);
  return picked;
}

// The names of `left`'s columns that `right` has too, in `left`'s order.
std::vector<std::string> SharedNames(const TKRVQueryRows& left, const TKRVQueryRows& right) {
  std::vector<std::string> names;
  for (int i = 0; i < left.ColumnCount(); ++i)
    if (right.FindColumn({}, left.Column(i).Name()) >= 0) names.push_back(left.Column(i).Name());
  return names;
}

// For each name the columns of that name on the left and on the right (30197 when a side
// has none).
std::vector<std::pair<int, int>> PairByName(const TKRVQueryRows& left, const TKRVQueryRows& right,
                                            const std::vector<std::string>& names) {
  std::vector<std::pair<int, int>> pairs;
  for (const std::string& name : names) {
    const int l = left.FindColumn({}, name);
    const int r = right.FindColumn({}, name);
    if (l < 0 || r < 0) throw KRVError(30197, name);
    pairs.emplace_back(l, r);
  }
  return pairs;
}

}  // namespace

TKRVQueryExecutor::TKRVQueryExecutor(TKRVStatementQuery& query, TKRVLocalSession& session, TKRVExprSources outer)
    : query_(query), session_(session), outer_(std::move(outer)) {}

TKRVQueryExecutor::~TKRVQueryExecutor() = default;

std::unique_ptr<TKRVQueryRows> TKRVQueryExecutor::Run(TKRVSQLUnion& expression, bool writesInto) {
  if (writesInto && expression.Root().Operation == qoSelect) intoSelect_ = expression.Root().Select.get();
  std::unique_ptr<TKRVQueryRows> rows = RunNode(expression.Root());
  if (expression.Root().Operation != qoSelect) SortQueryRows(*rows, expression.SortKeys(), query_.Settings());
  return rows;
}

std::unique_ptr<TKRVQueryRows> TKRVQueryExecutor::RunNode(const TKRVQueryExprNode& node) {
  if (node.Operation == qoSelect) return RunSelect(*node.Select);
  return RunSetOperation(node);
}

void TKRVQueryExecutor::Bind(TKRVExpression& expression, TKRVExprRowSource& rows) const {
  TKRVExprSources sources;
  sources.reserve(outer_.size() + 1);
  sources.push_back(&rows);
  sources.insert(sources.end(), outer_.begin(), outer_.end());
  expression.SetRowSource(sources);
}

TKRVLocalSession& TKRVQueryExecutor::MemorySession() {
  if (!memorySession_) {
    memorySession_ = std::make_unique<TKRVLocalSession>();
    memorySession_->SetDatabaseName("MEMORY");
    memorySession_->SetConnected(true);
  }
  return *memorySession_;
}

// ---- FROM ----------------------------------------------------------------------------------

std::unique_ptr<TKRVQueryRows> TKRVQueryExecutor::ReadReference(TKRVTableReference& reference) {
  switch (reference.Kind) {
    case trkTable: return ReadTable(reference, nullptr);
    case trkJoin: return Join(reference);
    case trkDerived: {
      TKRVQueryExecutor inner(query_, session_, outer_);
      std::unique_ptr<TKRVQueryRows> derived = inner.Run(*reference.SubQuery);
      auto rows = std::make_unique<TKRVQueryRows>();
      for (int i = 0; i < derived->ColumnCount(); ++i) {
        const TKRVFieldDef& def = derived->Column(i);
        std::vector<std::string> qualifiers;
        if (!reference.Alias.empty()) qualifiers.push_back(reference.Alias);
        rows->AddColumn(def.Name(), def.DeclaredType(), def.Size(), std::move(qualifiers));
      }
      rows->Rows() = std::move(derived->Rows());
      return rows;
    }
  }
  assert(false && "unknown table reference kind");
  return nullptr;
}

std::unique_ptr<TKRVQueryRows> TKRVQueryExecutor::ReadTable(TKRVTableReference& reference,
                                                            const TableFilter* filter) {
  if (!reference.DatabaseName.empty()) throw KRVError(40621, reference.DatabaseName);
  TKRVLocalCursor cursor(reference.InMemory ? MemorySession() : session_);
  TKRVLocalCursorOptions options;
  options.TableName = reference.TableName;
  options.ReadOnly = true;
  cursor.SetOptions(options);
  cursor.OpenTable();
  auto rows = std::make_unique<TKRVQueryRows>();
  const TKRVFieldDefs& defs = cursor.TableFieldDefs();
  for (int i = 0; i < defs.Count(); ++i) {
    const TKRVFieldDef& def = defs.GetItem(i);
    std::vector<std::string> qualifiers{reference.TableName};
    if (!reference.Alias.empty()) qualifiers.push_back(reference.Alias);
    rows->AddColumn(def.Name(), def.DeclaredType(), def.Size(), std::move(qualifiers));
  }
  // The condition is tested on each record as it is read (with the computed items it may
  // name), reading only the columns it asks for; an index range that it allows limits the
  // read.
  TKRVCursorRow record(cursor, *rows);
  TKRVExpression* where = filter ? filter->Where : nullptr;
  if (filter) {
    if (where) Bind(*where, record);
    for (TKRVExpression* item : filter->Items) Bind(*item, record);
  }
  const std::vector<uint8_t> needed =
      filter && filter->Select ? NeededColumns(*filter->Select, *rows, record) : std::vector<uint8_t>{};
  std::optional<TKRVIndexRangeChoice> range =
      ChooseIndexRange(where ? where->Root() : nullptr, cursor, reference.TableName, reference.Alias);
  if (range && range->Empty) {
    cursor.CloseTable();
    return rows;
  }
  if (range) {
    cursor.SwitchToIndex(range->IndexName);
    cursor.SetRange(range->StartKey.empty() ? nullptr : range->StartKey.data(), range->StartFields,
                    range->StartExclusive, range->EndKey.empty() ? nullptr : range->EndKey.data(), range->EndFields,
                    range->EndExclusive);
  }
  // The first `skip` passing rows are counted, not kept. Without a condition every record
  // passes, so the read starts at the first kept one by its record number.
  int64_t skip = filter ? filter->Skip : 0;
  const size_t limit = filter && filter->RowLimit >= 0 ? static_cast<size_t>(filter->RowLimit) : SIZE_MAX;
  TKRVGetRecordMode mode = grmNext;
  cursor.First();
  if (skip > 0 && where == nullptr && limit > 0) {
    if (skip >= cursor.GetRecordCount()) {
      cursor.CloseTable();
      return rows;
    }
    cursor.SetRecNo(skip + 1);
    mode = grmCurrent;
    skip = 0;
  }
  if (range) {
    // An index range yields its records in key order: they are put back in the table's
    // order, which a read without the index has, before TOP's range applies.
    std::vector<std::pair<TKRVRecordID, TKRVQueryRow>> found;
    while (cursor.GetRecord(grmNext) == grrOK) {
      record.NextRecord();
      if (!where->IsTrue()) continue;
      found.emplace_back(cursor.RecordID(), record.TakeRow(needed));
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [id, row] : found) {
      if (rows->Rows().size() >= limit) break;
      if (skip > 0) {
        --skip;
        continue;
      }
      rows->Rows().push_back(std::move(row));
    }
  }
  // The kept rows by their named columns, for DISTINCT; kCurrent stands for the record
  // being read. A table column holds values of one type, so its values are ordered.
  constexpr size_t kCurrent = SIZE_MAX;
  std::vector<TKRVQueryRow>& kept = rows->Rows();
  auto value = [&](size_t row, int column) {
    return row == kCurrent ? record.ColumnValue(column) : kept[row][static_cast<size_t>(column)].Ref();
  };
  auto before = [&](size_t a, size_t b) {
    for (int c = 0; c < rows->ColumnCount(); ++c) {
      if (!needed.empty() && needed[static_cast<size_t>(c)] == 0) continue;
      const int sign = CompareValuesSign(value(a, c), value(b, c), false, -1, query_.Settings());
      if (sign != 0) return sign < 0;
    }
    return false;
  };
  std::set<size_t, decltype(before)> distinct(before);
  const bool removeDuplicates = filter && filter->Distinct && !range;
  while (!range && kept.size() < limit && cursor.GetRecord(mode) == grrOK) {
    mode = grmNext;
    record.NextRecord();
    if (where && !where->IsTrue()) continue;
    if (skip > 0) {
      --skip;
      continue;
    }
    if (removeDuplicates && distinct.count(kCurrent) > 0) continue;
    kept.push_back(record.TakeRow(needed));
    if (removeDuplicates) distinct.insert(kept.size() - 1);
  }
  cursor.CloseTable();
  return rows;
}

std::unique_ptr<TKRVQueryRows> TKRVQueryExecutor::Join(TKRVTableReference& reference) {
  std::unique_ptr<TKRVQueryRows> left = ReadReference(*reference.Left);
  std::unique_ptr<TKRVQueryRows> right = ReadReference(*reference.Right);
  auto rows = std::make_unique<TKRVQueryRows>();
  for (int i = 0; i < left->ColumnCount(); ++i) rows->AddColumnOf(*left, i);
  for (int i = 0; i < right->ColumnCount(); ++i) rows->AddColumnOf(*right, i);

  // Key pairs of USING or NATURAL: columns of one name on both sides.
  const std::vector<std::pair<int, int>> keys =
      PairByName(*left, *right, reference.Natural ? SharedNames(*left, *right) : reference.UsingColumns);
  TKRVExpression* on = reference.OnCondition.get();
  if (on) Bind(*on, *rows);

  const TKRVEngineSettings& settings = query_.Settings();
  const TKRVJoinType type = reference.JoinType;
  std::vector<bool> rightMet(right->Rows().size(), false);
  const TKRVQueryRow rightNulls = right->NullRow();
  for (const TKRVQueryRow& l : left->Rows()) {
    bool leftMet = false;
    for (size_t r = 0; r < right->Rows().size(); ++r) {
      const TKRVQueryRow& rightRow = right->Rows()[r];
      if (!std::all_of(keys.begin(), keys.end(), [&](const std::pair<int, int>& k) {
            return KeysMeet(l[static_cast<size_t>(k.first)], rightRow[static_cast<size_t>(k.second)], settings);
          }))
        continue;
      TKRVQueryRow combined = Concatenate(l, rightRow);
      rows->SetCurrent(&combined);
      if (type != jtCross && !IsTrue(on)) continue;
      leftMet = true;
      rightMet[r] = true;
      rows->Rows().push_back(std::move(combined));
    }
    if (!leftMet && (type == jtLeftOuter || type == jtFullOuter)) rows->Rows().push_back(Concatenate(l, rightNulls));
  }
  if (type == jtRightOuter || type == jtFullOuter) {
    const TKRVQueryRow leftNulls = left->NullRow();
    for (size_t r = 0; r < right->Rows().size(); ++r)
      if (!rightMet[r]) rows->Rows().push_back(Concatenate(leftNulls, right->Rows()[r]));
  }
  rows->SetCurrent(nullptr);
  return rows;
}

// ---- one SELECT -----------------------------------------------------------------------------

std::unique_ptr<TKRVQueryRows> TKRVQueryExecutor::RunSelect(TKRVSQLSelect& select) {
  if (!select.IntoTableName().empty() && &select != intoSelect_) throw KRVError(40623, select.IntoTableName());
  const TKRVEngineSettings& settings = query_.Settings();

  // FROM: references separated by commas are crossed.
  std::unique_ptr<TKRVQueryRows> source;
  // A lone table applies WHERE while it is read, through an index when one answers part of
  // it; without grouping, DISTINCT or ORDER BY, TOP's rows are enough.
  const bool singleTable = select.FFromList.size() == 1 && select.FFromList.front()->Kind == trkTable;
  TableFilter filter;
  filter.Where = select.FWhere.get();
  filter.Select = &select;
  filter.Distinct = singleTable && select.FDistinct && select.FGroupBy.empty() && !select.FHaving &&
                    std::none_of(select.FSelectList.begin(), select.FSelectList.end(),
                                 [](const TKRVSelectListItem& item) { return item.IsExpression; });
  bool aggregated = false;
  for (const TKRVSelectListItem& item : select.FSelectList) {
    if (!item.Expression) continue;
    filter.Items.push_back(item.Expression.get());
    aggregated = aggregated || item.Expression->IsAggregated();
  }
  // TOP's range is then applied by the read itself, counting only the rows that pass.
  const bool rangeInRead = singleTable && !aggregated && select.FGroupBy.empty() && !select.FHaving &&
                           !select.FDistinct && select.SortKeys().empty() && select.FTopCount >= 0;
  if (rangeInRead) {
    filter.Skip = std::max<int64_t>(select.FTopStart, 1) - 1;
    filter.RowLimit = select.FTopCount;
  }
  for (const auto& reference : select.FFromList) {
    std::unique_ptr<TKRVQueryRows> next = singleTable ? ReadTable(*reference, &filter) : ReadReference(*reference);
    if (!source) {
      source = std::move(next);
      continue;
    }
    auto crossed = std::make_unique<TKRVQueryRows>();
    for (int i = 0; i < source->ColumnCount(); ++i) crossed->AddColumnOf(*source, i);
    for (int i = 0; i < next->ColumnCount(); ++i) crossed->AddColumnOf(*next, i);
    for (const TKRVQueryRow& l : source->Rows())
      for (const TKRVQueryRow& r : next->Rows()) crossed->Rows().push_back(Concatenate(l, r));
    source = std::move(crossed);
  }
  assert(source && "a SELECT has a FROM list");

  // The result's columns; computed items are bound before WHERE, which may read them.
  std::vector<OutputColumn> columns;
  for (const TKRVSelectListItem& item : select.FSelectList) {
    if (item.AllFields) {
      bool any = false;
      for (int i = 0; i < source->ColumnCount(); ++i) {
        if (!item.TableName.empty() && !source->ColumnHasQualifier(i, item.TableName)) continue;
        columns.push_back({source->Column(i).Name(), i, nullptr});
        any = true;
      }
      if (!any) throw KRVError(30197, item.TableName + ".*");
    } else if (!item.IsExpression) {
      const int column = source->FindColumn(item.TableName, item.FieldName);
      if (column < 0) throw KRVError(30197, item.TableName.empty() ? item.FieldName : item.TableName + "." + item.FieldName);
      columns.push_back({item.Pseudonym.empty() ? item.FieldName : item.Pseudonym, column, nullptr});
    } else {
      Bind(*item.Expression, *source);
      columns.push_back({item.Pseudonym, -1, item.Expression.get()});
    }
  }

  // WHERE.
  TKRVExpression* where = singleTable ? nullptr : select.FWhere.get();
  if (where) {
    Bind(*where, *source);
    std::vector<TKRVQueryRow> kept;
    for (TKRVQueryRow& row : source->Rows()) {
      source->SetCurrent(&row);
      if (where->IsTrue()) kept.push_back(std::move(row));
    }
    source->Rows() = std::move(kept);
  }

  // Grouping: each group is the index of its first row and its rows.
  TKRVExpression* having = select.FHaving.get();
  if (having) Bind(*having, *source);
  const bool grouped = !select.FGroupBy.empty() || having != nullptr ||
                       std::any_of(columns.begin(), columns.end(),
                                   [](const OutputColumn& c) { return c.Expression && c.Expression->IsAggregated(); });
  std::vector<std::vector<size_t>> groups;
  if (grouped) {
    std::vector<int> keyColumns;
    for (const TKRVSelectListItem& item : select.FGroupBy) {
      const int column = source->FindColumn(item.TableName, item.FieldName);
      if (column < 0) throw KRVError(30197, item.FieldName);
      keyColumns.push_back(column);
    }
    std::vector<size_t> order(source->Rows().size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::vector<TKRVQueryRow>& all = source->Rows();
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      for (int c : keyColumns) {
        const int sign = CompareValuesSign(all[a][static_cast<size_t>(c)].Ref(), all[b][static_cast<size_t>(c)].Ref(),
                                           false, -1, settings);
        if (sign != 0) return sign < 0;
      }
      return false;
    });
    for (size_t i : order) {
      if (!groups.empty() && SameValues(Pick(all[groups.back().front()], keyColumns), Pick(all[i], keyColumns), settings)) {
        groups.back().push_back(i);
      } else {
        groups.push_back({i});
      }
    }
    if (groups.empty() && keyColumns.empty()) groups.emplace_back();
  }

  // Projection.
  auto result = std::make_unique<TKRVQueryRows>();
  std::vector<std::string> names;
  int exprNumber = 0;
  for (OutputColumn& column : columns) {
    std::string name = column.Name;
    if (name.empty()) {
      do {
        name = "Expr" + std::to_string(++exprNumber);
      } while (std::any_of(columns.begin(), columns.end(),
                           [&](const OutputColumn& c) { return platform::SameIdentifier(c.Name, name); }));
    }
    name = UniqueName(names, name);
    names.push_back(name);
    if (column.SourceColumn >= 0) {
      const TKRVFieldDef& def = source->Column(column.SourceColumn);
      result->AddColumn(name, def.DeclaredType(), def.Size(), source->Qualifiers(column.SourceColumn));
    } else {
      result->AddColumn(name, column.Expression->GetDataType(), column.Expression->GetDataSize(), {});
    }
  }
  // Computed items are evaluated first; then, when the source row is not read again, a column
  // that one item names moves its value out of it.
  std::vector<int> uses(static_cast<size_t>(source->ColumnCount()), 0);
  for (const OutputColumn& column : columns)
    if (column.SourceColumn >= 0) ++uses[static_cast<size_t>(column.SourceColumn)];
  auto project = [&](TKRVQueryRow* row, bool lastUse) {
    source->SetCurrent(row);
    TKRVQueryRow out(columns.size());
    for (size_t i = 0; i < columns.size(); ++i)
      if (columns[i].SourceColumn < 0) out[i].Assign(columns[i].Expression->GetValue(true));
    for (size_t i = 0; i < columns.size(); ++i) {
      const size_t c = static_cast<size_t>(columns[i].SourceColumn);
      if (columns[i].SourceColumn < 0) continue;
      if (row == nullptr) {
        out[i] = TKRVVariant(source->Column(columns[i].SourceColumn).StorageType());
      } else if (lastUse && uses[c] == 1) {
        out[i] = std::move((*row)[c]);
      } else {
        out[i] = (*row)[c];
      }
    }
    result->Rows().push_back(std::move(out));
  };
  TKRVQueryRow emptyRow = source->NullRow();
  if (grouped) {
    for (const std::vector<size_t>& group : groups) {
      for (OutputColumn& column : columns)
        if (column.Expression) column.Expression->Root()->ResetAggregate();
      if (having) having->Root()->ResetAggregate();
      for (size_t i : group) {
        source->SetCurrent(&source->Rows()[i]);
        for (OutputColumn& column : columns)
          if (column.Expression) column.Expression->Root()->Accumulate();
        if (having) having->Root()->Accumulate();
      }
      TKRVQueryRow* first = group.empty() ? &emptyRow : &source->Rows()[group.front()];
      source->SetCurrent(first);
      if (!IsTrue(having)) continue;
      project(first, false);
    }
  } else {
    for (TKRVQueryRow& row : source->Rows()) project(&row, true);
  }
  source->SetCurrent(nullptr);

  // A computed text column is as wide as its widest value.
  for (size_t c = 0; c < columns.size(); ++c) {
    if (columns[c].SourceColumn >= 0) continue;
    const TKRVFieldDef& def = result->Column(static_cast<int>(c));
    if (def.DeclaredType() != dtString) continue;
    int32_t width = def.Size();
    for (const TKRVQueryRow& row : result->Rows()) width = std::max(width, row[c].StringLength());
    if (width != def.Size()) result->SetTextWidth(static_cast<int>(c), width);
  }

  if (select.FDistinct) RemoveDuplicates(result->Rows(), settings);
  SortQueryRows(*result, select.SortKeys(), settings);
  if (!rangeInRead && (select.FTopCount >= 0 || select.FTopStart > 0)) ApplyRowRange(result->Rows(), select.FTopStart, select.FTopCount);
  return result;
}

// ---- set operations -------------------------------------------------------------------------

std::unique_ptr<TKRVQueryRows> TKRVQueryExecutor::RunSetOperation(const TKRVQueryExprNode& node) {
  std::unique_ptr<TKRVQueryRows> left = RunNode(*node.Left);
  std::unique_ptr<TKRVQueryRows> right = RunNode(*node.Right);
  const TKRVEngineSettings& settings = query_.Settings();

  // The paired columns: position by position, or the names both sides have.
  std::vector<int> leftColumns;
  std::vector<int> rightColumns;
  if (node.Corresponding) {
    for (const auto& [l, r] : PairByName(*left, *right,
                                         node.CorrespondingColumns ? *node.CorrespondingColumns
                                                                   : SharedNames(*left, *right))) {
      leftColumns.push_back(l);
      rightColumns.push_back(r);
    }
    if (leftColumns.empty()) throw KRVError(10338, left->ColumnCount(), right->ColumnCount());
  } else {
    if (left->ColumnCount() != right->ColumnCount()) throw KRVError(10338, left->ColumnCount(), right->ColumnCount());
    for (int i = 0; i < left->ColumnCount(); ++i) {
      leftColumns.push_back(i);
      rightColumns.push_back(i);
    }
  }

  auto rows = std::make_unique<TKRVQueryRows>();
  for (int c : leftColumns) rows->AddColumnOf(*left, c);
  std::vector<TKRVQueryRow> l;
  std::vector<TKRVQueryRow> r;
  for (const TKRVQueryRow& row : left->Rows()) l.push_back(Pick(row, leftColumns));
  for (const TKRVQueryRow& row : right->Rows()) r.push_back(Pick(row, rightColumns));

  std::vector<TKRVQueryRow>& out = rows->Rows();
  if (node.Operation == qoUnion) {
    out = std::move(l);
    for (TKRVQueryRow& row : r) out.push_back(std::move(row));
    if (!node.All) RemoveDuplicates(out, settings);
    return rows;
  }
  // INTERSECT and EXCEPT: each right row answers for one left row (ALL), or for all equal ones.
  if (!node.All) {
    RemoveDuplicates(l, settings);
    RemoveDuplicates(r, settings);
  }
  std::vector<bool> used(r.size(), false);
  for (TKRVQueryRow& row : l) {
    bool found = false;
    for (size_t i = 0; i < r.size() && !found; ++i) {
      if (used[i] || !SameValues(row, r[i], settings)) continue;
      used[i] = true;
      found = true;
    }
    if (found == (node.Operation == qoIntersect)) out.push_back(std::move(row));
  }
  return rows;
}

// ---- ORDER BY -------------------------------------------------------------------------------

void SortQueryRows(TKRVQueryRows& rows, const std::vector<TKRVSortKey>& orderBy,
                   const TKRVEngineSettings& settings) {
  if (orderBy.empty()) return;
  std::vector<std::pair<int, bool>> keys;
  for (const TKRVSortKey& item : orderBy) {
    int column = -1;
    const std::string& name = item.ColumnName;
    int number = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
    if (!name.empty() && error == std::errc() && end == name.data() + name.size()) {
      if (number >= 1 && number <= rows.ColumnCount()) column = number - 1;
    } else {
      column = rows.FindColumn(item.TableName, name);
    }
    if (column < 0) throw KRVError(30195, item.TableName.empty() ? name : item.TableName + "." + name);
    keys.emplace_back(column, item.Descending);
  }
  std::vector<TKRVQueryRow>& all = rows.Rows();
  std::vector<std::pair<OrderedColumn, bool>> columns;
  for (const auto& [column, descending] : keys) columns.emplace_back(OrderedColumn(all, static_cast<size_t>(column), settings), descending);
  std::vector<size_t> order(all.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    for (const auto& [column, descending] : columns) {
      const int sign = column.Compare(a, b);
      if (sign != 0) return descending ? sign > 0 : sign < 0;
    }
    return false;
  });
  std::vector<TKRVQueryRow> sorted;
  sorted.reserve(all.size());
  for (size_t i : order) sorted.push_back(std::move(all[i]));
  all = std::move(sorted);
}

}  // namespace korvel
