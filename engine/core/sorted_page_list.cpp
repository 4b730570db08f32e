/*
 * Implements the page list as a linear-probing hash table of page pointers, plus a doubly linked
 * use list threaded through the pages' own lruPrev_ and lruNext_ fields. Insert grows the table,
 * then InsertReserved puts the page in its probe slot and appends it at the tail with a fresh
 * stamp. Remove closes the hole by backward shifting and unlinks the page. Touch, Hold and Unhold
 * only move a page on or off the use list, and FindLeastRecentlyUsed reads its head.
 */
#include "engine/core/sorted_page_list.h"

#include <algorithm>
#include <bit>
#include <cassert>

#include "engine/common/exception.h"

namespace korvel {

namespace {

inline size_t HashPageNo(int32_t pageNo) {
  // Fibonacci hashing spreads consecutive page numbers over the table.
  return static_cast<size_t>((static_cast<uint64_t>(static_cast<uint32_t>(pageNo)) * 0x9E3779B97F4A7C15ull) >> 32);
}

// Slots for `count` pages: a power of two, at least 64, keeping the table at most half full
// so that probe runs stay short.
size_t SlotsFor(int32_t count) { return std::max<size_t>(64, std::bit_ceil(static_cast<size_t>(count) * 2)); }

}  // namespace

// Linear probing from the home slot gives the slot that holds the page of that number, or else the
// first empty slot, where it would go. The vector must not be empty; Find and Delete check count_
// first.
size_t TKRVSortedPageList::SlotOf(int32_t pageNo) const {
  const size_t mask = slots_.size() - 1;
  size_t i = HashPageNo(pageNo) & mask;
  while (slots_[i] != nullptr && slots_[i]->PageNo != pageNo) i = (i + 1) & mask;
  return i;
}

TKRVPage* TKRVSortedPageList::Find(int32_t pageNo) const {
  if (count_ == 0) return nullptr;
  return slots_[SlotOf(pageNo)];
}

// Swapping first makes SlotOf probe the new table while the old entries are placed again; stamps
// and the use list are left as they are.
void TKRVSortedPageList::Rehash(size_t slots) {
  std::vector<TKRVPage*> fresh(slots, nullptr);
  fresh.swap(slots_);
  for (TKRVPage* p : fresh)
    if (p != nullptr) slots_[SlotOf(p->PageNo)] = p;
}

// The table never shrinks, because the count used is at least the current one. Example: a count of
// 100 needs 200 slots, rounded up to 256.
void TKRVSortedPageList::Reserve(int32_t count) {
  const size_t needed = SlotsFor(std::max(count, count_));
  if (needed > slots_.size()) Rehash(needed);
}

void TKRVSortedPageList::LinkAtTail(TKRVPage* page) noexcept {
  assert(!InUseOrder(page));
  page->lruPrev_ = tail_;
  page->lruNext_ = nullptr;
  if (tail_ != nullptr)
    tail_->lruNext_ = page;
  else
    head_ = page;
  tail_ = page;
  // Stamps rise from head to tail, so the head always has the smallest stamp on the list.
  page->stamp_ = ++counter_;
}

void TKRVSortedPageList::Unlink(TKRVPage* page) noexcept {
  // A held page is not on the list, so this does nothing for it.
  if (!InUseOrder(page)) return;
  if (page->lruPrev_ != nullptr)
    page->lruPrev_->lruNext_ = page->lruNext_;
  else
    head_ = page->lruNext_;
  if (page->lruNext_ != nullptr)
    page->lruNext_->lruPrev_ = page->lruPrev_;
  else
    tail_ = page->lruPrev_;
  page->lruPrev_ = page->lruNext_ = nullptr;
}

void TKRVSortedPageList::Insert(TKRVPage* page) {
  // The table grows before the duplicate check. Example: 64 slots with 32 pages; a 33rd page needs
  // 66 slots, so the table grows to 128.
  if (static_cast<size_t>(count_ + 1) * 2 > slots_.size()) Reserve(count_ + 1);
  if (slots_[SlotOf(page->PageNo)] != nullptr) throw KRVError(40201, page->PageNo, count_);
  InsertReserved(page);
}

void TKRVSortedPageList::InsertReserved(TKRVPage* page) noexcept {
  assert(static_cast<size_t>(count_ + 1) * 2 <= slots_.size());
  const size_t i = SlotOf(page->PageNo);
  assert(slots_[i] == nullptr);
  slots_[i] = page;
  ++count_;
  LinkAtTail(page);
  page->HoldingList = this;
  CheckInvariants();
}

void TKRVSortedPageList::Delete(int32_t pageNo) {
  if (count_ == 0) throw KRVError(20165);
  TKRVPage* page = slots_[SlotOf(pageNo)];
  if (page == nullptr) throw KRVError(20166, pageNo, count_);
  Remove(page);
}

void TKRVSortedPageList::Remove(TKRVPage* page) noexcept {
  const size_t mask = slots_.size() - 1;
  size_t i = SlotOf(page->PageNo);
  assert(slots_[i] == page);
  // Backward-shift deletion keeps every remaining key reachable from its home slot.
  size_t j = i;
  // Example with 64 slots: the hole is at 62 and slot 0 holds an entry whose home is 61. Since 61
  // lies outside (62, 0] cyclically, the entry moves to slot 62, and slot 0 becomes the hole.
  for (;;) {
    j = (j + 1) & mask;
    if (slots_[j] == nullptr) break;
    const size_t home = HashPageNo(slots_[j]->PageNo) & mask;
    // Move slots_[j] into the hole at i unless its home lies cyclically in (i, j].
    const bool homeInRange = i <= j ? (home > i && home <= j) : (home > i || home <= j);
    if (!homeInRange) {
      slots_[i] = slots_[j];
      i = j;
    }
  }
  slots_[i] = nullptr;
  --count_;
  Unlink(page);
  if (page->HoldingList == this) page->HoldingList = nullptr;
  CheckInvariants();
}

void TKRVSortedPageList::Touch(TKRVPage* page) {
  // The page must itself be the entry for its number; naming this list as its holding list is not
  // enough.
  if (page == nullptr || page->HoldingList != this || Find(page->PageNo) != page) throw KRVError(20167);
  Unlink(page);
  LinkAtTail(page);
}

void TKRVSortedPageList::Hold(TKRVPage* page) noexcept {
  assert(page->HoldingList == this && Find(page->PageNo) == page);
  Unlink(page);
}

void TKRVSortedPageList::Unhold(TKRVPage* page) noexcept {
  assert(page->HoldingList == this && Find(page->PageNo) == page);
  Unlink(page);
  LinkAtTail(page);
}

TKRVPage* TKRVSortedPageList::FindLeastRecentlyUsed() {
  if (head_ == nullptr) return nullptr;
  // Held pages are off the list, so the head has the smallest stamp among the pages not held.
  lastLruStamp_ = head_->stamp_;
  return head_;
}

// The size of slots_ and the running counter_ are both kept, so later stamps still exceed every
// earlier one.
void TKRVSortedPageList::Clear() noexcept {
  for (TKRVPage*& p : slots_) {
    if (p == nullptr) continue;
    p->lruPrev_ = p->lruNext_ = nullptr;
    if (p->HoldingList == this) p->HoldingList = nullptr;
    p = nullptr;
  }
  head_ = tail_ = nullptr;
  count_ = 0;
}

std::vector<TKRVPage*> TKRVSortedPageList::PagesInOrder() const {
  std::vector<TKRVPage*> pages;
  pages.reserve(static_cast<size_t>(count_));
  ForEach([&](TKRVPage* p) { pages.push_back(p); });
  std::sort(pages.begin(), pages.end(), [](const TKRVPage* a, const TKRVPage* b) { return a->PageNo < b->PageNo; });
  return pages;
}

void TKRVSortedPageList::CheckInvariants() const noexcept {
  assert(count_ >= 0 && static_cast<size_t>(count_) * 2 <= slots_.size());
  assert((head_ == nullptr) == (tail_ == nullptr));
  assert(head_ == nullptr || (head_->lruPrev_ == nullptr && tail_->lruNext_ == nullptr));
  assert(head_ == nullptr || head_->stamp_ <= tail_->stamp_);
}

}  // namespace korvel
