// One page of a B+-tree, and the two controllers that interpret it as a leaf or an inner
// node.
//
// Page data area (after the page header, PageDataSize bytes), little-endian:
//    0 IsRoot (1 byte)         1 IsLeaf (1 byte)
//    2 PrevPageNo (int32)      6 NextPageNo (int32)     neighbours on the same level, -1 for none
//   10 reserved (1 on a page initialised as an empty root leaf, else 0; not interpreted)
//   11 ExtraRefFlag (written 0; when set every entry is 6 bytes longer)
//   12 KeySize (uint16)       14 EntryCount (uint16)   16 ExtraHeaderSize (uint16, written 0)
//   18 + ExtraHeaderSize: EntryCount packed entries in key order: the key, then in a leaf
//      the reference (RefSize bytes of the key reference), in an inner node the child's
//      page number (int32).
//
// Capacity (D data size, S entry size, C entries, H = 18 + ExtraHeaderSize): room for one
// more entry when (C + 1) * S + H <= D; over-full when C * S + H > D; under-full when
// C * S < (D - H) div 2; P can merge into Q when (C(P) + C(Q)) * S + H < D.
//
// Tree invariants: all leaves lie at the same depth; the root keeps its page number; each
// level is a doubly linked list in key order across parents; leaf entries are ordered by
// key and equal keys by reference; in an inner node the key of entry i >= 1 is not greater
// than any key of child i's subtree and not smaller than the keys of child i - 1 (it may
// lag behind deletions); the key of entry 0 is never compared.
//
// A TKRVBTreePage holds its page pinned for as long as it lives, and knows the accessor of
// its parent while an operation descends, so that splits and merges can reach it. Every
// page is checked when it is opened: impossible header values, a child that claims to be
// a root, a page that recurs on the path or a path deeper than 32 levels end in the
// engine's index errors (20028..20034, 20051), never in a crash or an endless walk.
#pragma once

#include <cassert>
#include <cstdint>
#include <optional>

#include "engine/common/little_endian.h"
#include "engine/common/memory_manager.h"
#include "engine/core/btree_key_ref.h"
#include "engine/core/key_path.h"
#include "engine/core/page_manager.h"
#include "engine/core/search_condition.h"

namespace korvel {

// Search modes of SearchPage.
enum TKRVSearchMode : int { smFirstEqual = 0, smLastEqual = 1, smAny = 2 };
// Outcomes of SearchPage.
enum TKRVSearchOutcome : int { soFound = 1, soNotFound = 2, soEmpty = 5 };

// The entries of a page, from a start index on, whose keys equal a key: First..Last when
// Found, otherwise First = Last = the index where the key would be inserted.
struct TKRVEqualRun {
  int32_t First = 0;
  int32_t Last = 0;
  bool Found = false;
};

inline constexpr int32_t kBTreeHeaderSize = 18;
inline constexpr int32_t kNodeRefSize = 4;

class TKRVBTreePage;

// Base of the two interpreters of a page.
class TKRVBTreePageController {
 public:
  explicit TKRVBTreePageController(TKRVBTreePage& page) : page_(page) {}
  virtual ~TKRVBTreePageController() = default;

  // -1, 0, +1 of (Key, Ref) against entry Index (a leaf: its reference; a node: the
  // first entry of child Index's subtree).
  virtual int CompareEntryRef(bool exact, int32_t sessionID, int32_t index, const uint8_t* ref, const uint8_t* key) = 0;
  // Inserts (Key, Ref); splits pages that become over-full.
  virtual void InsertEntry(int32_t sessionID, const uint8_t* key, TKRVKeyPath& path, const uint8_t* ref) = 0;
  // Deletes the entry (Key, Ref) (Key nullptr: by reference only); merges pages that
  // become under-full. Answers whether it was found.
  virtual bool DeleteEntry(int32_t sessionID, const uint8_t* key, TKRVKeyPath& path, const uint8_t* ref) = 0;
  // Removes this page and, for a node, every page below it; the root stays when KeepRoot.
  virtual void FreePages(int32_t sessionID, bool keepRoot) = 0;
  // Checks the subtree (see TKRVBTree::CheckIntegrity).
  virtual void CheckIntegrity(int32_t sessionID, TKRVKeyPath& path) = 0;
  // The path of the entry (Key, Ref).
  virtual bool FindEntry(int32_t sessionID, const uint8_t* key, TKRVKeyPath& path, const uint8_t* ref) = 0;
  // The first and the last entry.
  virtual bool FindFirst(int32_t sessionID, TKRVKeyPath& path) = 0;
  virtual bool FindLast(int32_t sessionID, TKRVKeyPath& path) = 0;
  // The first (ascending) or last (descending) entry whose key stands in the relation
  // Operator to Key; keys only, record ids never break ties. The entry's leaf reference is
  // copied to Ref unless it is nullptr.
  virtual bool FindByCondition(int32_t sessionID, bool ascending, TKRVKeyPath& path, int op, const uint8_t* key,
                               uint8_t* ref) = 0;
  // First and last key (and reference) of the subtree; false when it is empty.
  virtual bool GetFirstKey(int32_t sessionID, uint8_t* key) = 0;
  virtual bool GetLastKey(int32_t sessionID, uint8_t* key) = 0;
  virtual bool GetFirstEntry(int32_t sessionID, uint8_t* key, uint8_t* ref) = 0;
  virtual bool GetLastEntry(int32_t sessionID, uint8_t* key, uint8_t* ref) = 0;

