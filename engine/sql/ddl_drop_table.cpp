#include "engine/sql/ddl_drop_table.h"

#include "engine/common/exception.h"

namespace korvel {

void TKRVDDLDropTable::Parse() {
  if (!ReadToken()) throw KRVError(30251);
  NextToken();
  if (!IsWord(rwTABLE)) RaiseFound(30149);
  NextToken();
  if (IsWord(rwIF)) {
    NextToken();
    if (!IsWord(rwEXISTS)) RaiseExpected(30485, "EXISTS");
    NextToken();
    FIfExists = true;
  }
  ParseTarget();
  CheckEndOfStatement();
}

}  // namespace korvel
