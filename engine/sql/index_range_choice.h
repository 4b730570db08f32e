// The index range through which a table's rows are read for a WHERE condition.
//
// The conjuncts that can narrow a read (reached from the root through AND nodes only) are:
// "column op constant" with op one of =, <, >, <=, >= (either side; not a prefix or
// case-insensitive comparison), "column BETWEEN constant AND constant" on a column that is
// not text (BETWEEN compares text without case, which no case-counting index orders), and
// "column IS [NOT] NULL". The constant must have the column's own storage type, so that the
// key is the very value compared, and a text constant must fit the column. A column's
// conjuncts are intersected into one range of values (NULL lies before every value, as
// the comparison of a column with a constant has it); two that cannot both hold make the
// read empty without reading a record.
//
// An index serves the equalities on its leading columns, then the range on its next
// column (its direction decides which bound starts the read); a text column indexed
// without case, or a temporary index of another session, serves nothing. A unique or
// primary index whose every column has an equality is taken at once; otherwise the index
// whose range the index estimates to hold the fewest records, when that is fewer than half
// the table's records (a read through an index reads each record apart from its entry, a
// plain read walks the records in order).
//
// The range is a superset of the rows the condition keeps: every row read is still tested
// against the whole condition.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/common/memory_manager.h"

namespace korvel {

class TKRVExprNode;
class TKRVLocalCursor;

struct TKRVIndexRangeChoice {
  // No record can pass: the read is skipped.
  bool Empty = false;
  std::string IndexName;
  // Key records of the cursor; an empty buffer is an open end.
  KRVBuffer StartKey, EndKey;
  int32_t StartFields = 0, EndFields = 0;
  bool StartExclusive = false, EndExclusive = false;
};

// `cursor` is open on the table; a column reference matches with no qualifier or with
// `tableName` or `alias`. None when no index narrows the read.
std::optional<TKRVIndexRangeChoice> ChooseIndexRange(const TKRVExprNode* condition, TKRVLocalCursor& cursor,
                                                     std::string_view tableName, std::string_view alias);

}  // namespace korvel
