/*
 * Stores a disk table's fixed-size records in slotted record pages and keeps the record page index
 * in step with them. Each change settles the index entry first (RecordAdded or RecordRemoved) and
 * only then touches the page, so a failure in the index leaves the page as it was. Records pass
 * between memory form and stored form through the one shared scratch_ buffer. GetRecord moves
 * through the slots of one page, then across pages with WalkFrom and NeighbourPage, checking every
 * fetched page with PageAccepted. Ordinals map to (page, slot) through the index's per-page
 * counts, which RebuildPageIndex recreates from a raw scan of the file.
 */
#include "engine/disk/disk_record_manager.h"

#include "engine/common/exception.h"
#include "engine/common/little_endian.h"
#include "engine/core/key_path.h"
#include "engine/core/record_layout.h"
#include "engine/disk/database_header.h"
#include "engine/disk/disk_page_header.h"
#include "engine/disk/disk_page_manager.h"
#include "engine/disk/free_space_manager.h"
#include "engine/disk/page_types.h"
#include "engine/disk/small_record_page.h"

namespace korvel {

// The base class gets the memory record size, while the pages hold the storage size.
// recordsPerPage_ is derived from both the page data size and the storage size, and is handed to
// the index so that its counts and page capacity agree with the slot layout.
TKRVDiskRecordManager::TKRVDiskRecordManager(TKRVDiskPageManager& pages, const TKRVFieldDefs& fieldDefs,
                                             int32_t tableID)
    : TKRVBaseRecordManager(fieldDefs.MemoryRecordSize()),
      pages_(pages),
      fieldDefs_(fieldDefs),
      tableID_(tableID),
      recordSize_(fieldDefs.StorageRecordSize()),
      recordsPerPage_(TKRVSmallRecordPage::RecordsPerPageFor(pages.PageDataSize(), fieldDefs.StorageRecordSize())),
      pageIndex_(pages) {
  if (recordsPerPage_ <= 0) throw KRVError(20174);
  // One storage-sized buffer is reused by every insert and update, so conversions through it must
  // not overlap.
  scratch_ = KRVBuffer(static_cast<size_t>(recordSize_));
  pageIndex_.SetRecordsPerPage(recordsPerPage_);
}

TKRVDiskRecordManager::~TKRVDiskRecordManager() = default;

// A fresh view over the page's data is built on each call. It holds no state of its own beyond the
// page buffer it wraps.
TKRVSmallRecordPage TKRVDiskRecordManager::Slots(uint8_t* pageData) const {
  return TKRVSmallRecordPage(pageData, pages_.PageDataSize(), recordsPerPage_, recordSize_);
}

bool TKRVDiskRecordManager::PageAccepted(const uint8_t* page) const {
  // Files older than kOldFormatVersion skip every test below.
  if (!(pages_.Header().Version >= kOldFormatVersion)) return true;
  if (LoadU16(page + kPageTypeOffset) != ptTableRecord || LoadI32(page + kPageOwnerOffset) != tableID_) return false;
  // Type and owner are always checked once the version test passes. Only the stamp limit is waived
  // in repair mode.
  return pages_.FreeSpace().RepairMode() || LoadI32(page + kPageStampOffset) <= 0x7FFFFFFD;
}

// This is only the index root page number. It must be read back at the same place in the metadata
// stream, which WriteMetadata and ReadMetadata in the table keep in order.
void TKRVDiskRecordManager::SaveToStream(TKRVStream& stream) const {
  uint8_t raw[4];
  StoreI32(raw, pageIndex_.RootPageNo());
  stream.WriteBuffer(raw, 4);
}

void TKRVDiskRecordManager::LoadFromStream(TKRVStream& stream) {
  uint8_t raw[4];
  stream.ReadBuffer(raw, 4);
  pageIndex_.SetRootPageNo(LoadI32(raw));
}

// ---- changes ----

bool TKRVDiskRecordManager::InsertRecord(int32_t sessionID, const uint8_t* buffer, TKRVRecordID& recordID) {
  if (buffer == nullptr) return false;
  int32_t pageNo = -1;
  TKRVPinnedPage page;
  bool added = false;
  // An index page with room is reused when possible. Otherwise a new page is added, and its owner
  // field is set at once so that PageAccepted recognises it later.
  if (pageIndex_.FindPageWithRoom(sessionID, pageNo)) {
    page = pages_.GetPage(sessionID, pageNo, false, ptTableRecord);
    if (!PageAccepted(page->Buffer)) return false;
  } else {
    page = pages_.AddPage(sessionID, ptTableRecord);
    StoreI32(page->Buffer + kPageOwnerOffset, tableID_);
    pageNo = page->PageNo;
    added = true;
  }
  TKRVSmallRecordPage slots = Slots(page->PageData());
  const int32_t slot = slots.FindFreeSlot();
  // recordID is built from `slot`, so AddRecord must fill the same slot that FindFreeSlot
  // reported.
  if (slot < 0) return false;
  try {
    // The index entry first: the one step that can fail leaves the page untouched.
    pageIndex_.RecordAdded(sessionID, pageNo);
  } catch (const EKRVException&) {
    if (added) {
      // The pin is dropped before RemovePage, so the page being removed is not still held by this
      // call.
      page.Release();
      pages_.RemovePage(sessionID, pageNo);
    }
    return false;
  }
  // The record goes into the page only after the index has accepted it.
  MemoryToStorageRecord(fieldDefs_, buffer, scratch_.data());
  slots.AddRecord(scratch_.data());
  page->Dirty = true;
  recordID = TKRVRecordID{pageNo, static_cast<uint16_t>(slot)};
  ++FRecordCount;
  // The version is saved before Changed() moves it on, so UndoInsert can restore the value it had
  // before this insert.
  versionBeforeInsert_ = FVersion;
  Changed();
  return true;
}

bool TKRVDiskRecordManager::UpdateRecord(int32_t sessionID, const uint8_t* buffer, const TKRVRecordID& recordID) {
  if (buffer == nullptr || recordID.Number <= 0) return false;
  TKRVPinnedPage page = pages_.GetPage(sessionID, recordID.Number, false, ptTableRecord);
  if (!PageAccepted(page->Buffer)) return false;
  TKRVSmallRecordPage slots = Slots(page->PageData());
  if (!slots.IsUsed(recordID.Slot)) return false;
  MemoryToStorageRecord(fieldDefs_, buffer, scratch_.data());
  slots.WriteRecord(recordID.Slot, scratch_.data());
  page->Dirty = true;
  Changed();
  return true;
}

bool TKRVDiskRecordManager::RemoveRecord(int32_t sessionID, const TKRVRecordID& recordID) {
  if (recordID.Number <= 0) return false;
  TKRVPinnedPage page = pages_.GetPage(sessionID, recordID.Number, false, ptTableRecord);
  if (!PageAccepted(page->Buffer)) return false;
  TKRVSmallRecordPage slots = Slots(page->PageData());
  if (!slots.IsUsed(recordID.Slot)) return false;
  // This is the number of used slots after the delete. The index is told it, and at 0 the emptied
  // page is removed from the file as well.
  const int32_t left = slots.RecordCount() - 1;
  // The index entry first, so that a refusal leaves the page as it was.
  pageIndex_.RecordRemoved(sessionID, recordID.Number, left);
  slots.DeleteRecord(recordID.Slot);
  page->Dirty = true;
  if (left == 0) {
    // The pin is released before the page is removed, as in InsertRecord.
    page.Release();
    pages_.RemovePage(sessionID, recordID.Number);
  }
  --FRecordCount;
  return true;
}

// Exceptions from the index or the page manager become a plain false. Changed() runs only after a
// successful removal, so Version moves only then.
bool TKRVDiskRecordManager::DeleteRecord(int32_t sessionID, TKRVRecordID& recordID) {
  try {
    if (!RemoveRecord(sessionID, recordID)) return false;
  } catch (const EKRVException&) {
    return false;
  }
  Changed();
  return true;
}

void TKRVDiskRecordManager::UndoInsert(int32_t sessionID, const TKRVRecordID& recordID) {
  // RemoveRecord does not call Changed(), so resetting FVersion leaves the version as it was
  // before the undone insert.
  if (RemoveRecord(sessionID, recordID)) FVersion = versionBeforeInsert_;
}

void TKRVDiskRecordManager::Clear(int32_t sessionID) {
  // Pages are removed while the index still lists them, so NextPage can still step from a page
  // already removed. The index is emptied only after the loop.
  for (int32_t pageNo = pageIndex_.FirstPage(sessionID); pageNo >= 0; pageNo = pageIndex_.NextPage(sessionID, pageNo))
    pages_.RemovePage(sessionID, pageNo);
  pageIndex_.Empty(sessionID);
  FRecordCount = 0;
  FVersion = 0;
}

void TKRVDiskRecordManager::DropStructures(int32_t sessionID) {
  // A table without an index root has no record pages to remove.
  if (!pageIndex_.Tree().HasRoot()) return;
  Clear(sessionID);
  pageIndex_.Drop(sessionID);
}

// ---- navigation ----

int TKRVDiskRecordManager::CompareRecordIDs(const TKRVRecordID& a, const TKRVRecordID& b) {
  // Ids compare through their own `<`: first by page, then by slot.
  return a < b ? -1 : (b < a ? 1 : 0);
}

int64_t TKRVDiskRecordManager::GetApproximateRecNo(int32_t, const TKRVRecordID&) { return FRecordCount / 2; }

void TKRVDiskRecordManager::Found(TKRVRecordRequest& request, int32_t pageNo, const TKRVSmallRecordPage& page,
                                  int32_t slot) const {
  // With no buffer only the position is returned, which is enough for callers that want the id
  // alone.
  if (request.Buffer != nullptr) StorageToMemoryRecord(fieldDefs_, page.Slot(slot), request.Buffer);
  request.RecordID = TKRVRecordID{pageNo, static_cast<uint16_t>(slot)};
  request.AtBOF = false;
  request.AtEOF = false;
  request.Result = grrOK;
}

int32_t TKRVDiskRecordManager::NeighbourPage(int32_t sessionID, int32_t pageNo, bool forward) {
  TKRVKeyPath path;
  // When the page is still indexed, its index neighbour is used directly.
  if (pageIndex_.Find(sessionID, pageNo, path))
    return forward ? pageIndex_.NextPage(sessionID, pageNo) : pageIndex_.PriorPage(sessionID, pageNo);
  // The page has left the index (its last record went): the nearest page beyond it.
  int32_t best = -1;
  // This is a linear scan over the index. Example with pages 3, 7, 12 and pageNo 9 no longer
  // indexed: forward returns 12; backward sets best to 3, then 7, then stops at 12, returning 7.
  for (int32_t p = pageIndex_.FirstPage(sessionID); p >= 0; p = pageIndex_.NextPage(sessionID, p)) {
    if (forward && p > pageNo) return p;
    if (!forward && p < pageNo) best = p;
    if (!forward && p >= pageNo) break;
  }
  return best;
}

void TKRVDiskRecordManager::WalkFrom(int32_t sessionID, TKRVRecordRequest& request, int32_t pageNo, bool forward) {
  // Pages with no used slot are passed over and the walk goes on to the next page in the chosen
  // direction.
  for (; pageNo >= 0; pageNo = forward ? pageIndex_.NextPage(sessionID, pageNo) : pageIndex_.PriorPage(sessionID, pageNo)) {
    TKRVPinnedPage page = pages_.GetPage(sessionID, pageNo);
    // Reaching a page the index lists but that fails PageAccepted means index and file disagree.
    // The error code depends on the direction of the walk.
    if (!PageAccepted(page->Buffer)) throw KRVError(forward ? 20145 : 20146);
    const TKRVSmallRecordPage slots = Slots(page->PageData());
    const int32_t slot = forward ? slots.FirstRecord() : slots.LastRecord();
    if (slot >= 0) {
      Found(request, pageNo, slots, slot);
      return;
    }
  }
  request.Result = forward ? grrEOF : grrBOF;
  request.AtEOF = forward;
  request.AtBOF = !forward;
}

void TKRVDiskRecordManager::GetRecord(int32_t sessionID, TKRVRecordRequest& request) {
  // A table with no records and no index root answers end at once, without touching the BOF/EOF
  // flags.
  if (FRecordCount == 0 && !pageIndex_.Tree().HasRoot()) {
    request.Result = grrEOF;
    return;
  }
  // AtBOF wins when both flags are set. Only Next from the beginning and Prior from the end can
  // move. Prior at the beginning stays at BOF, and Next at the end stays at EOF.
  if (request.AtBOF || request.AtEOF) {
    const bool fromFirst = request.AtBOF;
    if (request.Mode == grmCurrent) {
      request.Result = grrError;
    } else if (fromFirst && request.Mode == grmNext) {
      WalkFrom(sessionID, request, pageIndex_.FirstPage(sessionID), true);
    } else if (!fromFirst && request.Mode == grmPrior) {
      WalkFrom(sessionID, request, pageIndex_.LastPage(sessionID), false);
    } else {
      request.Result = fromFirst ? grrBOF : grrEOF;
    }
    return;
  }
  const int32_t pageNo = request.RecordID.Number;
  const int32_t slot = request.RecordID.Slot;
  bool accepted = false;
  TKRVPinnedPage page;
  // The page number is range-checked against the file and system pages before any fetch. This
  // matters because a stale or arbitrary id is possible here.
  if (pageNo > 0 && pageNo < pages_.Header().TotalPageCount && !pages_.FreeSpace().IsSystemPage(pageNo)) {
    page = pages_.GetPage(sessionID, pageNo);
    accepted = PageAccepted(page->Buffer);
  }
  // When the page cannot be used, Next gives EOF, Current gives an error, and Prior (or any other
  // mode) restarts from the table's last record.
  if (!accepted) {
    page.Release();
    if (request.Mode == grmNext) {
      request.Result = grrEOF;
      request.AtEOF = true;
    } else if (request.Mode == grmCurrent) {
      request.Result = grrError;
    } else {
      WalkFrom(sessionID, request, pageIndex_.LastPage(sessionID), false);
    }
    return;
  }
  const TKRVSmallRecordPage slots = Slots(page->PageData());
  // The default branch handles grmPrior and any mode other than Current and Next.
  switch (request.Mode) {
    case grmCurrent:
      if (slots.IsUsed(slot)) {
        Found(request, pageNo, slots, slot);
      } else {
        request.Result = grrError;
      }
      return;
    case grmNext: {
      const int32_t next = slots.NextRecord(slot);
      if (next >= 0) return Found(request, pageNo, slots, next);
      // The pin is dropped before the walk fetches other pages. NeighbourPage also copes with a
      // page that has just left the index.
      page.Release();
      return WalkFrom(sessionID, request, NeighbourPage(sessionID, pageNo, true), true);
    }
    default: {
      const int32_t prior = slots.PriorRecord(slot);
      if (prior >= 0) return Found(request, pageNo, slots, prior);
      page.Release();
      return WalkFrom(sessionID, request, NeighbourPage(sessionID, pageNo, false), false);
    }
  }
}

// ---- ordinals and repair ----

int64_t TKRVDiskRecordManager::GetOrdinal(int32_t sessionID, const TKRVRecordID& recordID) {
  TKRVKeyPath path;
  // A page absent from the index has no ordinal, even if a slot on it is still marked used.
  if (recordID.Number <= 0 || !pageIndex_.Find(sessionID, recordID.Number, path)) return -1;
  TKRVPinnedPage page = pages_.GetPage(sessionID, recordID.Number);
  if (!PageAccepted(page->Buffer)) return -1;
  const TKRVSmallRecordPage slots = Slots(page->PageData());
  if (!slots.IsUsed(recordID.Slot)) return -1;
  // CountBefore gives the number of used slots ahead of this one on its page, and the index adds
  // what precedes the page. The 0-based result is made 1-based.
  return pageIndex_.GetRecNoBase(sessionID, recordID.Number, slots.CountBefore(recordID.Slot)) + 1;
}

bool TKRVDiskRecordManager::GetRecordByOrdinal(int32_t sessionID, int64_t ordinal, TKRVRecordID& recordID) {
  // Ordinal 1 becomes record number 0 for LocateRecNo, which yields the page and the position
  // among that page's used slots. RecordByIndex turns that position into a slot number.
  if (ordinal < 1 || ordinal > FRecordCount) return false;
  int32_t pageNo = -1, offset = 0;
  pageIndex_.LocateRecNo(sessionID, ordinal - 1, pageNo, offset);
  TKRVPinnedPage page = pages_.GetPage(sessionID, pageNo);
  // The ordinal was in range, so a page or slot the index points to but the page lacks means index
  // and pages disagree.
  if (!PageAccepted(page->Buffer)) throw KRVError(20147);
  const int32_t slot = Slots(page->PageData()).RecordByIndex(offset);
  if (slot < 0) throw KRVError(20148);
  recordID = TKRVRecordID{pageNo, static_cast<uint16_t>(slot)};
  return true;
}

void TKRVDiskRecordManager::RebuildPageIndex(int32_t sessionID, std::string_view tableName) {
  // A record that fills the whole data area leaves no room for the slot bitmap, so no page could
  // be counted.
  if (recordSize_ >= pages_.PageDataSize()) throw KRVError(10512, tableName);
  pageIndex_.Empty(sessionID);
  FRecordCount = 0;
  TKRVDatabaseFreeSpaceManager& space = pages_.FreeSpace();
  const int32_t total = pages_.Header().TotalPageCount;
  KRVBuffer header(kDiskPageHeaderSize);
  // Page 0 is never scanned.
  for (int32_t pageNo = 1; pageNo < total; ++pageNo) {
    // System pages, pages of other owners, free and unreadable pages are passed over; the
    // header is read on its own so that foreign pages do not enter the cache.
    if (space.IsSystemPage(pageNo) || !space.IsPageUsed(pageNo)) continue;
    try {
      pages_.ReadPagePart(header.data(), pageNo, kDiskPageHeaderSize, 0);
      if (!HasPageSignature(header.data()) || LoadU16(header.data() + kPageTypeOffset) != ptTableRecord ||
          LoadI32(header.data() + kPageOwnerOffset) != tableID_ || LoadI32(header.data() + kPageStampOffset) > 0x7FFFFFFD)
        continue;
      TKRVPinnedPage page = pages_.GetPage(sessionID, pageNo);
      const int32_t count = Slots(page->PageData()).RecordCount();
      // The pin is released before the index is updated, so no page stays held during AddToCount.
      page.Release();
      // Empty record pages are left out of the index rather than added with a count of 0.
      if (count == 0) continue;
      pageIndex_.AddToCount(sessionID, count, pageNo);
      FRecordCount += count;
    } catch (const EKRVException&) {
    }
  }
  // RecordCount now equals the sum of the rebuilt counts.
  Changed();
}

}  // namespace korvel
