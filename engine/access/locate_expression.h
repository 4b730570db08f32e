// TKRVLocateExpression: the condition of a Locate or LocateValue, for the table's search:
// each listed field of a record compares with its value by one operator (Locate: equal
// on every field). Strings compare in the engine collation, ignoring case when asked; with
// a partial key a string field matches every value that the given text is a prefix of. A
// NULL value matches only NULL.
//
// The expression offers the table an index condition where an index's leading columns are
// the located fields (its case rule no stricter than the locate's), so that a locate on an
// indexed field reads one range of that index instead of every record; every record the
// range yields is still tested against the whole expression.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/common/memory_manager.h"
#include "engine/core/field_def.h"
#include "engine/core/index_def.h"
#include "engine/core/search_condition.h"
#include "engine/core/variant.h"

namespace korvel {

class TKRVLocateExpression : public ISearchExpression {
 public:
  // `fieldNos` are numbers in `tableFields`; `values` are converted to the fields' storage
  // types (the conversion's errors pass on). `op` is a search operator (1 = ... 5 >=).
  TKRVLocateExpression(const TKRVFieldDefs& tableFields, std::vector<int> fieldNos, std::vector<TKRVVariant> values,
                       int op, bool caseInsensitive, bool partialKey);

  bool Matches(const uint8_t* record) override;
  void OfferConditions(TKRVScanSearchConditionArray& array, const TKRVIndexDef& index, int32_t sessionID) override;

 private:
  // Position of the located field named like the index column, or -1.
  int LocatedField(const TKRVIndexColumn& column) const;

  const TKRVFieldDefs& fields_;
  std::vector<int> fieldNos_;
  std::vector<TKRVVariant> values_;
  int op_;
  bool caseInsensitive_;
  bool partialKey_;
  // A record holding the values, the key of the offered conditions.
  KRVBuffer key_;
};

}  // namespace korvel
