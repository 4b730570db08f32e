// RunTableChange: how INSERT, UPDATE and DELETE change a table as one statement.
//
// Outside a transaction the statement first takes the table's write lock (lock kind 4, up
// to 1125 attempts 80 ms apart; `lockCode` when it cannot be had: 20224 for INSERT, 20223
// for UPDATE and DELETE "Table is locked"), tries lock kind 3 as well, and runs the change
// inside the cursor's statement batch, committed at the end; the locks are released in the
// order kind 3, kind 4. Inside a transaction the change runs directly.
//
// Either way, an error part of the way undoes every row the change already made
// (statement_undo.h) and rolls the batch back, then raises the error again: a failed
// statement leaves no partial change, and a statement run again after a failure starts
// from the table as it was, so it never applies a change twice.
#pragma once

#include <functional>

namespace korvel {

class TKRVStatementUndo;
class TKRVTable;

void RunTableChange(TKRVTable& table, int lockCode, const std::function<void(TKRVStatementUndo& undo)>& change);

}  // namespace korvel
