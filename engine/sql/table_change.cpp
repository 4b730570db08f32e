#include "engine/sql/table_change.h"

#include "engine/access/local_session.h"
#include "engine/access/table.h"
#include "engine/common/engine_error.h"
#include "engine/common/exception.h"
#include "engine/sql/statement_undo.h"

namespace korvel {

namespace {

constexpr int kWriteLock = 4;
constexpr int kChangeLock = 3;
constexpr int kLockTries = 1125;
constexpr int kLockPause = 80;

// The table's write locks for one statement, released in the order kind 3, kind 4.
class TStatementLocks {
 public:
  TStatementLocks(TKRVLocalCursor& cursor, int lockCode) : cursor_(cursor) {
    if (!cursor_.LockTable(kWriteLock, kLockTries, kLockPause, false)) throw KRVError(lockCode);
    changeLock_ = cursor_.LockTable(kChangeLock, 1, 0, true);
  }
  TStatementLocks(const TStatementLocks&) = delete;
  TStatementLocks& operator=(const TStatementLocks&) = delete;
  ~TStatementLocks() {
    try {
      if (changeLock_) cursor_.UnlockTable(kChangeLock, false);
      cursor_.UnlockTable(kWriteLock, false);
    } catch (...) {
      // Releasing a lock cannot fail the statement.
    }
  }

 private:
  TKRVLocalCursor& cursor_;
  bool changeLock_ = false;
};

// Runs the change; a row the table's checks refused is raised as the engine error of the
// check (EKRVException with its code) instead of the dataset's outcome error.
void ChangeWithChecks(TKRVLocalCursor& cursor, TKRVStatementUndo& undo,
                      const std::function<void(TKRVStatementUndo& undo)>& change) {
  try {
    change(undo);
  } catch (const EKRVEngineError& error) {
    if (error.ErrorCode() != krvCheckFailed || cursor.ResultNativeError() == 0) throw;
    std::string text = cursor.ResultText();
    if (const size_t at = text.rfind(" - Native error: "); at != std::string::npos) text.resize(at);
    throw EKRVException(cursor.ResultNativeError(), text);
  }
}

}  // namespace

void RunTableChange(TKRVTable& table, int lockCode, const std::function<void(TKRVStatementUndo& undo)>& change) {
  TKRVLocalCursor& cursor = *table.Cursor();
  TKRVStatementUndo undo(table);
  if (cursor.LocalSession().InTransaction()) {
    try {
      ChangeWithChecks(cursor, undo, change);
    } catch (...) {
      undo.Undo();
      throw;
    }
    return;
  }
  TStatementLocks locks(cursor, lockCode);
  cursor.BeginBatch();
  try {
    ChangeWithChecks(cursor, undo, change);
    cursor.EndBatch();
  } catch (...) {
    undo.Undo();
    cursor.AbortBatch();
    throw;
  }
}

}  // namespace korvel
