// TKRVSortedPageList: the pages of one list of a page manager (the shared cache, or one
// session's changed pages), found by page number, with a use order for least-recently-used
// eviction.
//
// Every insertion and every touch gives the page the next value of the list's 64-bit
// counter as its use stamp, so the page with the smallest stamp is the least recently
// used. A held page (one that the manager's callers have pinned) stands outside the use
// order until it is touched again: the least-recently-used query answers the page with the
// smallest stamp among the pages not held, so a pinned page never blocks eviction.
// Look-ups, insertions, deletions, touches, holds and the LRU query cost O(1): the pages
// sit in an open-addressing hash table keyed by page number and on an intrusive list in
// stamp order. PagesInOrder gives them sorted by page number (O(n log n)), for commit.
//
// The list does not own its pages: Delete, Remove and Clear only unlink them. Clear keeps
// the room the list has, so that pages can move in again without allocating.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/page.h"

namespace korvel {

class TKRVSortedPageList {
 public:
  TKRVSortedPageList() = default;
  TKRVSortedPageList(const TKRVSortedPageList&) = delete;
  TKRVSortedPageList& operator=(const TKRVSortedPageList&) = delete;

  int32_t Count() const { return count_; }
  // The page with that number, or nullptr.
  TKRVPage* Find(int32_t pageNo) const;
  // Adds the page with a new stamp and makes this list its holding list. 40201 when a
  // page of that number is already in the list.
  void Insert(TKRVPage* page);
  // Makes room for `count` pages in all, so that inserting pages up to that count
  // allocates nothing.
  void Reserve(int32_t count);
  // Insert for a page that the list does not hold, within the room that Reserve made:
  // allocates nothing and never raises.
  void InsertReserved(TKRVPage* page) noexcept;
  // Unlinks the page of that number. 20165 on an empty list, 20166 when it is missing.
  void Delete(int32_t pageNo);
  // Unlinks a page that this list holds; never raises.
  void Remove(TKRVPage* page) noexcept;
  // Gives the page a new stamp, putting a held page back into the use order. 20167 when
  // it is not in this list.
  void Touch(TKRVPage* page);
  // Takes a page of this list out of the use order until it is touched or unheld; never
  // raises.
  void Hold(TKRVPage* page) noexcept;
  // Puts a held page of this list back into the use order as the most recently used (a
  // touch that never raises).
  void Unhold(TKRVPage* page) noexcept;
  // The page with the smallest stamp among those not held (nullptr when there is none);
  // remembers that stamp.
  TKRVPage* FindLeastRecentlyUsed();
  // Unlinks every page without freeing it.
  void Clear() noexcept;

  uint64_t Counter() const { return counter_; }
  uint64_t LastLeastRecentlyUsedStamp() const { return lastLruStamp_; }
  static uint64_t StampOf(const TKRVPage& page) { return page.stamp_; }

  // The pages sorted by page number.
  std::vector<TKRVPage*> PagesInOrder() const;
  // Every page, in no particular order; `f` may not change the list.
  template <class F>
  void ForEach(F&& f) const {
    for (TKRVPage* p : slots_)
      if (p != nullptr) f(p);
  }

 private:
  size_t SlotOf(int32_t pageNo) const;
  // Rehashes into `slots` entries (a power of two above twice the count).
  void Rehash(size_t slots);
  bool InUseOrder(const TKRVPage* page) const noexcept { return page->lruPrev_ != nullptr || head_ == page; }
  void LinkAtTail(TKRVPage* page) noexcept;
  void Unlink(TKRVPage* page) noexcept;
  void CheckInvariants() const noexcept;

  std::vector<TKRVPage*> slots_;  // power-of-two size; nullptr = empty
  int32_t count_ = 0;
  // The use order of the pages not held.
  TKRVPage* head_ = nullptr;  // least recently used
  TKRVPage* tail_ = nullptr;  // most recently used
  uint64_t counter_ = 0;
  uint64_t lastLruStamp_ = 0;
};

}  // namespace korvel
