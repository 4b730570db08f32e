/*
 * Parses the three transaction statements by checking their keywords in order. START TRANSACTION
 * and ROLLBACK reject trailing tokens, while COMMIT scans every remaining token and sets FFlush
 * when one of them is FLUSH.
 */
#include "engine/sql/sql_transaction.h"

#include "engine/common/exception.h"

namespace korvel {

void TKRVSQLStartTransaction::Parse() {
  if (!ReadToken()) throw KRVError(30457);
  if (!IsWord(rwSTART)) RaiseExpected(30458, "START");
  if (!NextToken()) RaiseAt(30459);
  if (!IsWord(rwTRANSACTION)) RaiseExpected(30460, "TRANSACTION");
  NextToken();
  CheckEndOfStatement();
}

void TKRVSQLCommit::Parse() {
  if (!ReadToken()) throw KRVError(30461);
  if (!IsWord(rwCOMMIT)) RaiseExpected(30462, "COMMIT");
  while (NextToken())
    if (IsWord(rwFLUSH)) FFlush = true;
}

void TKRVSQLRollback::Parse() {
  if (!ReadToken()) throw KRVError(30463);
  if (!IsWord(rwROLLBACK)) RaiseExpected(30464, "ROLLBACK");
  NextToken();
  CheckEndOfStatement();
}

}  // namespace korvel
