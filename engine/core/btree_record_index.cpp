#include "engine/core/btree_record_index.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/common/exception.h"
#include "engine/common/little_endian.h"
#include "engine/core/native_value.h"
#include "engine/core/record_layout.h"
#include "engine/core/table_data.h"
#include "platform/text/number_text.h"

namespace korvel {

namespace {

// Narrows the key comparison to a condition's leading columns (and string prefixes) for
// the lifetime of the scope.
class ConditionScope {
 public:
  ConditionScope(TKRVRecordKeyRef& keyRef, const TKRVScanSearchCondition* condition, int32_t columnCount = -1)
      : keyRef_(keyRef), savedCount_(keyRef.CompareColumnCount), savedSource_(keyRef.SourceRecord) {
    const int32_t columns = static_cast<int32_t>(keyRef.Columns.size());
    if (condition != nullptr) columnCount = condition->KeyFieldCount;
    if (columnCount >= 0) keyRef.CompareColumnCount = std::clamp(columnCount, 0, columns);
    if (condition != nullptr && condition->Partial && condition->KeyBuffer != nullptr) {
      savedLengths_ = keyRef.PartialLengths;
      restoreLengths_ = true;
      for (int32_t i = 0; i < keyRef.CompareColumnCount; ++i) {
        const TKRVBTreeKeyRef::TColumn& c = keyRef.Columns[static_cast<size_t>(i)];
        if (!IsStringType(c.StorageType) || IsFieldNull(condition->KeyBuffer, c.FieldNo)) continue;
        const uint8_t* value = condition->KeyBuffer + c.MemoryOffset;
        const auto bytes = static_cast<size_t>(std::max(c.FullPartSize - 1, 0));
        keyRef.PartialLengths[static_cast<size_t>(i)] =
            static_cast<int32_t>(SlotTextLength(value, bytes, IsWideStringType(c.StorageType)));
      }
    }
  }
  ~ConditionScope() {
    keyRef_.CompareColumnCount = savedCount_;
    if (restoreLengths_) keyRef_.PartialLengths.swap(savedLengths_);
    keyRef_.SourceRecord = savedSource_;
  }
  ConditionScope(const ConditionScope&) = delete;
  ConditionScope& operator=(const ConditionScope&) = delete;