 protected:
  TKRVBTreePage& page_;
};

class TKRVBTreeLeafController : public TKRVBTreePageController {
 public:
  using TKRVBTreePageController::TKRVBTreePageController;
  int CompareEntryRef(bool exact, int32_t sessionID, int32_t index, const uint8_t* ref, const uint8_t* key) override;
  void InsertEntry(int32_t sessionID, const uint8_t* key, TKRVKeyPath& path, const uint8_t* ref) override;
  bool DeleteEntry(int32_t sessionID, const uint8_t* key, TKRVKeyPath& path, const uint8_t* ref) override;
  void FreePages(int32_t sessionID, bool keepRoot) override;
  void CheckIntegrity(int32_t sessionID, TKRVKeyPath& path) override;
  bool FindEntry(int32_t sessionID, const uint8_t* key, TKRVKeyPath& path, const uint8_t* ref) override;
  bool FindFirst(int32_t sessionID, TKRVKeyPath& path) override;
  bool FindLast(int32_t sessionID, TKRVKeyPath& path) override;
  bool FindByCondition(int32_t sessionID, bool ascending, TKRVKeyPath& path, int op, const uint8_t* key,
                       uint8_t* ref) override;
  bool GetFirstKey(int32_t sessionID, uint8_t* key) override;
  bool GetLastKey(int32_t sessionID, uint8_t* key) override;
  bool GetFirstEntry(int32_t sessionID, uint8_t* key, uint8_t* ref) override;
  bool GetLastEntry(int32_t sessionID, uint8_t* key, uint8_t* ref) override;

  // The index of the entry (Key, Ref), or -1.
  int32_t IndexOfEntry(int32_t sessionID, const uint8_t* key, const uint8_t* ref);
};

class TKRVBTreeNodeController : public TKRVBTreePageController {
 public:
  using TKRVBTreePageController::TKRVBTreePageController;
  int CompareEntryRef(bool exact, int32_t sessionID, int32_t index, const uint8_t* ref, const uint8_t* key) override;
  void InsertEntry(int32_t sessionID, const uint8_t* key, TKRVKeyPath& path, const uint8_t* ref) override;
  bool DeleteEntry(int32_t sessionID, const uint8_t* key, TKRVKeyPath& path, const uint8_t* ref) override;
  void FreePages(int32_t sessionID, bool keepRoot) override;
  void CheckIntegrity(int32_t sessionID, TKRVKeyPath& path) override;
  bool FindEntry(int32_t sessionID, const uint8_t* key, TKRVKeyPath& path, const uint8_t* ref) override;
  bool FindFirst(int32_t sessionID, TKRVKeyPath& path) override;
  bool FindLast(int32_t sessionID, TKRVKeyPath& path) override;
  bool FindByCondition(int32_t sessionID, bool ascending, TKRVKeyPath& path, int op, const uint8_t* key,
                       uint8_t* ref) override;
  bool GetFirstKey(int32_t sessionID, uint8_t* key) override;
  bool GetLastKey(int32_t sessionID, uint8_t* key) override;
  bool GetFirstEntry(int32_t sessionID, uint8_t* key, uint8_t* ref) override;
  bool GetLastEntry(int32_t sessionID, uint8_t* key, uint8_t* ref) override;

