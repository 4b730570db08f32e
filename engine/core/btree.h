// TKRVBTree: the operations on a whole B+-tree that its owners (the record indexes and the
// page indexes) start at the root: insert, delete, searches, steps along the leaves, the
// integrity check and freeing. A tree keeps no page between calls: every operation fetches
// the pages it needs for the calling session and releases them before it returns, so
// changes belong to the session's change set of the page manager.
//
// A tree object holds no lock; one operation at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "engine/core/btree_page.h"

namespace korvel {

class TKRVBTree {
 public:
  TKRVBTree(TKRVPageManager& manager, TKRVBTreeKeyRef& keyRef) : manager_(manager), keyRef_(keyRef) {}

  TKRVPageManager& Manager() const { return manager_; }
  TKRVBTreeKeyRef& KeyRef() const { return keyRef_; }
  int32_t RootPageNo() const { return rootPageNo_; }
  void SetRootPageNo(int32_t n) { rootPageNo_ = n; }
  bool HasRoot() const { return rootPageNo_ != -1; }

  // Adds a page, initialises it as an empty root leaf and makes it the root. 40203 when a
  // page cannot hold at least four entries of this tree's keys.
  void CreateRoot(int32_t sessionID);
  // Removes every page (KeepRoot: every page but the root, which becomes an empty leaf).
  void FreePages(int32_t sessionID, bool keepRoot);

  void Insert(int32_t sessionID, const uint8_t* key, const uint8_t* ref);
  // Removes the entry (Key, Ref); false when it is not there.
  bool Delete(int32_t sessionID, const uint8_t* key, const uint8_t* ref);
  // The path of the entry (Key, Ref).
  bool FindEntry(int32_t sessionID, const uint8_t* key, const uint8_t* ref, TKRVKeyPath& path);
  bool FindFirst(int32_t sessionID, TKRVKeyPath& path);
  bool FindLast(int32_t sessionID, TKRVKeyPath& path);
  // The first (ascending) or last entry whose key stands in the relation Op to Key; its
  // leaf reference is copied to Ref unless that is nullptr (no second visit of the leaf).
  bool FindByCondition(int32_t sessionID, bool ascending, TKRVKeyPath& path, int op, const uint8_t* key,
                       uint8_t* ref = nullptr);

  // One entry forward or back along the leaves; false at the end. `emptyPathCode` for an
  // empty path, `linkCode` for a missing sibling link; a link that disagrees with the
  // parent's child raises 20034 (20033 going back).
  bool Next(int32_t sessionID, TKRVKeyPath& path, int emptyPathCode = 20069, int linkCode = 20070);
  bool Prior(int32_t sessionID, TKRVKeyPath& path, int emptyPathCode = 20069, int linkCode = 20071);

  // The leaf reference (and key) at the path. `emptyPathCode` for an empty path or an
  // entry index outside the page.
  void GetRefAtPath(int32_t sessionID, const TKRVKeyPath& path, uint8_t* ref, uint8_t* key = nullptr,
                    int emptyPathCode = 20068);
  // Opens the leaf page at the end of a path (for callers that read or change its entries).
  void OpenLeafAtPath(std::optional<TKRVBTreePage>& into, int32_t sessionID, const TKRVKeyPath& path, int emptyPathCode);
  void OpenRoot(std::optional<TKRVBTreePage>& into, int32_t sessionID);

  // Checks the whole tree: key order in and across leaves, separators against their
  // subtrees, sibling links on every level, leaves at one depth, no page twice.
  // 20028..20034, 20194 with the page number and entry index of the fault.
  void CheckIntegrity(int32_t sessionID);

  // Visits the leaves from the first along the sibling links until `visit` answers false.
  // A link that does not lead back (20033) or a walk longer than the pages in use (20032)
  // ends it with an error.
  void ForEachLeaf(int32_t sessionID, const std::function<bool(TKRVBTreePage&)>& visit);
  // Visits the leaf at the end of `path`, then the leaves before it along the sibling links
  // back to the first, until `visit` answers false. A link that does not lead back (20034)
  // or a walk longer than the pages in use (20032) ends it with an error.
  void ForEachLeafBack(int32_t sessionID, const TKRVKeyPath& path, const std::function<bool(TKRVBTreePage&)>& visit);
  // Depth of the tree (1 for a single leaf).
  int32_t Depth(int32_t sessionID);
  // PageDataSize div (KeySize + 4).
  int32_t MaxEntriesPerPage() const;

 private:
  // Clears the path, opens the root and runs `search` on its controller; a search that
  // finds nothing leaves the path empty.
  template <class Search>
  bool FindFromRoot(int32_t sessionID, TKRVKeyPath& path, Search&& search);
  bool Step(int32_t sessionID, TKRVKeyPath& path, bool forward, int emptyPathCode, int linkCode);
  // Walks the leaves of `level` from `pageNo` along the next (forward) or prior links. Every
  // leaf must link back to the one visited before it (20033 forward, 20034 back); going
  // forward the first one must have no prior leaf.
  void WalkLeaves(int32_t sessionID, int32_t pageNo, int32_t level, bool forward,
                  const std::function<bool(TKRVBTreePage&)>& visit);

  TKRVPageManager& manager_;
  TKRVBTreeKeyRef& keyRef_;
  int32_t rootPageNo_ = -1;
};

}  // namespace korvel