 private:
  TKRVRecordKeyRef& keyRef_;
  int32_t savedCount_;
  const uint8_t* savedSource_;
  std::vector<int32_t> savedLengths_;
  bool restoreLengths_ = false;
};

}  // namespace

TKRVBTreeRecordIndex::TKRVBTreeRecordIndex(TKRVPageManager& pageManager, TKRVTableData& tableData)
    : pageManager_(pageManager), tableData_(tableData), tree_(pageManager, keyRef_) {}

void TKRVBTreeRecordIndex::RequireRoot(int code) const {
  if (!tree_.HasRoot()) throw KRVError(code);
}

const uint8_t* TKRVBTreeRecordIndex::MakeSearchKey(const uint8_t* record) {
  // Never empty, as AllocKey: a null key would mean "no key" to the tree.
  searchKey_.resize(static_cast<size_t>(std::max(keyRef_.KeySize, 1)));
  keyRef_.MakeKey(record, searchKey_.data());
  return searchKey_.data();
}

void TKRVBTreeRecordIndex::Open(const TKRVIndexDef& indexDef) {
  indexDef_.Assign(indexDef);
  keyRef_.Prepare(indexDef_, &tableData_);
  tree_.SetRootPageNo(indexDef_.RootPageNo());
}

void TKRVBTreeRecordIndex::Create(int32_t sessionID, TKRVIndexDef& indexDef, bool fillFromRecords) {
  indexDef_.Assign(indexDef);
  keyRef_.Prepare(indexDef_, &tableData_);
  tree_.CreateRoot(sessionID);
  indexDef_.SetRootPageNo(tree_.RootPageNo());
  indexDef.SetRootPageNo(tree_.RootPageNo());
  if (!fillFromRecords) return;
  tableData_.ForEachRecord(sessionID, [&](const TKRVRecordID& id, const uint8_t* buffer) {
    ChangeEntry(sessionID, buffer, id, true, 20127);
  });
}

void TKRVBTreeRecordIndex::Free(int32_t sessionID) {
  RequireRoot(20119);
  tree_.FreePages(sessionID, false);
  indexDef_.SetRootPageNo(-1);
}

void TKRVBTreeRecordIndex::Empty(int32_t sessionID) {
  RequireRoot(20120);
  tree_.FreePages(sessionID, true);
}

void TKRVBTreeRecordIndex::Rebuild(int32_t sessionID) {
  if (tree_.HasRoot()) Free(sessionID);
  TKRVIndexDef def;
  def.Assign(indexDef_);
  Create(sessionID, def, true);
}

bool TKRVBTreeRecordIndex::FindRecordPath(int32_t sessionID, const TKRVRecordID& recordID, TKRVKeyPath& path,
                                          const uint8_t* buffer) {
  RequireRoot(20124);
  if (buffer == nullptr) throw KRVError(20124);
  ConditionScope scope(keyRef_, nullptr);
  const uint8_t* key = MakeSearchKey(buffer);
  uint8_t ref[TKRVRecordID::kSize];
  recordID.Store(ref);
  return tree_.FindEntry(sessionID, key, ref, path);
}

void TKRVBTreeRecordIndex::Answer(int32_t sessionID, TKRVRecordRequest& request, const TKRVKeyPath& path,
                                  int32_t version, TKRVIndexPositionCache* positionCache) {
  uint8_t ref[TKRVRecordID::kSize];
  tree_.GetRefAtPath(sessionID, path, ref);
  request.RecordID = TKRVRecordID::Load(ref);
  request.AtBOF = false;
  request.AtEOF = false;
  request.Result = grrOK;
  if (request.Buffer != nullptr && !tableData_.ReadRecord(sessionID, request.RecordID, request.Buffer))
    request.Result = grrError;
  if (positionCache != nullptr) {
    positionCache->IndexID = indexDef_.ObjectID();
    positionCache->RecordID = request.RecordID;
    positionCache->Version = version;
    positionCache->Path = path;
  }
}

void TKRVBTreeRecordIndex::PassEnd(TKRVRecordRequest& request, bool forward) {
  if (forward) {
    request.Result = grrEOF;
    request.AtEOF = true;
  } else {
    request.Result = grrBOF;
    request.AtBOF = true;
  }
}

void TKRVBTreeRecordIndex::GetRecord(int32_t sessionID, TKRVRecordRequest& request, int32_t version,
                                     TKRVIndexPositionCache* positionCache) {
  if (request.Mode == grmCurrent) throw KRVError(20053);
  RequireRoot(20123);
  const bool forward = request.Mode == grmNext;
  TKRVKeyPath path;
  if (request.AtBOF || request.AtEOF) {
    // Moving further out from an end stays there.
    if (request.AtBOF && !forward) {
      request.Result = grrBOF;
      return;
    }
    if (request.AtEOF && forward) {
      request.Result = grrEOF;
      return;
    }
    if (!(request.AtBOF ? tree_.FindFirst(sessionID, path) : tree_.FindLast(sessionID, path))) {
      request.Result = grrError;
      return;
    }
    Answer(sessionID, request, path, version, positionCache);
    return;
  }
  if (positionCache != nullptr && positionCache->IndexID == indexDef_.ObjectID() &&
      positionCache->RecordID == request.RecordID && positionCache->Version == version && !positionCache->Path.Empty()) {
    path = positionCache->Path;
  } else if (!FindRecordPath(sessionID, request.RecordID, path, request.Buffer)) {
    request.Result = grrError;
    return;
  }
  if (forward ? tree_.Next(sessionID, path) : tree_.Prior(sessionID, path))
    Answer(sessionID, request, path, version, positionCache);
  else
    PassEnd(request, forward);
}

void TKRVBTreeRecordIndex::GetNearestRecord(int32_t sessionID, TKRVRecordRequest& request, int32_t version,
                                            TKRVIndexPositionCache* positionCache) {
  if (request.Mode == grmCurrent) throw KRVError(20053);
  RequireRoot(20293);
  if (request.Buffer == nullptr) throw KRVError(20293);
  const bool forward = request.Mode == grmNext;
  TKRVScanSearchCondition condition;
  condition.Operator = forward ? sopGreater : sopLess;
  condition.KeyBuffer = request.Buffer;
  condition.KeyFieldCount = static_cast<int32_t>(keyRef_.Columns.size());
  TKRVKeyPath path;
  if (FindByCondition(sessionID, forward, path, condition))
    Answer(sessionID, request, path, version, positionCache);
  else
    PassEnd(request, forward);
}

int TKRVBTreeRecordIndex::ComparePaths(const TKRVKeyPath* a, const TKRVKeyPath* b) {
  if (a == nullptr) throw EKRVException(10384, "Nil pointer occured");
  if (b == nullptr) throw EKRVException(10385, "Nil pointer occured");
  return a->Compare(*b);
}

int64_t TKRVBTreeRecordIndex::GetRecNo(int32_t sessionID, const TKRVRecordID& recordID, const uint8_t* buffer) {
  TKRVKeyPath path;
  if (!FindRecordPath(sessionID, recordID, path, buffer)) return -1;
  int64_t recNo = path.Last().EntryIndex + 1;
  // Count the entries of every leaf before this one, following the links back.
  bool first = true;
  tree_.ForEachLeafBack(sessionID, path, [&](TKRVBTreePage& leaf) {
    if (!first) recNo += leaf.EntryCount();
    first = false;
    return true;
  });
  return recNo;
}

void TKRVBTreeRecordIndex::GetRecordIDByRecNo(int32_t sessionID, TKRVRecordID& recordID, int64_t recNo) {
  RequireRoot(20123);
  int64_t before = 0;
  bool found = false;
  tree_.ForEachLeaf(sessionID, [&](TKRVBTreePage& leaf) {
    const int32_t n = leaf.EntryCount();
    if (recNo >= 1 && recNo <= before + n) {
      recordID = TKRVRecordID::Load(leaf.RefAt(static_cast<int32_t>(recNo - before - 1)));
      found = true;
      return false;
    }
    before += n;
    return true;
  });
  if (found) return;
  if (before == 0) throw KRVError(20074);
  throw KRVError(20075);
}

void TKRVBTreeRecordIndex::RemoveDuplicates(int32_t sessionID, TKRVBitsArray* bitmap, int32_t columnCount) {
  if (bitmap == nullptr) throw KRVError(20076);
  RequireRoot(20123);
  ConditionScope scope(keyRef_, nullptr, columnCount);
  std::vector<uint8_t> keptKey(static_cast<size_t>(keyRef_.KeySize));
  uint8_t keptRef[TKRVRecordID::kSize];
  bool haveKept = false;
  int64_t rank = 0;
  tree_.ForEachLeaf(sessionID, [&](TKRVBTreePage& leaf) {
    for (int32_t i = 0; i < leaf.EntryCount(); ++i, ++rank) {
      if (rank >= bitmap->BitCount() || !bitmap->GetBit(static_cast<int32_t>(rank))) continue;
      if (haveKept &&
          keyRef_.CompareKeys(leaf.KeyAt(i), keptKey.data(), keptRef, leaf.RefAt(i), sessionID, true) == 0) {
        bitmap->SetBit(static_cast<int32_t>(rank), false);
        continue;
      }
      std::memcpy(keptKey.data(), leaf.KeyAt(i), keptKey.size());
      std::memcpy(keptRef, leaf.RefAt(i), sizeof keptRef);
      haveKept = true;
    }
    return rank < bitmap->BitCount();
  });
}

bool TKRVBTreeRecordIndex::FindByCondition(int32_t sessionID, bool ascending, TKRVKeyPath& path,
                                           const TKRVScanSearchCondition& condition, uint8_t* ref) {
  ConditionScope scope(keyRef_, &condition);
  if (condition.Operator == sopNone || condition.KeyBuffer == nullptr)
    return tree_.FindByCondition(sessionID, ascending, path, sopNone, nullptr, ref);
  return tree_.FindByCondition(sessionID, ascending, path, condition.Operator, MakeSearchKey(condition.KeyBuffer), ref);
}

bool TKRVBTreeRecordIndex::ScanNext(int32_t sessionID, bool restart, TKRVScanState* state, TKRVRecordID& recordID,
                                    const uint8_t* buffer, const TKRVScanSearchCondition* endCondition,
                                    const TKRVScanSearchCondition* startCondition, bool ascending) {
  if (state == nullptr) throw KRVError(20077);
  if (restart && state->Started) throw KRVError(20078);
  RequireRoot(20123);
  TKRVKeyPath& current = state->CurrentPath;
  bool step = !restart;
  // The record id of the entry at `current`, once read: a search by condition reads it on
  // the leaf it ends on.
  uint8_t ref[TKRVRecordID::kSize];
  bool haveRef = false;
  if (restart || !state->Started) {
    bool positioned = false;
    if (startCondition != nullptr) {
      positioned = FindByCondition(sessionID, ascending, current, *startCondition, ref);
      haveRef = positioned;
      if (positioned && !restart) {
        // Continue from the record the caller holds, unless it lies before the range.
        TKRVKeyPath recordPath;
        if (!FindRecordPath(sessionID, recordID, recordPath, buffer)) return false;
        const int order = recordPath.Compare(current);
        if (ascending ? order < 0 : order > 0) {
          step = false;  // the condition's first entry is the next one
        } else {
          current = recordPath;
          haveRef = false;
        }
      }
    } else if (restart) {
      positioned = ascending ? tree_.FindFirst(sessionID, current) : tree_.FindLast(sessionID, current);
    } else {
      positioned = FindRecordPath(sessionID, recordID, current, buffer);
    }
    if (!state->Started && startCondition != nullptr) {
      state->EndPath.reset();
      state->EndPending = false;
      if (endCondition == nullptr || endCondition == startCondition) {
        // The first entry that satisfies the condition lies within its own range.
        state->EndPending = true;
        state->PendingEnd = *startCondition;
      } else {
        // An end bound that no entry satisfies leaves nothing in range.
        if (!FindByCondition(sessionID, !ascending, state->EndPath.emplace(), *endCondition)) return false;
      }
    }
    if (!positioned) return false;
  }
  if (step && state->EndPending) {
    state->EndPending = false;
    if (!FindByCondition(sessionID, !ascending, state->EndPath.emplace(), state->PendingEnd)) return false;
  }
  if (step) {
    if (!(ascending ? tree_.Next(sessionID, current) : tree_.Prior(sessionID, current))) return false;
    haveRef = false;
  }
  if (state->EndPath) {
    const int order = current.Compare(*state->EndPath);
    if (ascending ? order > 0 : order < 0) return false;
  }
  if (!haveRef) tree_.GetRefAtPath(sessionID, current, ref);
  recordID = TKRVRecordID::Load(ref);
  if (!state->Started) {
    state->Direction = ascending ? 1 : 2;
    state->Started = true;
  }
  return true;
}

int TKRVBTreeRecordIndex::CompareRecordKeys(const uint8_t* a, const uint8_t* b, int32_t columnCount) {
  return CompareRecordToKey(a, b, columnCount, false);
}

int TKRVBTreeRecordIndex::CompareRecordToKey(const uint8_t* record, const uint8_t* key, int32_t keyFieldCount,
                                             bool partial) {
  const TKRVScanSearchCondition condition(sopEqual, key, keyFieldCount, partial);
  ConditionScope scope(keyRef_, &condition);
  leftFull_.resize(static_cast<size_t>(std::max(keyRef_.FullKeySize, 1)));
  rightFull_.resize(static_cast<size_t>(std::max(keyRef_.FullKeySize, 1)));
  keyRef_.MakeFullKey(record, leftFull_.data());
  keyRef_.MakeFullKey(key, rightFull_.data());
  return keyRef_.CompareFullKeys(leftFull_.data(), rightFull_.data());
}

int TKRVBTreeRecordIndex::ConditionDirection(const TKRVScanSearchCondition& condition) {
  switch (condition.Operator) {
    case sopGreater:
    case sopGreaterOrEqual:
      return -1;
    case sopLess:
    case sopLessOrEqual:
      return 1;
    default:
      return 0;
  }
}

int64_t TKRVBTreeRecordIndex::EstimateRangeCount(int32_t sessionID, const TKRVScanSearchCondition* a,
                                                 const TKRVScanSearchCondition* b, int64_t total) {
  RequireRoot(20125);
  const TKRVScanSearchCondition* lower = (a != nullptr && ConditionDirection(*a) < 0) ? a : b;
  const TKRVScanSearchCondition* upper = lower == a ? b : a;
  TKRVKeyPath low, high;
  const bool foundLow = lower != nullptr ? FindByCondition(sessionID, true, low, *lower) : tree_.FindFirst(sessionID, low);
  const bool foundHigh =
      upper != nullptr ? FindByCondition(sessionID, false, high, *upper) : tree_.FindLast(sessionID, high);
  if (!foundLow || !foundHigh) return 0;
  const long double share = (high.RelativePosition() - low.RelativePosition()) * total;
  int64_t estimate = 0;
  if (!platform::TryRoundHalfEvenToInt64(share, estimate)) estimate = share > 0 ? total : 0;
  if (estimate <= 0) return 0;
  return std::min(estimate, total);
}

bool TKRVBTreeRecordIndex::IsKeyUnique(int32_t sessionID, const uint8_t* buffer) {
  if (!indexDef_.Unique() && !indexDef_.Primary()) return true;
  RequireRoot(20126);
  return !HasKey(sessionID, buffer, nullptr);
}

bool TKRVBTreeRecordIndex::HasKey(int32_t sessionID, const uint8_t* buffer, const TKRVRecordID* except) {
  RequireRoot(20126);
  const auto columns = static_cast<int32_t>(keyRef_.Columns.size());
  const TKRVScanSearchCondition condition(sopEqual, buffer, columns);
  TKRVKeyPath path;
  uint8_t ref[TKRVRecordID::kSize];
  if (!FindByCondition(sessionID, true, path, condition, ref)) return false;
  bool cut = false;
  std::vector<uint8_t> entryKey(static_cast<size_t>(std::max(keyRef_.KeySize, 1)));
  std::vector<uint8_t> record;
  for (bool first = true;; first = false) {
    if (!first) {
      if (!tree_.Next(sessionID, path)) return false;
      tree_.GetRefAtPath(sessionID, path, ref, entryKey.data());
      ConditionScope scope(keyRef_, nullptr);
      // The entries with the key form one run: the first that differs ends it.
      if (keyRef_.CompareKeys(MakeSearchKey(buffer), entryKey.data(), nullptr, nullptr, sessionID, false) != 0)
        return false;
    } else {
      // Stored keys that equal an uncut value's stored key hold that value: only a cut
      // value needs the records compared.
      ConditionScope scope(keyRef_, nullptr);
      cut = keyRef_.ComparesTruncatedParts() && keyRef_.KeyWasCut(MakeSearchKey(buffer));
    }
    const TKRVRecordID id = TKRVRecordID::Load(ref);
    if (except != nullptr && id == *except) continue;
    if (!cut) return true;
    // A stored key cut short matches longer values too: compare the record's full key.
    record.assign(static_cast<size_t>(tableData_.FieldDefs().MemoryRecordSize()), 0);
    if (tableData_.ReadRecord(sessionID, id, record.data()) && CompareRecordToKey(record.data(), buffer, columns, false) == 0)
      return true;
  }
}

bool TKRVBTreeRecordIndex::CheckUniqueOnUpdate(int32_t sessionID, const uint8_t* oldBuffer, const uint8_t* newBuffer) {
  if (CompareRecordKeys(oldBuffer, newBuffer, static_cast<int32_t>(keyRef_.Columns.size())) == 0) return true;
  return IsKeyUnique(sessionID, newBuffer);
}

void TKRVBTreeRecordIndex::ChangeEntry(int32_t sessionID, const uint8_t* record, const TKRVRecordID& recordID,
                                       bool insert, int missingCode) {
  RequireRoot(20127);
  ConditionScope scope(keyRef_, nullptr);
  const uint8_t* key = MakeSearchKey(record);
  uint8_t ref[TKRVRecordID::kSize];
  recordID.Store(ref);
  if (insert)
    tree_.Insert(sessionID, key, ref);
  else if (!tree_.Delete(sessionID, key, ref))
    throw KRVError(missingCode);
}

void TKRVBTreeRecordIndex::InsertKey(const TKRVIndexRow& row) {
  ChangeEntry(row.SessionID, row.RecordBuffer, row.RecordID, true, 20127);
}

void TKRVBTreeRecordIndex::DeleteKey(const TKRVIndexRow& row) {
  ChangeEntry(row.SessionID, row.RecordBuffer, row.RecordID, false, 20027);
}

void TKRVBTreeRecordIndex::UpdateKey(const TKRVIndexRow& row, bool deletePhase) {
  RequireRoot(20127);
  const int32_t columns = static_cast<int32_t>(keyRef_.Columns.size());
  if (CompareRecordKeys(row.OldRecordBuffer, row.RecordBuffer, columns) == 0) return;
  if (deletePhase)
    ChangeEntry(row.SessionID, row.OldRecordBuffer, row.RecordID, false, 20250);
  else
    ChangeEntry(row.SessionID, row.RecordBuffer, row.RecordID, true, 20127);
}

void TKRVBTreeRecordIndex::GetRecordIDAtPath(int32_t sessionID, const TKRVKeyPath& path, TKRVRecordID& recordID) {
  RequireRoot(20123);
  if (path.Empty()) throw KRVError(20068);
  std::optional<TKRVBTreePage> pages[2];
  tree_.OpenRoot(pages[0], sessionID);
  int cur = 0;
  for (int32_t level = 0;; ++level) {
    TKRVBTreePage& page = *pages[cur];
    const int32_t index = path[level].EntryIndex;
    if (index < 0 || index >= page.EntryCount()) throw KRVError(20068);
    const bool last = level == path.Count() - 1;
    if (page.IsLeaf() != last) throw KRVError(20068);
    if (last) {
      recordID = TKRVRecordID::Load(page.RefAt(index));
      return;
    }
    TKRVBTreePage::Open(pages[cur ^ 1], pageManager_, keyRef_, sessionID, page.ChildAt(index), nullptr, level + 1);
    pages[cur].reset();
    cur ^= 1;
  }
}

}  // namespace korvel
