// TKRVStatementUndo: what a data-changing statement did to one table, so that a statement
// that fails part of the way leaves no partial change. The in-memory and temporary
// databases apply every change at once and have no statement batch to roll back, so the
// statement keeps its own record: the rows it inserted (by bookmark), the old values of the
// columns it changed, and the whole values of the rows it deleted.
//
// Undo reverses the entries from the last to the first: an inserted row is deleted, a
// changed row gets its old values back, a deleted row is inserted again with its values
// (a new bookmark; auto-increment columns keep the values they had). Reversing in that
// order goes back through states that the table accepted before, so every step passes the
// table's checks. Undo never throws: a step that fails anyway is passed over.
#pragma once

#include <vector>

#include "engine/core/variant.h"
#include "platform/db/data_set.h"

namespace korvel {

class TKRVTable;

class TKRVStatementUndo {
 public:
  // `table` must be open and outlive the record.
  explicit TKRVStatementUndo(TKRVTable& table) : table_(table) {}

  // After a posted insert: the table is on the new row.
  void RowInserted();
  // Before a change of the current row's `fields` (field numbers of the table).
  void RowChanging(const std::vector<int>& fields);
  // Before the current row is deleted.
  void RowDeleting();
  bool Empty() const noexcept { return entries_.empty(); }
  void Undo() noexcept;

 private:
  enum class TKind { Inserted, Changed, Deleted };
  struct TEntry {
    TKind Kind;
    platform::TBookmark Bookmark;
    std::vector<int> Fields;
    std::vector<TKRVVariant> Values;
  };

  void ReadValues(TEntry& entry);
  void WriteValues(TEntry& entry);

  TKRVTable& table_;
  std::vector<TEntry> entries_;
};

}  // namespace korvel