 private:
  // The child that (Key, Ref) belongs to.
  int32_t ChildFor(int32_t sessionID, const uint8_t* key, const uint8_t* ref);
  // The children that can hold entries equal to Key: without a reference an equal key may
  // sit on either side of an equal separator.
  void EqualCandidates(int32_t sessionID, const uint8_t* key, int32_t& first, int32_t& last);
  void LookupChildren(int32_t sessionID, const uint8_t* key, const uint8_t* ref, int32_t& first, int32_t& last);
  // Opens the lookup's children in turn until `visit(child)` answers true. Defined in the
  // .cpp, where its only callers are.
  template <class Visit>
  bool TryChildren(int32_t sessionID, const uint8_t* key, TKRVKeyPath& path, const uint8_t* ref, Visit&& visit);
};

class TKRVBTreePage {
 public:
  // Wraps a pinned page of the tree. `parent` is the accessor of the node that leads here
  // (nullptr for the root and for pages reached through sibling links); `level` its depth.
  TKRVBTreePage(TKRVPinnedPage page, TKRVBTreeKeyRef& keyRef, TKRVBTreePage* parent, int32_t level);
  TKRVBTreePage(const TKRVBTreePage&) = delete;
  TKRVBTreePage& operator=(const TKRVBTreePage&) = delete;

  // Fetches a page of the tree for the session and checks its header. `parent` and
  // `level` as above; a page already on the path above raises 20032, a level beyond 31
  // raises 20051.
  static void Open(std::optional<TKRVBTreePage>& into, TKRVPageManager& manager, TKRVBTreeKeyRef& keyRef,
                   int32_t sessionID, int32_t pageNo, TKRVBTreePage* parent, int32_t level, const TKRVKeyPath* path = nullptr);
  // Adds a new page of the tree for the session (content: see Clear).
  static void Add(std::optional<TKRVBTreePage>& into, TKRVPageManager& manager, TKRVBTreeKeyRef& keyRef,
                  int32_t sessionID, TKRVBTreePage* parent, int32_t level);

  TKRVPageManager& Manager() const { return *page_->Manager; }
  TKRVBTreeKeyRef& KeyRef() const { return keyRef_; }
  TKRVBTreePage* Parent() const { return parent_; }
  int32_t Level() const { return level_; }
  int32_t PageNo() const { return page_->PageNo; }
  TKRVPage& Page() const { return *page_; }
  void MarkDirty() { page_->Dirty = true; }
  TKRVBTreePageController& Controller() { return IsLeaf() ? static_cast<TKRVBTreePageController&>(leaf_) : node_; }

  // --- header (read on every visit of a page, so inline) ---
  uint8_t* Data() const { return page_->PageData(); }
  int32_t DataSize() const { return page_->PageDataSize(); }
  bool IsRoot() const { return Data()[kOffIsRoot] != 0; }
  bool IsLeaf() const { return Data()[kOffIsLeaf] != 0; }
  int32_t PrevPageNo() const { return LoadI32(Data() + kOffPrev); }
  int32_t NextPageNo() const { return LoadI32(Data() + kOffNext); }
  uint16_t KeySize() const { return LoadU16(Data() + kOffKeySize); }
  int32_t EntryCount() const { return LoadU16(Data() + kOffEntryCount); }
  int32_t EntriesStart() const { return kBTreeHeaderSize + LoadU16(Data() + kOffExtraHeader); }
  int32_t RefSize() const {
    return (IsLeaf() ? keyRef_.RefSize : kNodeRefSize) + (Data()[kOffExtraRef] != 0 ? kExtraRefSize : 0);
  }
  int32_t EntrySize() const { return KeySize() + RefSize(); }
  void SetIsRoot(bool v) { Data()[kOffIsRoot] = v ? 1 : 0; }
  void SetIsLeaf(bool v) { Data()[kOffIsLeaf] = v ? 1 : 0; }
  void SetPrevPageNo(int32_t n) { StoreI32(Data() + kOffPrev, n); }
  void SetNextPageNo(int32_t n) { StoreI32(Data() + kOffNext, n); }
  void SetEntryCount(int32_t n) {
    assert(n >= 0 && n <= UINT16_MAX);
    StoreU16(Data() + kOffEntryCount, static_cast<uint16_t>(n));
  }

  // --- entries ---
  // Entry i; where it starts lies within the page's buffer.
  uint8_t* KeyAt(int32_t i) const {
    assert(i >= 0 && page_->Manager->PageHeaderSize() + EntriesStart() + static_cast<int64_t>(i) * EntrySize() <=
                         page_->BufferSize());
    return Data() + EntriesStart() + i * EntrySize();
  }
  uint8_t* RefAt(int32_t i) const { return KeyAt(i) + KeySize(); }
  int32_t ChildAt(int32_t i) const { return LoadI32(RefAt(i)); }
  void SetKeyAt(int32_t i, const uint8_t* key);
  void SetRefAt(int32_t i, const uint8_t* ref);

