#include "engine/sql/ddl_create_table.h"

#include "engine/common/exception.h"

namespace korvel {

void TKRVDDLCreateTable::Parse() {
  if (!ReadToken()) throw KRVError(30249);
  NextToken();
  if (!IsWord(rwTABLE)) RaiseFound(30147);
  NextToken();
  if (IsWord(rwIF)) {
    NextToken();
    if (!IsWord(rwNOT)) RaiseExpected(30486, "NOT");
    NextToken();
    if (!IsWord(rwEXISTS)) RaiseExpected(30487, "EXISTS");
    NextToken();
    FIfNotExists = true;
  }
  ParseTarget();
  ParseElementList(true);
  if (!AtEnd()) RaiseFound(30246);
}

}  // namespace korvel
