#include "engine/core/index_manager.h"

#include <algorithm>

#include "engine/common/exception.h"
#include "engine/core/database_data.h"
#include "engine/core/record_manager.h"
#include "engine/core/table_data.h"
#include "platform/os/random.h"
#include "platform/text/case_mapping.h"

namespace korvel {

namespace {

constexpr int64_t kTemporaryIndexNumbers = 1000000;

}  // namespace

TKRVBaseIndexManager::TKRVBaseIndexManager(TKRVTableData& tableData, TKRVPageManager& pageManager,
                                           TKRVPageManager& temporaryPageManager)
    : FTableData(tableData), FPageManager(pageManager), FTemporaryPageManager(temporaryPageManager) {}

TKRVBaseIndexManager::~TKRVBaseIndexManager() = default;

void TKRVBaseIndexManager::LoadFromStream(TKRVStream& stream) {
  TKRVIndexDefs defs;
  defs.LoadFromStream(stream);
  Assign(defs);
}

void TKRVBaseIndexManager::SaveToStream(TKRVStream& stream) const { FIndexDefs.SaveToStream(stream); }

void TKRVBaseIndexManager::Assign(const TKRVIndexDefs& indexDefs) {
  FIndexDefs.Assign(indexDefs);
  FIndexes.clear();
}

TKRVPageManager& TKRVBaseIndexManager::PageManagerFor(const TKRVIndexDef& indexDef) const noexcept {
  return indexDef.Temporary() ? FTemporaryPageManager : FPageManager;
}

std::unique_ptr<TKRVBTreeRecordIndex> TKRVBaseIndexManager::NewIndexObject(const TKRVIndexDef& indexDef) const {
  return std::make_unique<TKRVBTreeRecordIndex>(PageManagerFor(indexDef), FTableData);
}

TKRVBTreeRecordIndex& TKRVBaseIndexManager::OpenIndex(int32_t indexID) {
  for (const TOpenIndex& open : FIndexes)
    if (open.IndexID == indexID) return *open.Index;
  TKRVIndexDef* def = FIndexDefs.FindByObjectID(indexID);
  if (def == nullptr) throw KRVError(20018);
  auto index = NewIndexObject(*def);
  index->Open(*def);
  FIndexes.push_back(TOpenIndex{indexID, std::move(index)});
  return *FIndexes.back().Index;
}

void TKRVBaseIndexManager::CloseIndex(int32_t indexID) noexcept {
  std::erase_if(FIndexes, [indexID](const TOpenIndex& open) { return open.IndexID == indexID; });
}

int32_t TKRVBaseIndexManager::NewObjectID() { return FTableData.Database().NextObjectID(); }

void TKRVBaseIndexManager::CreateIndexes(int32_t sessionID) {
  FIndexes.clear();
  for (int i = 0; i < FIndexDefs.Count(); ++i) {
    TKRVIndexDef& def = FIndexDefs.GetItem(i);
    auto index = NewIndexObject(def);
    index->Create(sessionID, def, true);
    def.SetVersion(FTableData.RecordManager().Version());
    FIndexes.push_back(TOpenIndex{def.ObjectID(), std::move(index)});
  }
}

int32_t TKRVBaseIndexManager::AddIndex(int32_t sessionID, const TKRVIndexDef& indexDef) {
  auto copy = std::make_unique<TKRVIndexDef>();
  copy->Assign(indexDef);
  copy->SetObjectID(NewObjectID());
  copy->SetRootPageNo(-1);
  copy->SetVersion(FTableData.RecordManager().Version());
  TKRVIndexDef& def = *copy;
  const int32_t id = def.ObjectID();
  FIndexDefs.Add(std::move(copy));
  auto index = NewIndexObject(def);
  try {
    index->Create(sessionID, def, true);
  } catch (...) {
    if (index->RootPageNo() != -1) {
      try {
        index->Free(sessionID);
      } catch (...) {
        // The pages of a broken build stay unused; the definition goes either way.
      }
    }
    FIndexDefs.Delete(FIndexDefs.IndexOfObjectID(id));
    throw;
  }
  FIndexes.push_back(TOpenIndex{id, std::move(index)});
  return id;
}

int32_t TKRVBaseIndexManager::CreateTemporaryIndex(int32_t sessionID, std::span<const std::string> fieldNames,
                                                   std::span<const std::string> directions,
                                                   std::span<const std::string> caseOptions) {
  TKRVIndexDef def;
  std::string name;
  do {
    name = "TEMPORARY_INDEX_" + std::to_string(platform::RandomBelow(kTemporaryIndexNumbers));
  } while (FIndexDefs.IndexOfName(name) >= 0);
  def.SetName(name);
  // Empty direction and case lists accept either, here the defaults.
  const std::vector<std::string> defaults(fieldNames.size());
  def.SetColumns(fieldNames, directions.empty() ? std::span<const std::string>(defaults) : directions,
                 caseOptions.empty() ? std::span<const std::string>(defaults) : caseOptions);
  def.SetTemporary(true);
  def.SetUnique(false);
  def.SetPrimary(false);
  def.SetSessionID(sessionID);
  return AddIndex(sessionID, def);
}

int32_t TKRVBaseIndexManager::FindOrCreateIndex(int32_t sessionID, std::span<const std::string> fieldNames,
                                                std::span<const std::string> directions,
                                                std::span<const std::string> caseOptions, bool& created) {
  const int32_t found = FIndexDefs.FindIndex(fieldNames, directions, FTableData.FieldDefs(), sessionID, caseOptions);
  created = found < 0;
  return found >= 0 ? found : CreateTemporaryIndex(sessionID, fieldNames, directions, caseOptions);
}

void TKRVBaseIndexManager::DropIndex(int32_t sessionID, int32_t indexID) {
  TKRVBTreeRecordIndex& index = OpenIndex(indexID);
  if (index.RootPageNo() != -1) index.Free(sessionID);
  CloseIndex(indexID);
  FIndexDefs.Delete(FIndexDefs.IndexOfObjectID(indexID));
}

void TKRVBaseIndexManager::EmptyIndex(int32_t sessionID, int32_t indexID) {
  TKRVBTreeRecordIndex& index = OpenIndex(indexID);
  index.Empty(sessionID);
  FIndexDefs.FindByObjectID(indexID)->SetVersion(FTableData.RecordManager().Version());
}

void TKRVBaseIndexManager::EmptyAllIndexes(int32_t sessionID) {
  for (int i = 0; i < FIndexDefs.Count(); ++i) EmptyIndex(sessionID, FIndexDefs.GetItem(i).ObjectID());
}

void TKRVBaseIndexManager::RebuildStaleTemporaryIndexes(int32_t sessionID) {
  if (FRebuilding) return;
  FRebuilding = true;
  try {
    const int32_t version = FTableData.RecordManager().Version();
    for (int i = 0; i < FIndexDefs.Count(); ++i) {
      TKRVIndexDef& def = FIndexDefs.GetItem(i);
      if (!def.Temporary() || def.SessionID() != sessionID || def.Version() == version) continue;
      def.SetRebuilding(true);
      TKRVBTreeRecordIndex& index = OpenIndex(def.ObjectID());
      index.Rebuild(sessionID);
      def.SetRootPageNo(index.RootPageNo());
      def.SetVersion(version);
      def.SetRebuilding(false);
    }
  } catch (...) {
    FRebuilding = false;
    throw;
  }
  FRebuilding = false;
}

void TKRVBaseIndexManager::RenameFieldInIndexes(std::string_view oldName, std::string_view newName) {
  for (int i = 0; i < FIndexDefs.Count(); ++i) {
    TKRVIndexDef& def = FIndexDefs.GetItem(i);
    for (int c = 0; c < def.ColumnCount(); ++c)
      if (platform::SameIdentifier(def.Column(c).FieldName, oldName)) def.Column(c).FieldName = newName;
  }
  // The key layouts name fields: reopen on next use.
  FIndexes.clear();
}

std::vector<std::pair<TKRVIndexDef*, TKRVBTreeRecordIndex*>> TKRVBaseIndexManager::AllIndexes() {
  std::vector<std::pair<TKRVIndexDef*, TKRVBTreeRecordIndex*>> all;
  all.reserve(static_cast<size_t>(FIndexDefs.Count()));
  for (int i = 0; i < FIndexDefs.Count(); ++i) {
    TKRVIndexDef& def = FIndexDefs.GetItem(i);
    all.emplace_back(&def, &OpenIndex(def.ObjectID()));
  }
  return all;
}

void TKRVBaseIndexManager::Changed(const std::vector<std::pair<TKRVIndexDef*, TKRVBTreeRecordIndex*>>& indexes) noexcept {
  for (const auto& [def, index] : indexes) {
    def->SetVersion(static_cast<int32_t>(static_cast<uint32_t>(def->Version()) + 1u));
    def->SetRootPageNo(index->RootPageNo());
  }
}

namespace {

// Runs `change` on indexes[0..n) in order; when one fails, runs `undo` on those it already
// changed (last first) and passes the error on. An undo that fails itself is given up: the
// first error is the one that counts.
template <class Indexes, class Change, class Undo>
void ChangeAll(const Indexes& indexes, Change change, Undo undo) {
  size_t done = 0;
  try {
    for (; done < indexes.size(); ++done) change(*indexes[done].second);
  } catch (...) {
    while (done > 0) {
      --done;
      try {
        undo(*indexes[done].second);
      } catch (...) {
      }
    }
    throw;
  }
}

TKRVIndexRow Swapped(const TKRVIndexRow& row) {
  return TKRVIndexRow{row.SessionID, row.OldRecordBuffer, row.RecordBuffer, row.RecordID};
}

}  // namespace

void TKRVBaseIndexManager::InsertKeys(const TKRVIndexRow& row) {
  const auto indexes = AllIndexes();
  ChangeAll(indexes, [&](TKRVBTreeRecordIndex& i) { i.InsertKey(row); },
            [&](TKRVBTreeRecordIndex& i) { i.DeleteKey(row); });
  Changed(indexes);
}

void TKRVBaseIndexManager::DeleteKeys(const TKRVIndexRow& row) {
  const auto indexes = AllIndexes();
  ChangeAll(indexes, [&](TKRVBTreeRecordIndex& i) { i.DeleteKey(row); },
            [&](TKRVBTreeRecordIndex& i) { i.InsertKey(row); });
  Changed(indexes);
}

void TKRVBaseIndexManager::UpdateKeys(const TKRVIndexRow& row) {
  const auto indexes = AllIndexes();
  const TKRVIndexRow back = Swapped(row);
  // Every old key leaves before any new one arrives, so that no index holds two entries of
  // the record at once.
  ChangeAll(indexes, [&](TKRVBTreeRecordIndex& i) { i.UpdateKey(row, true); },
            [&](TKRVBTreeRecordIndex& i) { i.UpdateKey(back, false); });
  try {
    ChangeAll(indexes, [&](TKRVBTreeRecordIndex& i) { i.UpdateKey(row, false); },
              [&](TKRVBTreeRecordIndex& i) { i.UpdateKey(back, true); });
  } catch (...) {
    for (const auto& entry : indexes) {
      try {
        entry.second->UpdateKey(back, false);
      } catch (...) {
      }
    }
    throw;
  }
  Changed(indexes);
}

void TKRVBaseIndexManager::UndoUpdateKeys(const TKRVIndexRow& row) {
  const TKRVIndexRow back = Swapped(row);
  const auto indexes = AllIndexes();
  for (const auto& entry : indexes) entry.second->UpdateKey(back, true);
  for (const auto& entry : indexes) entry.second->UpdateKey(back, false);
  for (const auto& [def, index] : indexes) def->SetVersion(static_cast<int32_t>(static_cast<uint32_t>(def->Version()) - 1u));
}

void TKRVBaseIndexManager::CheckIntegrity(int32_t sessionID) {
  for (const auto& entry : AllIndexes()) entry.second->CheckIntegrity(sessionID);
}

}  // namespace korvel
