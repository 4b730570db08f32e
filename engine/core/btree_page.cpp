#include "engine/core/btree_page.h"

#include <cassert>
#include <cstring>
#include <vector>

#include "engine/common/exception.h"
#include "engine/common/little_endian.h"

namespace korvel {

namespace {

// Room for a key or reference that lives on the stack when it is small.
class TKRVEntryBuffer {
 public:
  explicit TKRVEntryBuffer(int32_t size) {
    if (size <= static_cast<int32_t>(sizeof small_)) {
      data_ = small_;
    } else {
      large_.resize(static_cast<size_t>(size));
      data_ = large_.data();
    }
  }
  TKRVEntryBuffer(const TKRVEntryBuffer&) = delete;
  TKRVEntryBuffer& operator=(const TKRVEntryBuffer&) = delete;
  uint8_t* data() { return data_; }

 private:
  uint8_t small_[128];
  std::vector<uint8_t> large_;
  uint8_t* data_ = nullptr;
};

// A copy of a key or reference (nullptr for none) that lives on the stack when it is small.
class TKRVEntryCopy {
 public:
  TKRVEntryCopy(const uint8_t* bytes, int32_t size) : buffer_(bytes != nullptr ? size : 0) {
    if (bytes != nullptr) {
      std::memcpy(buffer_.data(), bytes, static_cast<size_t>(size));
      data_ = buffer_.data();
    }
  }
  const uint8_t* data() const { return data_; }

 private:
  TKRVEntryBuffer buffer_;
  const uint8_t* data_ = nullptr;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// TKRVBTreePage

TKRVBTreePage::TKRVBTreePage(TKRVPinnedPage page, TKRVBTreeKeyRef& keyRef, TKRVBTreePage* parent, int32_t level)
    : page_(std::move(page)), keyRef_(keyRef), parent_(parent), level_(level) {
  assert(page_ && page_->UseCount > 0 && page_->Buffer != nullptr);
  assert(level_ >= 0 && level_ < TKRVKeyPath::kMaxLevels);
  assert(parent_ == nullptr || parent_->level_ == level_ - 1);
}

void TKRVBTreePage::Open(std::optional<TKRVBTreePage>& into, TKRVPageManager& manager, TKRVBTreeKeyRef& keyRef,
                         int32_t sessionID, int32_t pageNo, TKRVBTreePage* parent, int32_t level, const TKRVKeyPath* path) {
  if (level < 0 || level >= TKRVKeyPath::kMaxLevels) throw KRVError(20051);
  for (TKRVBTreePage* p = parent; p != nullptr; p = p->parent_)
    if (p->PageNo() == pageNo) throw KRVError(20032, pageNo, level);
  if (path != nullptr && path->HoldsPageAbove(level, pageNo)) throw KRVError(20032, pageNo, level);
  into.reset();
  into.emplace(manager.GetPage(sessionID, pageNo, false, static_cast<uint8_t>(kIndexPageType)), keyRef, parent, level);
  into->CheckHeader();
  if (parent != nullptr && into->IsRoot()) throw KRVError(20031, pageNo, 0);
}

void TKRVBTreePage::Add(std::optional<TKRVBTreePage>& into, TKRVPageManager& manager, TKRVBTreeKeyRef& keyRef,
                        int32_t sessionID, TKRVBTreePage* parent, int32_t level) {
  into.reset();
  into.emplace(manager.AddPage(sessionID, kIndexPageType), keyRef, parent, level);
  into->Clear();
}

void TKRVBTreePage::CheckHeader() const {
  const uint8_t* d = Data();
  const int32_t count = EntryCount();
  const bool flagsValid = d[kOffIsRoot] <= 1 && d[kOffIsLeaf] <= 1;
  const int64_t end = static_cast<int64_t>(EntriesStart()) + static_cast<int64_t>(count) * EntrySize();
  if (!flagsValid || KeySize() != keyRef_.KeySize || EntrySize() <= 0 || end > DataSize())
    throw KRVError(20028, PageNo(), count);
}

void TKRVBTreePage::SetKeyAt(int32_t i, const uint8_t* key) {
  uint8_t* k = KeyAt(i);
  if (key == nullptr)
    std::memset(k, 0, KeySize());
  else if (key != k)
    std::memmove(k, key, KeySize());
}

void TKRVBTreePage::SetRefAt(int32_t i, const uint8_t* ref) {
  uint8_t* r = RefAt(i);
  if (ref == nullptr)
    std::memset(r, 0, static_cast<size_t>(RefSize()));
  else if (ref != r)
    std::memmove(r, ref, static_cast<size_t>(RefSize()));
}

void TKRVBTreePage::Clear() {
  std::memset(Data(), 0, kBTreeHeaderSize);
  SetPrevPageNo(-1);
  SetNextPageNo(-1);
}

void TKRVBTreePage::InitAsRootLeaf() {
  Clear();
  SetIsRoot(true);
  SetIsLeaf(true);
  Data()[kOffReserved] = 1;
  StoreU16(Data() + kOffKeySize, static_cast<uint16_t>(keyRef_.KeySize));
}

void TKRVBTreePage::CopyEntriesFrom(const TKRVBTreePage& source, int32_t first, int32_t count) {
  std::memmove(Data(), source.Data(), static_cast<size_t>(source.EntriesStart()));
  if (count > 0) std::memmove(KeyAt(0), source.KeyAt(first), static_cast<size_t>(count) * static_cast<size_t>(EntrySize()));
  SetEntryCount(count);
}

void TKRVBTreePage::AppendEntriesFrom(const TKRVBTreePage& source, int32_t first, int32_t count) {
  if (count <= 0) return;
  const int32_t n = EntryCount();
  std::memmove(KeyAt(n), source.KeyAt(first), static_cast<size_t>(count) * static_cast<size_t>(EntrySize()));
  SetEntryCount(n + count);
}

void TKRVBTreePage::PrependEntriesFrom(const TKRVBTreePage& source, int32_t first, int32_t count) {
  if (count <= 0) return;
  const int32_t n = EntryCount();
  const size_t s = static_cast<size_t>(EntrySize());
  std::memmove(KeyAt(count), KeyAt(0), static_cast<size_t>(n) * s);
  std::memmove(KeyAt(0), source.KeyAt(first), static_cast<size_t>(count) * s);
  SetEntryCount(n + count);
}

void TKRVBTreePage::InsertAt(int32_t index, const uint8_t* key, const uint8_t* ref) {
  const int32_t n = EntryCount();
  assert(index >= 0 && index <= n);
  const int32_t s = EntrySize();
  // The key may point into this page's buffer: copy it before the buffer grows or moves.
  TKRVEntryCopy keyCopy(key, KeySize());
  TKRVEntryCopy refCopy(ref, RefSize());
  // A full page grows by one entry so that it can hold the new one until it is split.
  const int32_t needed = page_->Manager->PageHeaderSize() + EntriesStart() + (n + 1) * s;
  if (needed > page_->BufferSize()) page_->Resize(needed);
  std::memmove(KeyAt(index + 1), KeyAt(index), static_cast<size_t>(n - index) * static_cast<size_t>(s));
  SetEntryCount(n + 1);
  SetKeyAt(index, keyCopy.data());
  SetRefAt(index, refCopy.data());
}

void TKRVBTreePage::RemoveAt(int32_t index) {
  const int32_t n = EntryCount();
  if (n == 0) throw KRVError(20025);
  assert(index >= 0 && index < n);
  const int32_t s = EntrySize();
  std::memmove(KeyAt(index), KeyAt(index + 1), static_cast<size_t>(n - index - 1) * static_cast<size_t>(s));
  SetEntryCount(n - 1);
}

namespace {

// Compares one key with the keys of a page's entries by index. The entry layout is read
// once: comparing keys never moves the entries of a pinned page.
class TKRVEntryKeyCompare {
 public:
  TKRVEntryKeyCompare(const TKRVBTreePage& page, bool exact, int32_t sessionID, const uint8_t* key)
      : keyRef_(page.KeyRef()),
        entries_(page.KeyAt(0)),
        entrySize_(page.EntrySize()),
        keySize_(page.KeySize()),
        leaf_(page.IsLeaf()),
        exact_(exact),
        sessionID_(sessionID),
        key_(key) {}

