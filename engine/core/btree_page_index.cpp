#include "engine/core/btree_page_index.h"

#include "engine/common/exception.h"
#include "engine/common/little_endian.h"

namespace korvel {

void TKRVBTreePageIndex::SaveRootToStream(TKRVStream& stream) const {
  uint8_t raw[4];
  StoreI32(raw, tree_.RootPageNo());
  stream.WriteBuffer(raw, 4);
}

void TKRVBTreePageIndex::LoadRootFromStream(TKRVStream& stream) {
  uint8_t raw[4];
  stream.ReadBuffer(raw, 4);
  tree_.SetRootPageNo(LoadI32(raw));
}

namespace {

constexpr int32_t kMaxCount = 65535;

void KeyOf(int32_t pageNo, uint8_t (&key)[4]) { StoreI32(key, pageNo); }

}  // namespace

void TKRVBTreePageIndex::ThrowNoRoot(int code) { throw KRVError(code); }

void TKRVBTreePageIndex::Drop(int32_t sessionID) {
  if (!tree_.HasRoot()) return;
  tree_.FreePages(sessionID, false);
}

void TKRVBTreePageIndex::Empty(int32_t sessionID) {
  if (!tree_.HasRoot()) return;
  tree_.FreePages(sessionID, true);
}

bool TKRVBTreePageIndex::FindFirst(int32_t sessionID, TKRVKeyPath& path) {
  RequireRoot(20115);
  return tree_.FindFirst(sessionID, path);
}

bool TKRVBTreePageIndex::FindLast(int32_t sessionID, TKRVKeyPath& path) {
  RequireRoot(20116);
  return tree_.FindLast(sessionID, path);
}

bool TKRVBTreePageIndex::Next(int32_t sessionID, TKRVKeyPath& path) { return tree_.Next(sessionID, path, 20099, 20100); }

bool TKRVBTreePageIndex::Prior(int32_t sessionID, TKRVKeyPath& path) { return tree_.Prior(sessionID, path, 20101, 20102); }

bool TKRVBTreePageIndex::Find(int32_t sessionID, int32_t pageNo, TKRVKeyPath& path) {
  RequireRoot(20117);
  uint8_t key[4];
  KeyOf(pageNo, key);
  return tree_.FindEntry(sessionID, key, nullptr, path);
}

uint8_t* TKRVBTreePageIndex::OpenCount(std::optional<TKRVBTreePage>& leaf, int32_t sessionID, const TKRVKeyPath& path) {
  tree_.OpenLeafAtPath(leaf, sessionID, path, 20103);
  return leaf->RefAt(path.Last().EntryIndex);
}

int32_t TKRVBTreePageIndex::CountAt(int32_t sessionID, const TKRVKeyPath& path, int32_t* pageNo) {
  std::optional<TKRVBTreePage> leaf;
  const uint8_t* stored = OpenCount(leaf, sessionID, path);
  if (pageNo != nullptr) *pageNo = LoadI32(leaf->KeyAt(path.Last().EntryIndex));
  return LoadU16(stored);
}

bool TKRVBTreePageIndex::FindPageWithRoom(int32_t sessionID, int32_t needed, int32_t& pageNo) {
  pageNo = -1;
  if (!tree_.HasRoot()) return false;
  TKRVKeyPath path;
  for (const bool lastLeaf : {true, false}) {
    if (!(lastLeaf ? tree_.FindLast(sessionID, path) : tree_.FindFirst(sessionID, path))) return false;
    std::optional<TKRVBTreePage> leaf;
    tree_.OpenLeafAtPath(leaf, sessionID, path, 20103);
    const int32_t n = leaf->EntryCount();
    for (int32_t step = 0; step < n; ++step) {
      const int32_t i = lastLeaf ? n - 1 - step : step;
      if (HasRoom(LoadU16(leaf->RefAt(i)), needed)) pageNo = LoadI32(leaf->KeyAt(i));
    }
    if (pageNo != -1) return true;
  }
  return false;
}

void TKRVBTreePageIndex::AddToCount(int32_t sessionID, int32_t delta, int32_t pageNo) {
  RequireRoot(20118);
  TKRVKeyPath path;
  if (!Find(sessionID, pageNo, path)) {
    if (delta <= 0 || delta > kMaxCount) throw KRVError(20106);
    uint8_t key[4];
    uint8_t ref[2];
    KeyOf(pageNo, key);
    StoreU16(ref, static_cast<uint16_t>(delta));
    tree_.Insert(sessionID, key, ref);
    return;
  }
  std::optional<TKRVBTreePage> leaf;
  uint8_t* stored = OpenCount(leaf, sessionID, path);
  const int32_t count = LoadU16(stored);
  if (!HasRoom(count, delta) || delta < 0 || static_cast<int64_t>(count) + delta > kMaxCount) throw KRVError(20106);
  StoreU16(stored, static_cast<uint16_t>(count + delta));
  leaf->MarkDirty();
}

void TKRVBTreePageIndex::SubtractFromCount(int32_t sessionID, int32_t delta, int32_t newCount, int32_t pageNo) {
  RequireRoot(20110);
  TKRVKeyPath path;
  if (!Find(sessionID, pageNo, path)) throw KRVError(20111);
  std::optional<TKRVBTreePage> leaf;
  uint8_t* stored = OpenCount(leaf, sessionID, path);
  const int32_t count = LoadU16(stored);
  if (newCount < 0) {
    if (count == 0 || delta > count) throw KRVError(20112);
    newCount = count - delta;
  }
  if (newCount > kMaxCount) throw KRVError(20106);
  if (newCount == 0) {
    // The delete may merge or free this leaf: it must not be held pinned meanwhile.
    leaf.reset();
    uint8_t key[4];
    KeyOf(pageNo, key);
    tree_.Delete(sessionID, key, nullptr);
  } else {
    StoreU16(stored, static_cast<uint16_t>(newCount));
    leaf->MarkDirty();
  }
}

// ---------------------------------------------------------------------------------------

bool TKRVBTreeRecordPageIndex::HasRoom(int32_t count, int32_t) const { return count < recordsPerPage_; }

int32_t TKRVBTreeRecordPageIndex::EndPage(int32_t sessionID, bool last) {
  TKRVKeyPath path;
  if (!(last ? FindLast(sessionID, path) : FindFirst(sessionID, path))) return -1;
  int32_t pageNo = -1;
  CountAt(sessionID, path, &pageNo);
  return pageNo;
}

int32_t TKRVBTreeRecordPageIndex::NeighbourPage(int32_t sessionID, int32_t pageNo, bool forward) {
  TKRVKeyPath path;
  if (!Find(sessionID, pageNo, path)) throw KRVError(forward ? 20104 : 20105);
  if (!(forward ? Next(sessionID, path) : Prior(sessionID, path))) return -1;
  int32_t neighbour = -1;
  CountAt(sessionID, path, &neighbour);
  return neighbour;
}

void TKRVBTreeRecordPageIndex::LocateRecNo(int32_t sessionID, int64_t n, int32_t& pageNo, int32_t& offset) {
  RequireRoot(20113);
  int64_t before = 0;
  bool found = false;
  Tree().ForEachLeaf(sessionID, [&](TKRVBTreePage& leaf) {
    for (int32_t i = 0; i < leaf.EntryCount(); ++i) {
      const int32_t count = LoadU16(leaf.RefAt(i));
      if (n >= 0 && before + count > n) {
        pageNo = LoadI32(leaf.KeyAt(i));
        offset = static_cast<int32_t>(n - before);
        found = true;
        return false;
      }
      before += count;
    }
    return true;
  });
  if (!found) throw KRVError(20113);
}

int64_t TKRVBTreeRecordPageIndex::GetRecNoBase(int32_t sessionID, int32_t pageNo, int32_t offset) {
  RequireRoot(20114);
  int64_t before = 0;
  bool found = false;
  Tree().ForEachLeaf(sessionID, [&](TKRVBTreePage& leaf) {
    for (int32_t i = 0; i < leaf.EntryCount(); ++i) {
      if (LoadI32(leaf.KeyAt(i)) == pageNo) {
        found = true;
        return false;
      }
      before += LoadU16(leaf.RefAt(i));
    }
    return true;
  });
  if (!found) throw KRVError(20114);
  return before + offset;
}

int64_t TKRVBTreeRecordPageIndex::TotalCount(int32_t sessionID) {
  if (!Tree().HasRoot()) return 0;
  int64_t total = 0;
  Tree().ForEachLeaf(sessionID, [&](TKRVBTreePage& leaf) {
    for (int32_t i = 0; i < leaf.EntryCount(); ++i) total += LoadU16(leaf.RefAt(i));
    return true;
  });
  return total;
}

void TKRVBTreeRecordPageIndex::CheckRecordCount(int32_t sessionID, int64_t expected) {
  const int64_t total = TotalCount(sessionID);
  if (total != expected) throw KRVError(20292, total, expected);
}

// ---------------------------------------------------------------------------------------

bool TKRVBTreeBlobPageIndex::HasRoom(int32_t count, int32_t needed) const {
  return static_cast<int64_t>(count) + needed < static_cast<int64_t>(Tree().Manager().PageDataSize()) - 2;
}

int32_t TKRVBTreeBlobPageIndex::GetUsedBytes(int32_t sessionID, int32_t pageNo) {
  TKRVKeyPath path;
  if (!Find(sessionID, pageNo, path)) return -1;
  return CountAt(sessionID, path);
}

}  // namespace korvel
