#include "engine/core/btree.h"

#include <functional>
#include <vector>

#include "engine/common/exception.h"

namespace korvel {

namespace {
constexpr int32_t kMinEntriesPerPage = 4;
}

void TKRVBTree::OpenRoot(std::optional<TKRVBTreePage>& into, int32_t sessionID) {
  TKRVBTreePage::Open(into, manager_, keyRef_, sessionID, rootPageNo_, nullptr, 0);
  if (!into->IsRoot()) throw KRVError(20031, rootPageNo_, 0);
}

void TKRVBTree::CreateRoot(int32_t sessionID) {
  const int32_t entry = keyRef_.KeySize + (keyRef_.RefSize > kNodeRefSize ? keyRef_.RefSize : kNodeRefSize);
  if (keyRef_.KeySize <= 0 || (manager_.PageDataSize() - kBTreeHeaderSize) / entry < kMinEntriesPerPage)
    throw KRVError(40203, keyRef_.KeySize, static_cast<int>(manager_.PageDataSize()));
  std::optional<TKRVBTreePage> root;
  TKRVBTreePage::Add(root, manager_, keyRef_, sessionID, nullptr, 0);
  root->InitAsRootLeaf();
  root->MarkDirty();
  rootPageNo_ = root->PageNo();
}

void TKRVBTree::FreePages(int32_t sessionID, bool keepRoot) {
  std::optional<TKRVBTreePage> root;
  OpenRoot(root, sessionID);
  root->Controller().FreePages(sessionID, keepRoot);
  if (keepRoot) {
    root->InitAsRootLeaf();
    root->MarkDirty();
  } else {
    rootPageNo_ = -1;
  }
}

void TKRVBTree::Insert(int32_t sessionID, const uint8_t* key, const uint8_t* ref) {
  std::vector<uint8_t> zeroKey;
  if (key == nullptr) {
    zeroKey.assign(static_cast<size_t>(keyRef_.KeySize), 0);
    key = zeroKey.data();
  }
  TKRVKeyPath path;
  std::optional<TKRVBTreePage> root;
  OpenRoot(root, sessionID);
  root->InsertEntry(sessionID, key, path, ref);
}

bool TKRVBTree::Delete(int32_t sessionID, const uint8_t* key, const uint8_t* ref) {
  TKRVKeyPath path;
  std::optional<TKRVBTreePage> root;
  OpenRoot(root, sessionID);
  return root->DeleteEntry(sessionID, key, path, ref);
}

template <class Search>
bool TKRVBTree::FindFromRoot(int32_t sessionID, TKRVKeyPath& path, Search&& search) {
  path.Clear();
  std::optional<TKRVBTreePage> root;
  OpenRoot(root, sessionID);
  if (search(root->Controller())) return true;
  path.Clear();
  return false;
}

bool TKRVBTree::FindEntry(int32_t sessionID, const uint8_t* key, const uint8_t* ref, TKRVKeyPath& path) {
  return FindFromRoot(sessionID, path, [&](TKRVBTreePageController& c) { return c.FindEntry(sessionID, key, path, ref); });
}

bool TKRVBTree::FindFirst(int32_t sessionID, TKRVKeyPath& path) {
  return FindFromRoot(sessionID, path, [&](TKRVBTreePageController& c) { return c.FindFirst(sessionID, path); });
}

bool TKRVBTree::FindLast(int32_t sessionID, TKRVKeyPath& path) {
  return FindFromRoot(sessionID, path, [&](TKRVBTreePageController& c) { return c.FindLast(sessionID, path); });
}

bool TKRVBTree::FindByCondition(int32_t sessionID, bool ascending, TKRVKeyPath& path, int op, const uint8_t* key,
                                uint8_t* ref) {
  return FindFromRoot(sessionID, path, [&](TKRVBTreePageController& c) {
    return c.FindByCondition(sessionID, ascending, path, op, key, ref);
  });
}

bool TKRVBTree::Next(int32_t sessionID, TKRVKeyPath& path, int emptyPathCode, int linkCode) {
  return Step(sessionID, path, true, emptyPathCode, linkCode);
}

bool TKRVBTree::Prior(int32_t sessionID, TKRVKeyPath& path, int emptyPathCode, int linkCode) {
  return Step(sessionID, path, false, emptyPathCode, linkCode);
}

bool TKRVBTree::Step(int32_t sessionID, TKRVKeyPath& path, bool forward, int emptyPathCode, int linkCode) {
  if (path.Empty()) throw KRVError(emptyPathCode);
  const int32_t d = path.Count();
  int32_t l = d - 1;
  if (forward) {
    while (l >= 0 && path[l].EntryIndex >= path[l].EntryCount - 1) --l;
  } else {
    while (l >= 0 && path[l].EntryIndex <= 0) --l;
  }
  if (l < 0) return false;
  path[l].EntryIndex += forward ? 1 : -1;
  // Every deeper level moves to its neighbouring page, which must be the child that the
  // level above now points at: a broken or circular link cannot lead a walk astray.
  for (int32_t m = l + 1; m < d; ++m) {
    std::optional<TKRVBTreePage> parent;
    TKRVBTreePage::Open(parent, manager_, keyRef_, sessionID, path[m - 1].PageNo, nullptr, m - 1);
    if (parent->IsLeaf() || path[m - 1].EntryIndex < 0 || path[m - 1].EntryIndex >= parent->EntryCount())
      throw KRVError(emptyPathCode);
    const int32_t expected = parent->ChildAt(path[m - 1].EntryIndex);
    parent.reset();
    std::optional<TKRVBTreePage> current;
    TKRVBTreePage::Open(current, manager_, keyRef_, sessionID, path[m].PageNo, nullptr, m);
    const int32_t neighbour = forward ? current->NextPageNo() : current->PrevPageNo();
    if (neighbour == -1) throw KRVError(linkCode);
    if (neighbour != expected) throw KRVError(forward ? 20034 : 20033, current->PageNo(), path[m].EntryIndex);
    current.reset();
    std::optional<TKRVBTreePage> page;
    TKRVBTreePage::Open(page, manager_, keyRef_, sessionID, neighbour, nullptr, m);
    const int32_t n = page->EntryCount();
    if (n == 0) throw KRVError(20031, neighbour, 0);
    path[m] = {neighbour, forward ? 0 : n - 1, n};
  }
  return true;
}

void TKRVBTree::OpenLeafAtPath(std::optional<TKRVBTreePage>& into, int32_t sessionID, const TKRVKeyPath& path,
                               int emptyPathCode) {
  if (path.Empty()) throw KRVError(emptyPathCode);
  const TKRVKeyPathLevel& leaf = path.Last();
  TKRVBTreePage::Open(into, manager_, keyRef_, sessionID, leaf.PageNo, nullptr, path.Count() - 1);
  if (!into->IsLeaf() || leaf.EntryIndex < 0 || leaf.EntryIndex >= into->EntryCount()) throw KRVError(emptyPathCode);
}

void TKRVBTree::GetRefAtPath(int32_t sessionID, const TKRVKeyPath& path, uint8_t* ref, uint8_t* key, int emptyPathCode) {
  std::optional<TKRVBTreePage> leaf;
  OpenLeafAtPath(leaf, sessionID, path, emptyPathCode);
  const uint8_t* entry = leaf->KeyAt(path.Last().EntryIndex);
  if (ref != nullptr) std::copy(entry + keyRef_.KeySize, entry + keyRef_.KeySize + keyRef_.RefSize, ref);
  if (key != nullptr) std::copy(entry, entry + keyRef_.KeySize, key);
}

int32_t TKRVBTree::Depth(int32_t sessionID) {
  // Down the first children, holding one page at a time.
  std::optional<TKRVBTreePage> pages[2];
  OpenRoot(pages[0], sessionID);
  TKRVKeyPath path;
  int32_t depth = 1;
  for (int cur = 0; !pages[cur]->IsLeaf(); cur ^= 1) {
    if (pages[cur]->EntryCount() == 0) throw KRVError(20031, pages[cur]->PageNo(), 0);
    path.Push(pages[cur]->PageNo(), 0, pages[cur]->EntryCount());
    TKRVBTreePage::Open(pages[cur ^ 1], manager_, keyRef_, sessionID, pages[cur]->ChildAt(0), nullptr, depth, &path);
    pages[cur].reset();
    ++depth;
  }
  return depth;
}

void TKRVBTree::ForEachLeaf(int32_t sessionID, const std::function<bool(TKRVBTreePage&)>& visit) {
  TKRVKeyPath path;
  int32_t pageNo = rootPageNo_;
  int32_t level = 0;
  {
    std::optional<TKRVBTreePage> root;
    OpenRoot(root, sessionID);
    if (!root->IsLeaf()) {
      if (!root->Controller().FindFirst(sessionID, path)) return;
      pageNo = path.Last().PageNo;
      level = path.Count() - 1;
    }
  }
  WalkLeaves(sessionID, pageNo, level, true, visit);
}

void TKRVBTree::ForEachLeafBack(int32_t sessionID, const TKRVKeyPath& path,
                                const std::function<bool(TKRVBTreePage&)>& visit) {
  WalkLeaves(sessionID, path.Last().PageNo, path.Count() - 1, false, visit);
}

void TKRVBTree::WalkLeaves(int32_t sessionID, int32_t pageNo, int32_t level, bool forward,
                           const std::function<bool(TKRVBTreePage&)>& visit) {
  // A walk longer than the number of pages in use must be going round in circles.
  const int64_t limit = static_cast<int64_t>(manager_.GetUsedPageCount()) + 1;
  // The leaf visited before; going back, the first leaf's next link is not checked.
  int32_t previous = -1;
  for (int64_t steps = 0; pageNo != -1; ++steps) {
    if (steps > limit) throw KRVError(20032, pageNo, 0);
    std::optional<TKRVBTreePage> leaf;
    TKRVBTreePage::Open(leaf, manager_, keyRef_, sessionID, pageNo, nullptr, level);
    if (!leaf->IsLeaf()) throw KRVError(20031, pageNo, 0);
    if (forward ? leaf->PrevPageNo() != previous : steps > 0 && leaf->NextPageNo() != previous)
      throw KRVError(forward ? 20033 : 20034, pageNo, 0);
    if (!visit(*leaf)) return;
    previous = pageNo;
    pageNo = forward ? leaf->NextPageNo() : leaf->PrevPageNo();
  }
}

void TKRVBTree::CheckIntegrity(int32_t sessionID) {
  std::optional<TKRVBTreePage> root;
  OpenRoot(root, sessionID);
  if (root->PrevPageNo() != -1) throw KRVError(20033, rootPageNo_, 0);
  if (root->NextPageNo() != -1) throw KRVError(20034, rootPageNo_, 0);
  root.reset();
  TKRVKeyPath path;
  path.CurrentLevel = Depth(sessionID) - 1;  // the level every leaf must be on
  OpenRoot(root, sessionID);
  root->Controller().CheckIntegrity(sessionID, path);
}

int32_t TKRVBTree::MaxEntriesPerPage() const { return manager_.PageDataSize() / (keyRef_.KeySize + kNodeRefSize); }

}  // namespace korvel
