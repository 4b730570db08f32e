#include "engine/core/transaction_journal.h"

#include <algorithm>
#include <cassert>

#include "engine/core/memory_table_data.h"

namespace korvel {

TKRVTransactionJournal::~TKRVTransactionJournal() { Commit(); }

void TKRVTransactionJournal::Reserve(TKRVMemoryTableData& table, size_t count) {
  if (std::find(tables_.begin(), tables_.end(), &table) == tables_.end()) {
    tables_.reserve(tables_.size() + 1);
    table.JoinJournal(*this);
    tables_.push_back(&table);
  }
  if (entries_.capacity() - entries_.size() < count)
    entries_.reserve(std::max(entries_.size() + count, entries_.size() * 2));
}

void TKRVTransactionJournal::Record(TKRVMemoryTableData& table, TChange change, const TKRVRecordID& id,
                                    KRVBuffer oldRecord, std::vector<void*> ownedBlocks) noexcept {
  // Reserve left room for this entry: the push cannot reallocate.
  assert(entries_.size() < entries_.capacity());
  entries_.push_back(TEntry{&table, change, id, std::move(oldRecord), std::move(ownedBlocks)});
}

void TKRVTransactionJournal::FreeBlocks(TEntry& entry) noexcept {
  for (void* block : entry.OwnedBlocks) TKRVMemoryManager::Instance().FreeMemNoThrow(block);
  entry.OwnedBlocks.clear();
}

void TKRVTransactionJournal::Commit() noexcept {
  for (TEntry& entry : entries_) FreeBlocks(entry);
  entries_.clear();
  LeaveTables();
}

void TKRVTransactionJournal::Rollback() {
  std::exception_ptr first;
  while (!entries_.empty()) {
    TEntry& entry = entries_.back();
    try {
      switch (entry.Change) {
        case TChange::Inserted:
          entry.Table->RevertInsert(sessionID_, entry.ID);
          break;
        case TChange::Updated:
          entry.Table->RevertUpdate(sessionID_, entry.ID, entry.OldRecord.data());
          entry.OwnedBlocks.clear();  // back in the restored record
          break;
        case TChange::Deleted:
          entry.Table->RevertDelete(sessionID_, entry.ID, entry.OldRecord.data());
          entry.OwnedBlocks.clear();
          break;
      }
    } catch (...) {
      if (!first) first = std::current_exception();
      FreeBlocks(entry);
    }
    entries_.pop_back();
  }
  LeaveTables();
  if (first) std::rethrow_exception(first);
}

void TKRVTransactionJournal::ForgetTable(TKRVMemoryTableData& table) noexcept {
  for (TEntry& entry : entries_)
    if (entry.Table == &table) FreeBlocks(entry);
  std::erase_if(entries_, [&](const TEntry& entry) { return entry.Table == &table; });
  std::erase(tables_, &table);
}

void TKRVTransactionJournal::LeaveTables() noexcept {
  for (TKRVMemoryTableData* table : tables_) table->LeaveJournal(*this);
  tables_.clear();
}

}  // namespace korvel