  // Every header field cleared: not root, not leaf, links -1, counts 0.
  void Clear();
  // Clear, then a root leaf: IsRoot 1, IsLeaf 1, reserved byte 1, KeySize of the key
  // reference.
  void InitAsRootLeaf();
  // Source's whole header, then Count of its entries from First; EntryCount := Count.
  void CopyEntriesFrom(const TKRVBTreePage& source, int32_t first, int32_t count);
  void AppendEntriesFrom(const TKRVBTreePage& source, int32_t first, int32_t count);
  void PrependEntriesFrom(const TKRVBTreePage& source, int32_t first, int32_t count);
  // Inserts an entry at `index` (growing the buffer by one entry when the page is full).
  void InsertAt(int32_t index, const uint8_t* key, const uint8_t* ref);
  // 20025 on an empty page.
  void RemoveAt(int32_t index);

  // --- capacity ---
  bool HasRoom() const { return (EntryCount() + 1) * EntrySize() + EntriesStart() <= DataSize(); }
  bool IsOverFull() const { return EntryCount() * EntrySize() + EntriesStart() > DataSize(); }
  bool IsUnderFull() const { return EntryCount() * EntrySize() < (DataSize() - EntriesStart()) / 2; }
  bool CanMergeInto(const TKRVBTreePage& q) const {
    return (EntryCount() + q.EntryCount()) * EntrySize() + EntriesStart() < q.DataSize();
  }

  // Binary search over entries Start .. EntryCount - 1 (see the controllers).
  int32_t SearchPage(bool exact, int32_t sessionID, int mode, int& outcome, int32_t start, const uint8_t* ref,
                     const uint8_t* key);
  // The run of entries from Start on whose keys equal Key (references not compared): one
  // binary search, then both ends of the run.
  TKRVEqualRun EqualRun(bool exact, int32_t sessionID, int32_t start, const uint8_t* key);

  // --- operations given to the controller of the page ---
  void InsertEntry(int32_t sessionID, const uint8_t* key, TKRVKeyPath& path, const uint8_t* ref) {
    Controller().InsertEntry(sessionID, key, path, ref);
  }
  bool DeleteEntry(int32_t sessionID, const uint8_t* key, TKRVKeyPath& path, const uint8_t* ref) {
    return Controller().DeleteEntry(sessionID, key, path, ref);
  }

  // --- inner nodes only (20020, 20024 on a leaf) ---
  // Inserts (Key, ChildPageNo) after the path's entry at this level; splits when over-full.
  void InsertSeparator(int32_t sessionID, const uint8_t* key, TKRVKeyPath& path, int32_t childPageNo);
  // Removes the path's entry at this level after its child merged into a sibling, keeping
  // the separators of the ancestors valid. `movedFirstKey` is the first key of the entries
  // that moved (nullptr when none moved).
  void DeleteSeparator(int32_t sessionID, TKRVKeyPath& path, bool mergedIntoPrevious, const uint8_t* movedFirstKey);

  // Splits an over-full page (the root in place).
  void Split(int32_t sessionID, TKRVKeyPath& path);
  // Merges an under-full page that is not the root into a sibling when it fits.
  void Merge(int32_t sessionID, TKRVKeyPath& path);

 private:
  // Offsets in the page data area (see the layout above).
  static constexpr int kOffIsRoot = 0;
  static constexpr int kOffIsLeaf = 1;
  static constexpr int kOffPrev = 2;
  static constexpr int kOffNext = 6;
  static constexpr int kOffReserved = 10;
  static constexpr int kOffExtraRef = 11;
  static constexpr int kOffKeySize = 12;
  static constexpr int kOffEntryCount = 14;
  static constexpr int kOffExtraHeader = 16;
  static constexpr int kExtraRefSize = 6;

  void RootSplit(int32_t sessionID);
  void CollapseRoot(int32_t sessionID);
  // Removes this emptied page from its level's links.
  void Unlink(int32_t sessionID);
  TKRVBTreePage* Ancestor(int32_t level);
  void CheckHeader() const;

  TKRVPinnedPage page_;
  TKRVBTreeKeyRef& keyRef_;
  TKRVBTreePage* parent_;
  int32_t level_;
  TKRVBTreeLeafController leaf_{*this};
  TKRVBTreeNodeController node_{*this};
};

}  // namespace korvel
