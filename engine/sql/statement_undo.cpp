/*
 * Records each change a statement makes to one table and reverses them on failure. The record
 * calls read the table's current row before a change or delete, and after an insert. Each entry
 * therefore holds the bookmark and field values its reversal needs, and Undo replays them through
 * the same table object.
 */
#include "engine/sql/statement_undo.h"

#include <numeric>

#include "engine/access/table.h"

namespace korvel {

// Only the bookmark is kept, since deleting the row again needs no values.
void TKRVStatementUndo::RowInserted() { entries_.push_back(TEntry{TKind::Inserted, table_.GetBookmark(), {}, {}}); }

void TKRVStatementUndo::RowChanging(const std::vector<int>& fields) {
  TEntry entry{TKind::Changed, table_.GetBookmark(), fields, {}};
  ReadValues(entry);
  entries_.push_back(std::move(entry));
}

void TKRVStatementUndo::RowDeleting() {
  // No bookmark is kept because the row will be appended anew; the values of every field, numbered
  // 0 to FieldCount-1, are saved.
  TEntry entry{TKind::Deleted, {}, std::vector<int>(static_cast<size_t>(table_.FieldCount())), {}};
  std::iota(entry.Fields.begin(), entry.Fields.end(), 0);
  ReadValues(entry);
  entries_.push_back(std::move(entry));
}

void TKRVStatementUndo::ReadValues(TEntry& entry) {
  entry.Values.resize(entry.Fields.size());
  for (size_t i = 0; i < entry.Fields.size(); ++i) table_.ReadFieldValue(table_.Fields()[entry.Fields[i]], entry.Values[i]);
}

void TKRVStatementUndo::WriteValues(TEntry& entry) {
  for (size_t i = 0; i < entry.Fields.size(); ++i) table_.WriteFieldValue(table_.Fields()[entry.Fields[i]], entry.Values[i]);
}

void TKRVStatementUndo::Undo() noexcept {
  // An insert or edit left pending by the failed step is cancelled first, so the first
  // GotoBookmark does not meet an open write.
  if (platform::IsWriteMode(table_.State())) {
    try {
      table_.Cancel();
    } catch (...) {
    }
  }
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    try {
      switch (it->Kind) {
        case TKind::Inserted:
          table_.GotoBookmark(it->Bookmark);
          table_.Delete();
          break;
        case TKind::Changed:
          table_.GotoBookmark(it->Bookmark);
          table_.Edit();
          WriteValues(*it);
          table_.Post();
          break;
        case TKind::Deleted:
          table_.Append();
          WriteValues(*it);
          table_.Post();
          break;
      }
    } catch (...) {
      // A step that failed may leave the table in insert or edit; cancelling keeps the next step
      // from starting inside it.
      try {
        if (platform::IsWriteMode(table_.State())) table_.Cancel();
      } catch (...) {
      }
    }
  }
  // The entries are cleared so a second Undo does nothing.
  entries_.clear();
}

}  // namespace korvel
