// TKRVBaseIndexManager: the index definitions of a table and their open record indexes.
// Persistent indexes keep their pages in the table's page manager, temporary indexes
// (private to the session that made them, rebuilt when the table changed since they were
// built) in the temporary-index page manager; a memory table passes its own page manager
// for both.
//
// Key maintenance runs over every index: the record's key goes into (or leaves) each one,
// and each definition's Version moves on. When one index fails, the indexes already changed
// are put back as they were before the error passes on, so that a failed change leaves every
// index as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/common/stream.h"
#include "engine/core/btree_record_index.h"
#include "engine/core/index_def.h"

namespace korvel {

class TKRVTableData;

class TKRVBaseIndexManager {
 public:
  TKRVBaseIndexManager(TKRVTableData& tableData, TKRVPageManager& pageManager, TKRVPageManager& temporaryPageManager);
  TKRVBaseIndexManager(const TKRVBaseIndexManager&) = delete;
  TKRVBaseIndexManager& operator=(const TKRVBaseIndexManager&) = delete;
  virtual ~TKRVBaseIndexManager();

  // --- virtual operations, in slot order (on the definitions) ---
  virtual void LoadFromStream(TKRVStream& stream);
  virtual void SaveToStream(TKRVStream& stream) const;
  // Takes a copy of the definitions; open index objects are closed.
  virtual void Assign(const TKRVIndexDefs& indexDefs);

  TKRVIndexDefs& IndexDefs() noexcept { return FIndexDefs; }
  const TKRVIndexDefs& IndexDefs() const noexcept { return FIndexDefs; }
  TKRVPageManager& PageManagerFor(const TKRVIndexDef& indexDef) const noexcept;

  // The index object of the definition with object id `indexID`, opened on first use.
  // 20018 "Index not found" when no definition has that id.
  TKRVBTreeRecordIndex& OpenIndex(int32_t indexID);
  // A new, empty tree for every definition (a new table).
  void CreateIndexes(int32_t sessionID);
  // Adds a copy of `indexDef` with a new object id and builds it from every record; when
  // the build fails the definition is removed again and the error passes on. Answers the id.
  int32_t AddIndex(int32_t sessionID, const TKRVIndexDef& indexDef);
  // A temporary index of the session on the fields, named "TEMPORARY_INDEX_" and a random
  // number below 1,000,000 that no index has; answers its id.
  int32_t CreateTemporaryIndex(int32_t sessionID, std::span<const std::string> fieldNames,
                               std::span<const std::string> directions, std::span<const std::string> caseOptions);
  // An index that serves the fields for the session (FindIndex), else a new temporary one.
  int32_t FindOrCreateIndex(int32_t sessionID, std::span<const std::string> fieldNames,
                            std::span<const std::string> directions, std::span<const std::string> caseOptions,
                            bool& created);
  // Frees the tree and deletes the definition.
  void DropIndex(int32_t sessionID, int32_t indexID);
  // Removes every entry of the index; the root page and the definition stay.
  void EmptyIndex(int32_t sessionID, int32_t indexID);
  void EmptyAllIndexes(int32_t sessionID);
  // Rebuilds every temporary index of the session whose Version differs from the record
  // manager's; nested calls (while one rebuilds) do nothing.
  void RebuildStaleTemporaryIndexes(int32_t sessionID);
  // Every index column naming `oldName` (without regard to case) names `newName`.
  void RenameFieldInIndexes(std::string_view oldName, std::string_view newName);

  void InsertKeys(const TKRVIndexRow& row);
  void DeleteKeys(const TKRVIndexRow& row);
  // The old row's keys (OldRecordBuffer) are replaced by the new row's in every index.
  void UpdateKeys(const TKRVIndexRow& row);
  // Takes back a successful UpdateKeys of the same row.
  void UndoUpdateKeys(const TKRVIndexRow& row);

  // Runs the integrity check of every index (20028..20034, 20194).
  void CheckIntegrity(int32_t sessionID);

 private:
  struct TOpenIndex {
    int32_t IndexID;
    std::unique_ptr<TKRVBTreeRecordIndex> Index;
  };
  std::unique_ptr<TKRVBTreeRecordIndex> NewIndexObject(const TKRVIndexDef& indexDef) const;
  void CloseIndex(int32_t indexID) noexcept;
  // Every index with its definition, opened.
  std::vector<std::pair<TKRVIndexDef*, TKRVBTreeRecordIndex*>> AllIndexes();
  void Changed(const std::vector<std::pair<TKRVIndexDef*, TKRVBTreeRecordIndex*>>& indexes) noexcept;
  int32_t NewObjectID();

  TKRVTableData& FTableData;
  TKRVIndexDefs FIndexDefs;
  std::vector<TOpenIndex> FIndexes;
  TKRVPageManager& FPageManager;
  TKRVPageManager& FTemporaryPageManager;
  bool FRebuilding = false;
};

}  // namespace korvel
