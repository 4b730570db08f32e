// TKRVTransactionJournal: what one session's transaction changed in in-memory tables, so
// that a rollback can put them back. In-memory tables change their records and index
// pages in place, so the session's page change sets hold nothing to discard; instead each
// insert, update and delete the session makes while its transaction runs leaves an entry
// here: the record's id and, for an update or delete, the record as it was.
//
// Rollback reverses the entries from the last to the first: an inserted record is deleted,
// an updated one gets its old bytes back, a deleted one returns to its own slot. Every step
// goes back to a state the table held before, so it passes the table's checks, and
// records keep their ids: physical order and the order of equal keys in every index are
// exactly what they were at the start. Autoincrement counters are not turned back.
//
// BLOB values: a memory record holds its BLOB values as blocks. The blocks an update
// replaced and those of a deleted record are not freed while the transaction runs; the
// entry holds them (OwnedBlocks). Commit frees them; a rollback gives them back to the
// restored record and frees the blocks the undone change had stored.
//
// A table registers with every journal that holds entries for it, and a table that goes
// away first makes the journal forget its entries (freeing the blocks they hold).
//
// Failure rules: Reserve is called before a change touches anything and may throw; Record
// cannot fail after it. Rollback runs every step even when one fails, then raises the
// first failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "engine/common/memory_manager.h"
#include "engine/core/record_id.h"

namespace korvel {

class TKRVMemoryTableData;

class TKRVTransactionJournal {
 public:
  enum class TChange { Inserted, Updated, Deleted };

  explicit TKRVTransactionJournal(int32_t sessionID) : sessionID_(sessionID) {}
  TKRVTransactionJournal(const TKRVTransactionJournal&) = delete;
  TKRVTransactionJournal& operator=(const TKRVTransactionJournal&) = delete;
  // Commits what is left.
  ~TKRVTransactionJournal();

  // Room for `count` more entries of `table` (registering with it), taken before the change.
  void Reserve(TKRVMemoryTableData& table, size_t count = 1);
  // After the change was stored. `oldRecord` is empty for an insert.
  void Record(TKRVMemoryTableData& table, TChange change, const TKRVRecordID& id, KRVBuffer oldRecord,
              std::vector<void*> ownedBlocks) noexcept;
  // Keeps every change: frees the blocks the entries hold and forgets them.
  void Commit() noexcept;
  // Reverses every change, last first.
  void Rollback();
  // The table is going away: its entries are forgotten and their blocks freed.
  void ForgetTable(TKRVMemoryTableData& table) noexcept;

  int32_t SessionID() const noexcept { return sessionID_; }
  size_t EntryCount() const noexcept { return entries_.size(); }

 private:
  struct TEntry {
    TKRVMemoryTableData* Table;
    TChange Change;
    TKRVRecordID ID;
    KRVBuffer OldRecord;
    std::vector<void*> OwnedBlocks;
  };

  static void FreeBlocks(TEntry& entry) noexcept;
  // Unregisters from every table and forgets them.
  void LeaveTables() noexcept;

  int32_t sessionID_;
  std::vector<TEntry> entries_;
  std::vector<TKRVMemoryTableData*> tables_;
};

}  // namespace korvel
