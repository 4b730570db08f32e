// The index through which a table's rows are read for a WHERE condition: a conjunct
// "column = constant" (either side; reached from the root through AND nodes only) whose
// column is the first column of one of the table's indexes and whose constant has the
// column's storage type, so that the key is the very value compared. A unique index is
// preferred, then the first index in definition order. The read is limited to the rows
// of that key; every row read is still tested against the whole condition, so the range
// never admits a row that the condition rejects and the answered conjunct stays in it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/variant.h"

namespace korvel {

class TKRVExprNode;
class TKRVLocalCursor;

struct TKRVIndexKeyChoice {
  std::string IndexName;
  int FieldNo = -1;  // of the table's field list
  TKRVVariant Value;
};

// `cursor` is open on the table; a column reference matches with no qualifier or with
// `tableName` or `alias`.
std::optional<TKRVIndexKeyChoice> ChooseIndexKey(const TKRVExprNode* condition, TKRVLocalCursor& cursor,
                                                 std::string_view tableName, std::string_view alias);

}  // namespace korvel