  int operator()(int32_t i) const {
    const uint8_t* entry = entries_ + static_cast<size_t>(i) * static_cast<size_t>(entrySize_);
    return keyRef_.CompareKeys(key_, entry, leaf_ ? entry + keySize_ : nullptr, nullptr, sessionID_, exact_);
  }

 private:
  TKRVBTreeKeyRef& keyRef_;
  const uint8_t* entries_;
  int32_t entrySize_;
  int32_t keySize_;
  bool leaf_;
  bool exact_;
  int32_t sessionID_;
  const uint8_t* key_;
};

// The far end, towards `limit` (inclusive, on either side), of the run of entries whose keys
// equal the compared key and that holds entry `equal`: steps of doubling length out from
// `equal`, then a binary search inside the last step. A run of r entries costs about
// 2 log2 r compares, an entry without equal neighbours one.
int32_t RunEnd(const TKRVEntryKeyCompare& compareAt, int32_t equal, int32_t limit) {
  const int32_t direction = limit < equal ? -1 : 1;
  int32_t miss = limit + direction;  // the nearest entry known to lie outside the run
  for (int32_t step = 1; direction * (limit - equal) >= step; step *= 2) {
    const int32_t probe = equal + direction * step;
    if (compareAt(probe) != 0) {
      miss = probe;
      break;
    }
    equal = probe;
  }
  while (direction * (miss - equal) > 1) {
    const int32_t probe = equal + direction * (direction * (miss - equal) / 2);
    if (compareAt(probe) == 0)
      equal = probe;
    else
      miss = probe;
  }
  return equal;
}

// Binary search of (Key, Ref) over entries lo..hi: the index of an equal entry, or -1 with
// lo at the insertion point. On a hit without a reference, lo..hi still spans every entry
// whose key can equal Key.
int32_t Locate(TKRVBTreePage& page, const TKRVEntryKeyCompare& compareAt, bool exact, int32_t sessionID,
               const uint8_t* ref, const uint8_t* key, int32_t& lo, int32_t& hi) {
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    int c = compareAt(mid);
    if (c == 0 && ref != nullptr) c = page.Controller().CompareEntryRef(exact, sessionID, mid, ref, key);
    if (c < 0)
      hi = mid - 1;
    else if (c > 0)
      lo = mid + 1;
    else
      return mid;
  }
  return -1;
}

}  // namespace

int32_t TKRVBTreePage::SearchPage(bool exact, int32_t sessionID, int mode, int& outcome, int32_t start,
                                  const uint8_t* ref, const uint8_t* key) {
  const int32_t n = EntryCount();
  if (n == 0) {
    outcome = soEmpty;
    return 0;
  }
  const TKRVEntryKeyCompare compareAt(*this, exact, sessionID, key);
  int32_t lo = start;
  int32_t hi = n - 1;
  const int32_t i = Locate(*this, compareAt, exact, sessionID, ref, key, lo, hi);
  if (i < 0) {
    outcome = soNotFound;
    return lo;
  }
  outcome = soFound;
  if (mode != smFirstEqual && mode != smLastEqual) return i;
  // Without a reference the entries outside lo..hi compared unequal on their keys; with one
  // they may have differed by reference only.
  if (ref != nullptr) {
    lo = start;
    hi = n - 1;
  }
  return RunEnd(compareAt, i, mode == smFirstEqual ? lo : hi);
}

TKRVEqualRun TKRVBTreePage::EqualRun(bool exact, int32_t sessionID, int32_t start, const uint8_t* key) {
  TKRVEqualRun run;
  if (EntryCount() == 0) return run;
  const TKRVEntryKeyCompare compareAt(*this, exact, sessionID, key);
  int32_t lo = start;
  int32_t hi = EntryCount() - 1;
  const int32_t i = Locate(*this, compareAt, exact, sessionID, nullptr, key, lo, hi);
  if (i < 0) {
    run.First = run.Last = lo;
    return run;
  }
  run.Found = true;
  run.First = RunEnd(compareAt, i, lo);
  run.Last = RunEnd(compareAt, i, hi);
  return run;
}

TKRVBTreePage* TKRVBTreePage::Ancestor(int32_t level) {
  TKRVBTreePage* p = this;
  while (p != nullptr && p->level_ > level) p = p->parent_;
  if (p == nullptr || p->level_ != level) throw KRVError(20024);
  return p;
}

void TKRVBTreePage::Split(int32_t sessionID, TKRVKeyPath& path) {
  if (IsRoot()) {
    RootSplit(sessionID);
    return;
  }
  if (parent_ == nullptr) throw KRVError(20020);
  const int32_t n = EntryCount();
  const int32_t h = n / 2;
  std::optional<TKRVBTreePage> c;
  Add(c, Manager(), keyRef_, sessionID, parent_, level_);
  c->CopyEntriesFrom(*this, h, n - h);
  SetEntryCount(h);
  const int32_t oldNext = NextPageNo();
  c->SetNextPageNo(oldNext);
  c->SetPrevPageNo(PageNo());
  if (oldNext != -1) {
    std::optional<TKRVBTreePage> next;
    Open(next, Manager(), keyRef_, sessionID, oldNext, nullptr, level_);
    next->SetPrevPageNo(c->PageNo());
    next->MarkDirty();
  }
  SetNextPageNo(c->PageNo());
  MarkDirty();
  c->MarkDirty();
  TKRVEntryCopy separator(c->KeyAt(0), KeySize());
  const int32_t newPageNo = c->PageNo();
  c.reset();
  parent_->InsertSeparator(sessionID, separator.data(), path, newPageNo);
}

void TKRVBTreePage::RootSplit(int32_t sessionID) {
  const int32_t n = EntryCount();
  const int32_t h = n / 2;
  std::optional<TKRVBTreePage> a;
  std::optional<TKRVBTreePage> b;
  Add(a, Manager(), keyRef_, sessionID, this, level_ + 1);
  Add(b, Manager(), keyRef_, sessionID, this, level_ + 1);
  a->CopyEntriesFrom(*this, 0, h);
  b->CopyEntriesFrom(*this, h, n - h);
  a->SetIsRoot(false);
  b->SetIsRoot(false);
  a->SetNextPageNo(b->PageNo());
  b->SetPrevPageNo(a->PageNo());
  a->MarkDirty();
  b->MarkDirty();
  TKRVEntryCopy firstOfB(b->KeyAt(0), KeySize());
  SetIsLeaf(false);
  SetEntryCount(0);
  uint8_t child[kNodeRefSize];
  StoreI32(child, a->PageNo());
  InsertAt(0, nullptr, child);
  StoreI32(child, b->PageNo());
  InsertAt(1, firstOfB.data(), child);
  MarkDirty();
}

void TKRVBTreePage::InsertSeparator(int32_t sessionID, const uint8_t* key, TKRVKeyPath& path, int32_t childPageNo) {
  if (IsLeaf()) throw KRVError(20020);
  int32_t position = level_ < path.Count() ? path[level_].EntryIndex + 1 : EntryCount();
  if (position > EntryCount() || position < 0) position = EntryCount();
  uint8_t child[kNodeRefSize];
  StoreI32(child, childPageNo);
  InsertAt(position, key, child);
  if (IsOverFull())
    Split(sessionID, path);
  else
    MarkDirty();
}

void TKRVBTreePage::Merge(int32_t sessionID, TKRVKeyPath& path) {
  if (IsRoot() || parent_ == nullptr) return;
  const int32_t n = EntryCount();
  std::optional<TKRVBTreePage> q;
  // The previous sibling first, then the next one; an empty page always goes.
  bool intoPrevious = false;
  if (PrevPageNo() != -1) {
    Open(q, Manager(), keyRef_, sessionID, PrevPageNo(), nullptr, level_);
    if (n == 0 || CanMergeInto(*q)) intoPrevious = true;
    else q.reset();
  }
  if (!q && NextPageNo() != -1) {
    Open(q, Manager(), keyRef_, sessionID, NextPageNo(), nullptr, level_);
    if (!(n == 0 || CanMergeInto(*q))) q.reset();
  }
  if (!q) return;
  if (q->IsLeaf() != IsLeaf()) throw KRVError(20031, q->PageNo(), 0);

  std::vector<uint8_t> movedFirst;
  if (intoPrevious) {
    if (!IsLeaf() && n > 0) {
      // Entry 0 becomes a separator in Q: give it the first key of its subtree.
      std::vector<uint8_t> first(static_cast<size_t>(KeySize()));
      if (Controller().GetFirstKey(sessionID, first.data())) SetKeyAt(0, first.data());
    }
    q->AppendEntriesFrom(*this, 0, n);
  } else {
    if (!q->IsLeaf() && q->EntryCount() > 0) {
      std::vector<uint8_t> first(static_cast<size_t>(KeySize()));
      if (q->Controller().GetFirstKey(sessionID, first.data())) q->SetKeyAt(0, first.data());
    }
    if (n > 0) {
      movedFirst.resize(static_cast<size_t>(KeySize()));
      if (!Controller().GetFirstKey(sessionID, movedFirst.data())) movedFirst.clear();
    }
    q->PrependEntriesFrom(*this, 0, n);
  }
  q->MarkDirty();
  SetEntryCount(0);
  MarkDirty();
  // Q is one of the neighbours whose links Unlink mends: release it first, Unlink opens it again.
  q.reset();
  Unlink(sessionID);
  parent_->DeleteSeparator(sessionID, path, intoPrevious, movedFirst.empty() ? nullptr : movedFirst.data());
  Manager().RemovePage(sessionID, PageNo());
}

void TKRVBTreePage::Unlink(int32_t sessionID) {
  const int32_t prev = PrevPageNo();
  const int32_t next = NextPageNo();
  if (prev != -1) {
    std::optional<TKRVBTreePage> p;
    Open(p, Manager(), keyRef_, sessionID, prev, nullptr, level_);
    p->SetNextPageNo(next);
    p->MarkDirty();
  }
  if (next != -1) {
    std::optional<TKRVBTreePage> p;
    Open(p, Manager(), keyRef_, sessionID, next, nullptr, level_);
    p->SetPrevPageNo(prev);
    p->MarkDirty();
  }
}

void TKRVBTreePage::DeleteSeparator(int32_t sessionID, TKRVKeyPath& path, bool mergedIntoPrevious,
                                    const uint8_t* movedFirstKey) {
  if (IsLeaf()) throw KRVError(20024);
  const int32_t n = EntryCount();
  const int32_t k = level_ < path.Count() ? path[level_].EntryIndex : -1;
  if (n <= 0 || k < 0 || k >= n) throw KRVError(20024);

  if (n == 1) {
    // The merged page was this node's only child: the node empties and leaves its level.
    if (IsRoot() || parent_ == nullptr) throw KRVError(20024);
    if (!mergedIntoPrevious && movedFirstKey != nullptr) {
      for (int32_t a = level_ - 1; a >= 0; --a) {
        if (path[a].EntryIndex < path[a].EntryCount - 1) {
          TKRVBTreePage* anc = Ancestor(a);
          anc->SetKeyAt(path[a].EntryIndex + 1, movedFirstKey);
          anc->MarkDirty();
          break;
        }
      }
    }
    RemoveAt(0);
    MarkDirty();
    Unlink(sessionID);
    parent_->DeleteSeparator(sessionID, path, mergedIntoPrevious, nullptr);
    Manager().RemovePage(sessionID, PageNo());
    return;
  }

  if (mergedIntoPrevious && k == 0) {
    // The first child's entries went to the previous node: this node's subtree now starts
    // with its second child.
    for (int32_t a = level_ - 1; a >= 0; --a) {
      if (path[a].EntryIndex >= 1) {
        TKRVBTreePage* anc = Ancestor(a);
        anc->SetKeyAt(path[a].EntryIndex, KeyAt(1));
        anc->MarkDirty();
        break;
      }
    }
  } else if (!mergedIntoPrevious) {
    // The child's entries went to the next page: the separator in front of that page must
    // come down to the lower bound of the entries that moved.
    for (int32_t a = level_; a >= 0; --a) {
      const int32_t count = a == level_ ? n : path[a].EntryCount;
      if (path[a].EntryIndex < count - 1) {
        TKRVBTreePage* anc = Ancestor(a);
        const uint8_t* bound = (k >= 1 || movedFirstKey == nullptr) ? KeyAt(k) : movedFirstKey;
        TKRVEntryCopy copy(bound, KeySize());
        anc->SetKeyAt(path[a].EntryIndex + 1, copy.data());
        anc->MarkDirty();
        break;
      }
    }
  }
  RemoveAt(k);
  MarkDirty();
  if (IsRoot()) {
    while (IsRoot() && !IsLeaf() && EntryCount() == 1) CollapseRoot(sessionID);
  } else if (IsUnderFull()) {
    path.Truncate(level_ + 1);
    path[level_].EntryCount = EntryCount();
    Merge(sessionID, path);
  }
}

void TKRVBTreePage::CollapseRoot(int32_t sessionID) {
  std::optional<TKRVBTreePage> c;
  Open(c, Manager(), keyRef_, sessionID, ChildAt(0), this, level_ + 1);
  const int32_t needed = page_->Manager->PageHeaderSize() + c->EntriesStart() + c->EntryCount() * c->EntrySize();
  if (needed > page_->BufferSize()) page_->Resize(needed);
  CopyEntriesFrom(*c, 0, c->EntryCount());
  SetIsRoot(true);
  SetPrevPageNo(-1);
  SetNextPageNo(-1);
  MarkDirty();
  const int32_t childNo = c->PageNo();
  c.reset();
  Manager().RemovePage(sessionID, childNo);
}

// ---------------------------------------------------------------------------------------
// Leaf controller

int TKRVBTreeLeafController::CompareEntryRef(bool, int32_t, int32_t index, const uint8_t* ref, const uint8_t*) {
  return CompareRefs(ref, page_.RefAt(index), page_.KeyRef().RefSize);
}

int32_t TKRVBTreeLeafController::IndexOfEntry(int32_t sessionID, const uint8_t* key, const uint8_t* ref) {
  const int32_t n = page_.EntryCount();
  const uint16_t refSize = page_.KeyRef().RefSize;
  if (key == nullptr) {
    for (int32_t i = 0; i < n; ++i)
      if (ref == nullptr || CompareRefs(page_.RefAt(i), ref, refSize) == 0) return i;
    return -1;
  }
  int outcome = 0;
  const int32_t i = page_.SearchPage(true, sessionID, smAny, outcome, 0, ref, key);
  return outcome == soFound ? i : -1;
}

void TKRVBTreeLeafController::InsertEntry(int32_t sessionID, const uint8_t* key, TKRVKeyPath& path, const uint8_t* ref) {
  int outcome = 0;
  const int32_t position = page_.SearchPage(true, sessionID, smAny, outcome, 0, ref, key);
  page_.InsertAt(position, key, ref);
  if (page_.IsOverFull()) {
    page_.Split(sessionID, path);
    path.Clear();
  } else {
    page_.MarkDirty();
    path.SetLevel(page_.Level(), page_.PageNo(), position, page_.EntryCount());
  }
}

bool TKRVBTreeLeafController::DeleteEntry(int32_t sessionID, const uint8_t* key, TKRVKeyPath& path, const uint8_t* ref) {
  const int32_t i = IndexOfEntry(sessionID, key, ref);
  if (i < 0) return false;
  page_.RemoveAt(i);
  page_.MarkDirty();
  path.SetLevel(page_.Level(), page_.PageNo(), i, page_.EntryCount());
  if (!page_.IsRoot() && (page_.EntryCount() == 0 || page_.IsUnderFull())) page_.Merge(sessionID, path);
  return true;
}

void TKRVBTreeLeafController::FreePages(int32_t sessionID, bool keepRoot) {
  if (!(keepRoot && page_.IsRoot())) page_.Manager().RemovePage(sessionID, page_.PageNo());
}

void TKRVBTreeLeafController::CheckIntegrity(int32_t sessionID, TKRVKeyPath& path) {
  const int32_t n = page_.EntryCount();
  TKRVBTreeKeyRef& keyRef = page_.KeyRef();
  const int32_t no = page_.PageNo();
  if (page_.Level() != path.CurrentLevel) throw KRVError(20031, no, 0);
  if (n == 0 && !page_.IsRoot()) throw KRVError(20031, no, 0);
  for (int32_t i = 1; i < n; ++i) {
    int c = keyRef.CompareKeys(page_.KeyAt(i - 1), page_.KeyAt(i), page_.RefAt(i), page_.RefAt(i - 1), sessionID, true);
    if (c == 0) c = CompareRefs(page_.RefAt(i - 1), page_.RefAt(i), keyRef.RefSize);
    if (c >= 0) throw KRVError(20028, no, i);
  }
  // The next leaf, in another parent or not, continues the order.
  if (page_.NextPageNo() != -1 && n > 0) {
    std::optional<TKRVBTreePage> next;
    TKRVBTreePage::Open(next, page_.Manager(), keyRef, sessionID, page_.NextPageNo(), nullptr, page_.Level());
    if (next->EntryCount() > 0) {
      int c = keyRef.CompareKeys(page_.KeyAt(n - 1), next->KeyAt(0), next->RefAt(0), page_.RefAt(n - 1), sessionID, true);
      if (c == 0) c = CompareRefs(page_.RefAt(n - 1), next->RefAt(0), keyRef.RefSize);
      if (c >= 0) throw KRVError(20194, no, n - 1);
    }
  }
}

bool TKRVBTreeLeafController::FindEntry(int32_t sessionID, const uint8_t* key, TKRVKeyPath& path, const uint8_t* ref) {
  const int32_t i = IndexOfEntry(sessionID, key, ref);
  if (i < 0) return false;
  path.SetLevel(page_.Level(), page_.PageNo(), i, page_.EntryCount());
  return true;
}

bool TKRVBTreeLeafController::FindFirst(int32_t, TKRVKeyPath& path) {
  const int32_t n = page_.EntryCount();
  if (n == 0) return false;
  path.SetLevel(page_.Level(), page_.PageNo(), 0, n);
  return true;
}

bool TKRVBTreeLeafController::FindLast(int32_t, TKRVKeyPath& path) {
  const int32_t n = page_.EntryCount();
  if (n == 0) return false;
  path.SetLevel(page_.Level(), page_.PageNo(), n - 1, n);
  return true;
}

bool TKRVBTreeLeafController::FindByCondition(int32_t sessionID, bool ascending, TKRVKeyPath& path, int op,
                                              const uint8_t* key, uint8_t* ref) {
  const int32_t n = page_.EntryCount();
  if (n == 0) return false;
  int32_t answer = -1;
  if (op == sopNone || key == nullptr) {
    answer = ascending ? 0 : n - 1;
  } else {
    int outcome = 0;
    const int32_t first = page_.SearchPage(true, sessionID, smFirstEqual, outcome, 0, nullptr, key);
    const bool found = outcome == soFound;
    int32_t last = first;
    const bool needLast = ascending ? op == sopGreater : (op == sopEqual || op == sopGreater || op == sopLessOrEqual);
    if (found && needLast) last = page_.SearchPage(true, sessionID, smLastEqual, outcome, 0, nullptr, key);
    const int32_t e = first;  // the first equal entry, or the insertion point
    switch (op) {
      case sopEqual:
        answer = found ? (ascending ? e : last) : -1;
        break;
      case sopLess:
        if (ascending)
          answer = e - 1 >= 0 ? 0 : -1;
        else
          answer = e - 1;
        break;
      case sopGreater:
        if (ascending)
          answer = found ? last + 1 : e;
        else
          answer = (found ? last + 1 : e) < n ? n - 1 : -1;
        break;
      case sopLessOrEqual:
        if (ascending)
          answer = (found ? e : e - 1) >= 0 ? 0 : -1;
        else
          answer = found ? last : e - 1;
        break;
      case sopGreaterOrEqual:
        if (ascending)
          answer = e;
        else
          answer = e < n ? n - 1 : -1;
        break;
      default:
        throw KRVError(20024);
    }
  }
  if (answer < 0 || answer >= n) return false;
  path.SetLevel(page_.Level(), page_.PageNo(), answer, n);
  if (ref != nullptr) std::memcpy(ref, page_.RefAt(answer), page_.KeyRef().RefSize);
  return true;
}

bool TKRVBTreeLeafController::GetFirstKey(int32_t, uint8_t* key) {
  if (page_.EntryCount() == 0) return false;
  std::memcpy(key, page_.KeyAt(0), page_.KeySize());
  return true;
}

bool TKRVBTreeLeafController::GetLastKey(int32_t, uint8_t* key) {
  const int32_t n = page_.EntryCount();
  if (n == 0) return false;
  std::memcpy(key, page_.KeyAt(n - 1), page_.KeySize());
  return true;
}

bool TKRVBTreeLeafController::GetFirstEntry(int32_t, uint8_t* key, uint8_t* ref) {
  if (page_.EntryCount() == 0) return false;
  std::memcpy(key, page_.KeyAt(0), page_.KeySize());
  std::memcpy(ref, page_.RefAt(0), page_.KeyRef().RefSize);
  return true;
}

bool TKRVBTreeLeafController::GetLastEntry(int32_t, uint8_t* key, uint8_t* ref) {
  const int32_t n = page_.EntryCount();
  if (n == 0) return false;
  std::memcpy(key, page_.KeyAt(n - 1), page_.KeySize());
  std::memcpy(ref, page_.RefAt(n - 1), page_.KeyRef().RefSize);
  return true;
}

// ---------------------------------------------------------------------------------------
// Node controller

namespace {

void OpenChild(std::optional<TKRVBTreePage>& into, TKRVBTreePage& node, int32_t sessionID, int32_t index) {
  TKRVBTreePage::Open(into, node.Manager(), node.KeyRef(), sessionID, node.ChildAt(index), &node, node.Level() + 1);
}

}  // namespace

int TKRVBTreeNodeController::CompareEntryRef(bool, int32_t sessionID, int32_t index, const uint8_t* ref,
                                            const uint8_t* key) {
  TKRVBTreeKeyRef& keyRef = page_.KeyRef();
  TKRVEntryBuffer firstKey(page_.KeySize());
  TKRVEntryBuffer firstRef(keyRef.RefSize);
  std::optional<TKRVBTreePage> child;
  OpenChild(child, page_, sessionID, index);
  if (!child->Controller().GetFirstEntry(sessionID, firstKey.data(), firstRef.data())) return 0;
  child.reset();
  // Entries are ordered by their full keys: compare exactly, then by reference.
  int c = keyRef.CompareKeys(key, firstKey.data(), firstRef.data(), nullptr, sessionID, true);
  if (c == 0) c = CompareRefs(ref, firstRef.data(), keyRef.RefSize);
  return c;
}

int32_t TKRVBTreeNodeController::ChildFor(int32_t sessionID, const uint8_t* key, const uint8_t* ref) {
  if (page_.EntryCount() == 0) throw KRVError(20028, page_.PageNo(), 0);
  int outcome = 0;
  const int32_t i = page_.SearchPage(false, sessionID, smAny, outcome, 1, ref, key);
  return outcome == soFound ? i : i - 1;
}

// The children a lookup must try, in order: every child without a key, the children that
// can hold an equal key without a reference, else the one child (Key, Ref) belongs to.
void TKRVBTreeNodeController::LookupChildren(int32_t sessionID, const uint8_t* key, const uint8_t* ref, int32_t& first,
                                             int32_t& last) {
  if (key == nullptr) {
    first = 0;
    last = page_.EntryCount() - 1;
  } else if (ref == nullptr) {
    EqualCandidates(sessionID, key, first, last);
  } else {
    first = last = ChildFor(sessionID, key, ref);
  }
}

template <class Visit>
bool TKRVBTreeNodeController::TryChildren(int32_t sessionID, const uint8_t* key, TKRVKeyPath& path, const uint8_t* ref,
                                          Visit&& visit) {
  const int32_t n = page_.EntryCount();
  int32_t first = 0, last = -1;
  LookupChildren(sessionID, key, ref, first, last);
  for (int32_t i = first; i <= last; ++i) {
    path.SetLevel(page_.Level(), page_.PageNo(), i, n);
    std::optional<TKRVBTreePage> c;
    OpenChild(c, page_, sessionID, i);
    if (visit(*c)) return true;
  }
  path.Truncate(page_.Level());
  return false;
}

void TKRVBTreeNodeController::EqualCandidates(int32_t sessionID, const uint8_t* key, int32_t& first, int32_t& last) {
  if (page_.EntryCount() == 0) throw KRVError(20028, page_.PageNo(), 0);
  const TKRVEqualRun run = page_.EqualRun(false, sessionID, 1, key);
  first = run.First - 1;
  last = run.Found ? run.Last : first;
}

void TKRVBTreeNodeController::InsertEntry(int32_t sessionID, const uint8_t* key, TKRVKeyPath& path, const uint8_t* ref) {
  const int32_t child = ChildFor(sessionID, key, ref);
  path.SetLevel(page_.Level(), page_.PageNo(), child, page_.EntryCount());
  std::optional<TKRVBTreePage> c;
  OpenChild(c, page_, sessionID, child);
  c->InsertEntry(sessionID, key, path, ref);
}

bool TKRVBTreeNodeController::DeleteEntry(int32_t sessionID, const uint8_t* key, TKRVKeyPath& path, const uint8_t* ref) {
  return TryChildren(sessionID, key, path, ref,
                     [&](TKRVBTreePage& child) { return child.DeleteEntry(sessionID, key, path, ref); });
}

void TKRVBTreeNodeController::FreePages(int32_t sessionID, bool keepRoot) {
  const int32_t n = page_.EntryCount();
  for (int32_t i = 0; i < n; ++i) {
    std::optional<TKRVBTreePage> c;
    OpenChild(c, page_, sessionID, i);
    c->Controller().FreePages(sessionID, false);
  }
  if (!(keepRoot && page_.IsRoot())) page_.Manager().RemovePage(sessionID, page_.PageNo());
}

void TKRVBTreeNodeController::CheckIntegrity(int32_t sessionID, TKRVKeyPath& path) {
  const int32_t n = page_.EntryCount();
  const int32_t no = page_.PageNo();
  TKRVBTreeKeyRef& keyRef = page_.KeyRef();
  if (page_.Level() >= path.CurrentLevel) throw KRVError(20031, no, 0);
  if (n == 0 || (page_.IsRoot() && n == 1)) throw KRVError(20031, no, 0);
  for (int32_t i = 2; i < n; ++i)
    if (keyRef.CompareKeys(page_.KeyAt(i - 1), page_.KeyAt(i), nullptr, nullptr, sessionID, false) > 0)
      throw KRVError(20194, no, i);

  std::vector<uint8_t> key(static_cast<size_t>(page_.KeySize()));
  int32_t previousChild = -1;
  for (int32_t i = 0; i < n; ++i) {
    std::optional<TKRVBTreePage> c;
    TKRVBTreePage::Open(c, page_.Manager(), keyRef, sessionID, page_.ChildAt(i), &page_, page_.Level() + 1, &path);
    // Neighbouring children link to each other.
    if (c->PrevPageNo() != previousChild && i > 0) throw KRVError(20033, c->PageNo(), i);
    if (i + 1 < n && c->NextPageNo() != page_.ChildAt(i + 1)) throw KRVError(20034, c->PageNo(), i);
    previousChild = c->PageNo();
    // The separator is a lower bound of its child's keys and an upper bound of the keys
    // of the child before.
    if (i >= 1) {
      if (c->Controller().GetFirstKey(sessionID, key.data()) &&
          keyRef.CompareKeys(page_.KeyAt(i), key.data(), nullptr, nullptr, sessionID, false) > 0)
        throw KRVError(20029, no, i);
      std::optional<TKRVBTreePage> before;
      TKRVBTreePage::Open(before, page_.Manager(), keyRef, sessionID, page_.ChildAt(i - 1), &page_, page_.Level() + 1);
      if (before->Controller().GetLastKey(sessionID, key.data()) &&
          keyRef.CompareKeys(key.data(), page_.KeyAt(i), nullptr, nullptr, sessionID, false) > 0)
        throw KRVError(20030, no, i);
    }
    path.SetLevel(page_.Level(), no, i, n);
    c->Controller().CheckIntegrity(sessionID, path);
  }
  path.Truncate(page_.Level());

  // Across parents: the first and last children link to the neighbouring nodes' children.
  std::optional<TKRVBTreePage> first;
  TKRVBTreePage::Open(first, page_.Manager(), keyRef, sessionID, page_.ChildAt(0), &page_, page_.Level() + 1);
  std::optional<TKRVBTreePage> last;
  TKRVBTreePage::Open(last, page_.Manager(), keyRef, sessionID, page_.ChildAt(n - 1), &page_, page_.Level() + 1);
  int32_t expectedPrev = -1;
  if (page_.PrevPageNo() != -1) {
    std::optional<TKRVBTreePage> prevNode;
    TKRVBTreePage::Open(prevNode, page_.Manager(), keyRef, sessionID, page_.PrevPageNo(), nullptr, page_.Level());
    if (prevNode->IsLeaf() || prevNode->EntryCount() == 0) throw KRVError(20033, no, 0);
    expectedPrev = prevNode->ChildAt(prevNode->EntryCount() - 1);
  }
  if (first->PrevPageNo() != expectedPrev) throw KRVError(20033, first->PageNo(), 0);
  int32_t expectedNext = -1;
  if (page_.NextPageNo() != -1) {
    std::optional<TKRVBTreePage> nextNode;
    TKRVBTreePage::Open(nextNode, page_.Manager(), keyRef, sessionID, page_.NextPageNo(), nullptr, page_.Level());
    if (nextNode->IsLeaf() || nextNode->EntryCount() == 0) throw KRVError(20034, no, n - 1);
    expectedNext = nextNode->ChildAt(0);
  }
  if (last->NextPageNo() != expectedNext) throw KRVError(20034, last->PageNo(), n - 1);
}

bool TKRVBTreeNodeController::FindEntry(int32_t sessionID, const uint8_t* key, TKRVKeyPath& path, const uint8_t* ref) {
  // Entries are totally ordered by key and reference, so a reference leads to the one child
  // that can hold the entry.
  return TryChildren(sessionID, key, path, ref,
                     [&](TKRVBTreePage& child) { return child.Controller().FindEntry(sessionID, key, path, ref); });
}

bool TKRVBTreeNodeController::FindFirst(int32_t sessionID, TKRVKeyPath& path) {
  const int32_t n = page_.EntryCount();
  if (n == 0) return false;
  path.SetLevel(page_.Level(), page_.PageNo(), 0, n);
  std::optional<TKRVBTreePage> c;
  OpenChild(c, page_, sessionID, 0);
  return c->Controller().FindFirst(sessionID, path);
}

bool TKRVBTreeNodeController::FindLast(int32_t sessionID, TKRVKeyPath& path) {
  const int32_t n = page_.EntryCount();
  if (n == 0) return false;
  path.SetLevel(page_.Level(), page_.PageNo(), n - 1, n);
  std::optional<TKRVBTreePage> c;
  OpenChild(c, page_, sessionID, n - 1);
  return c->Controller().FindLast(sessionID, path);
}

bool TKRVBTreeNodeController::FindByCondition(int32_t sessionID, bool ascending, TKRVKeyPath& path, int op,
                                              const uint8_t* key, uint8_t* ref) {
  const int32_t n = page_.EntryCount();
  if (n == 0) return false;
  int32_t lo = 0;
  int32_t hi = n - 1;
  if (op != sopNone && key != nullptr) {
    const TKRVEqualRun run = page_.EqualRun(false, sessionID, 1, key);
    const bool found = run.Found;
    const int32_t last = run.Last;
    const int32_t e = run.First;  // the first equal separator, or the insertion point
    // Separators compare without Exact: where stored keys are cut short, the children
    // around equal separators may hold keys on either side of Key.
    const bool coarse = page_.KeyRef().ComparesTruncatedParts();
    switch (op) {
      case sopEqual:
        lo = found ? (e - 1 > 0 ? e - 1 : 0) : e - 1;
        hi = found ? last : e - 1;
        break;
      case sopLess:
        lo = 0;
        hi = found && coarse ? last : e - 1;
        break;
      case sopGreater:
        lo = found ? (coarse ? e - 1 : last) : e - 1;
        hi = n - 1;
        break;
      case sopLessOrEqual:
        lo = 0;
        hi = found ? last : e - 1;
        break;
      case sopGreaterOrEqual:
        lo = e - 1;
        hi = n - 1;
        break;
      default:
        throw KRVError(20024);
    }
  }
  if (lo < 0) lo = 0;
  if (hi > n - 1) hi = n - 1;
  for (int32_t step = 0; step <= hi - lo; ++step) {
    const int32_t i = ascending ? lo + step : hi - step;
    path.SetLevel(page_.Level(), page_.PageNo(), i, n);
    std::optional<TKRVBTreePage> c;
    OpenChild(c, page_, sessionID, i);
    if (c->Controller().FindByCondition(sessionID, ascending, path, op, key, ref)) return true;
  }
  path.Truncate(page_.Level());
  return false;
}

bool TKRVBTreeNodeController::GetFirstKey(int32_t sessionID, uint8_t* key) {
  if (page_.EntryCount() == 0) return false;
  std::optional<TKRVBTreePage> c;
  OpenChild(c, page_, sessionID, 0);
  return c->Controller().GetFirstKey(sessionID, key);
}

bool TKRVBTreeNodeController::GetLastKey(int32_t sessionID, uint8_t* key) {
  const int32_t n = page_.EntryCount();
  if (n == 0) return false;
  std::optional<TKRVBTreePage> c;
  OpenChild(c, page_, sessionID, n - 1);
  return c->Controller().GetLastKey(sessionID, key);
}

bool TKRVBTreeNodeController::GetFirstEntry(int32_t sessionID, uint8_t* key, uint8_t* ref) {
  if (page_.EntryCount() == 0) return false;
  std::optional<TKRVBTreePage> c;
  OpenChild(c, page_, sessionID, 0);
  return c->Controller().GetFirstEntry(sessionID, key, ref);
}

bool TKRVBTreeNodeController::GetLastEntry(int32_t sessionID, uint8_t* key, uint8_t* ref) {
  const int32_t n = page_.EntryCount();
  if (n == 0) return false;
  std::optional<TKRVBTreePage> c;
  OpenChild(c, page_, sessionID, n - 1);
  return c->Controller().GetLastEntry(sessionID, key, ref);
}

}  // namespace korvel
