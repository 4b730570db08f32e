/*
 * Parses TRUNCATE, an optional TABLE, and the target into the inherited fields, then requires the
 * end.
 */
#include "engine/sql/ddl_truncate_table.h"

#include "engine/common/exception.h"

namespace korvel {

void TKRVDDLTruncateTable::Parse() {
  if (!ReadToken()) throw KRVError(30490);
  NextToken();
  if (IsWord(rwTABLE)) NextToken();
  ParseTarget();
  CheckEndOfStatement();
}

}  // namespace korvel
