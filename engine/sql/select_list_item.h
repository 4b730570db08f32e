// TKRVSelectListItem: one item of a SELECT list; also a column of GROUP BY and a key column of
// a join.
//
//   TableName     qualifier of a column reference, or empty
//   AllFields     the item is "*" or "t.*"
//   FieldName     column name of a plain column reference; empty for other computed items
//   IsExpression  the item is computed (not a plain column)
//   Duplicate     the item repeats a plain column already in the list and was turned into a
//                 computed item; it keeps the column's TableName and FieldName
//   Expression    the parsed expression of a computed item, or none
//   Pseudonym     the alias (AS name), or empty
#pragma once

#include <memory>
#include <string>

#include "engine/sql/expression.h"

namespace korvel {

struct TKRVSelectListItem {
  std::string TableName;
  bool AllFields = false;
  std::string FieldName;
  bool IsExpression = false;
  bool Duplicate = false;
  std::unique_ptr<TKRVExpression> Expression;
  std::string Pseudonym;
};

}  // namespace korvel
