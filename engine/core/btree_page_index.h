// Page indexes: B+-trees that map a page number (the key, signed 32-bit) to a 16-bit
// count (the leaf reference). The disk record manager keeps the used record slots of each
// record page in a TKRVBTreeRecordPageIndex, the BLOB manager the used bytes of each BLOB
// page in a TKRVBTreeBlobPageIndex. An entry whose count would become 0 is removed.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/common/stream.h"
#include "engine/core/btree.h"
#include "engine/core/btree_key_ref.h"

namespace korvel {

class TKRVBTreePageIndex {
 public:
  explicit TKRVBTreePageIndex(TKRVPageManager& manager) : tree_(manager, keyRef_) {}
  virtual ~TKRVBTreePageIndex() = default;
  TKRVBTreePageIndex(const TKRVBTreePageIndex&) = delete;
  TKRVBTreePageIndex& operator=(const TKRVBTreePageIndex&) = delete;

  // --- virtual operations ---
  // Whether a page with `count` can take `needed` more.
  virtual bool HasRoom(int32_t count, int32_t needed) const = 0;

  int32_t RootPageNo() const { return tree_.RootPageNo(); }
  // After the owner has read its metadata.
  void SetRootPageNo(int32_t n) { tree_.SetRootPageNo(n); }
  // The root page number as the owner's metadata stores it: 4 bytes, little-endian.
  void SaveRootToStream(TKRVStream& stream) const;
  void LoadRootFromStream(TKRVStream& stream);
  TKRVBTree& Tree() { return tree_; }
  const TKRVBTree& Tree() const { return tree_; }

  void CreateRoot(int32_t sessionID) { tree_.CreateRoot(sessionID); }
  // Removes every page; RootPageNo becomes -1.
  void Drop(int32_t sessionID);
  // Removes every page but the root, which becomes an empty leaf.
  void Empty(int32_t sessionID);

  // 20115 / 20116 without a root.
  bool FindFirst(int32_t sessionID, TKRVKeyPath& path);
  bool FindLast(int32_t sessionID, TKRVKeyPath& path);
  // 20099 / 20101 on an empty path, 20100 / 20102 on a broken link.
  bool Next(int32_t sessionID, TKRVKeyPath& path);
  bool Prior(int32_t sessionID, TKRVKeyPath& path);
  // Exact search of a page number (20117 without a root).
  bool Find(int32_t sessionID, int32_t pageNo, TKRVKeyPath& path);
  // The count and the page number at a path (20103 on an empty path).
  int32_t CountAt(int32_t sessionID, const TKRVKeyPath& path, int32_t* pageNo = nullptr);

  // A page that has room for `needed`: the lowest qualifying page number of the last leaf,
  // else the highest of the first leaf; false when neither leaf has one.
  bool FindPageWithRoom(int32_t sessionID, int32_t needed, int32_t& pageNo);
  // Adds `delta` to a page's count, entering the page when it is missing (20118 without a
  // root, 20106 when HasRoom refuses or the count would not fit into 16 bits).
  void AddToCount(int32_t sessionID, int32_t delta, int32_t pageNo);
  // newCount < 0: count - delta (20112 when the count is 0 or would fall below it);
  // otherwise newCount. A new count of 0 removes the page's entry. 20110 without a root,
  // 20111 for a page that is not in the index.
  void SubtractFromCount(int32_t sessionID, int32_t delta, int32_t newCount, int32_t pageNo);

  // Runs the whole-tree integrity check.
  void CheckIntegrity(int32_t sessionID) { tree_.CheckIntegrity(sessionID); }

 protected:
  void RequireRoot(int code) const {
    if (!tree_.HasRoot()) ThrowNoRoot(code);
  }
  [[noreturn]] static void ThrowNoRoot(int code);

 private:
  // Opens the leaf at a path (20103 on an empty path) and answers where its count is
  // stored; the count is read and changed through that one opening.
  uint8_t* OpenCount(std::optional<TKRVBTreePage>& leaf, int32_t sessionID, const TKRVKeyPath& path);

  TKRVPageKeyRef keyRef_;
  TKRVBTree tree_;
};

class TKRVBTreeRecordPageIndex : public TKRVBTreePageIndex {
 public:
  using TKRVBTreePageIndex::TKRVBTreePageIndex;
  bool HasRoom(int32_t count, int32_t needed) const override;

  int32_t RecordsPerPage() const { return recordsPerPage_; }
  void SetRecordsPerPage(int32_t n) { recordsPerPage_ = n; }

  // The first and last page in the index, -1 when it is empty.
  int32_t FirstPage(int32_t sessionID) { return EndPage(sessionID, false); }
  int32_t LastPage(int32_t sessionID) { return EndPage(sessionID, true); }
  // The page after / before PageNo, -1 at the end; 20104 / 20105 when PageNo is missing.
  int32_t NextPage(int32_t sessionID, int32_t pageNo) { return NeighbourPage(sessionID, pageNo, true); }
  int32_t PriorPage(int32_t sessionID, int32_t pageNo) { return NeighbourPage(sessionID, pageNo, false); }
  bool FindPageWithRoom(int32_t sessionID, int32_t& pageNo) { return TKRVBTreePageIndex::FindPageWithRoom(sessionID, 1, pageNo); }
  void RecordAdded(int32_t sessionID, int32_t pageNo) { AddToCount(sessionID, 1, pageNo); }
  // NewCount: the page's used slots after the delete.
  void RecordRemoved(int32_t sessionID, int32_t pageNo, int32_t newCount) { SubtractFromCount(sessionID, 1, newCount, pageNo); }
  // The 0-based record number N as the page whose running total first exceeds N, and the
  // offset inside it. 20113 when N is not below the total.
  void LocateRecNo(int32_t sessionID, int64_t n, int32_t& pageNo, int32_t& offset);
  // Offset plus the counts of all pages before PageNo (20114 when PageNo is missing).
  int64_t GetRecNoBase(int32_t sessionID, int32_t pageNo, int32_t offset);
  // 20292 when the counts do not add up to Expected.
  void CheckRecordCount(int32_t sessionID, int64_t expected);
  int64_t TotalCount(int32_t sessionID);

 private:
  int32_t EndPage(int32_t sessionID, bool last);
  int32_t NeighbourPage(int32_t sessionID, int32_t pageNo, bool forward);

  int32_t recordsPerPage_ = 0;
};

class TKRVBTreeBlobPageIndex : public TKRVBTreePageIndex {
 public:
  using TKRVBTreePageIndex::TKRVBTreePageIndex;
  bool HasRoom(int32_t count, int32_t needed) const override;

  // The bytes used on a page, -1 when the page is not in the index.
  int32_t GetUsedBytes(int32_t sessionID, int32_t pageNo);
  bool FindPageWithRoom(int32_t sessionID, int32_t needed, int32_t& pageNo) {
    return TKRVBTreePageIndex::FindPageWithRoom(sessionID, needed, pageNo);
  }
  void BytesAdded(int32_t sessionID, int32_t pageNo, int32_t size) { AddToCount(sessionID, size, pageNo); }
  void BytesRemoved(int32_t sessionID, int32_t pageNo, int32_t size) { SubtractFromCount(sessionID, size, -1, pageNo); }
};

}  // namespace korvel
