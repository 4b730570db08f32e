// TKRVDiskRecordManager: the records of a disk table, kept in record pages (page type 10,
// owner id = the table's id) of fixed slots (small_record_page.h), and the record page
// index, a page index B-tree that maps every record page, in ascending page order, to its
// count of used slots. A record id is (page number, slot); ids order by page, then slot.
// Records are kept in their stored form (record_layout.h) and handed out in memory form.
//
// Inserting takes the lowest free slot of a page the index offers (FindPageWithRoom), else
// of a new page; deleting the last record of a page removes the page. RecordCount and
// Version (one more on every insert, update and delete) are the table's counters, kept by
// the table in its most-updated file.
//
// Navigation walks slots in the page, then pages through the index. A page is accepted
// only when its stamp is at most 0x7FFFFFFD, its type is 10 and its owner is the table;
// in repair mode the stamp test alone is relaxed, so a page of another table is never read
// as one of this table's (files of formats before 2.99 accept every page). When the
// current record's page is no longer accepted, Next answers end of table, a re-read
// answers not found and Prior starts again from the last record. Index and pages that
// disagree in the middle of a walk raise "Record not found" (20145 / 20146).
//
// Inserts, updates and deletes change nothing when they answer false; the page changes
// they make belong to the session until the table commits them. 20174 at creation when no
// record fits a page.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/common/memory_manager.h"
#include "engine/common/stream.h"
#include "engine/core/btree_page_index.h"
#include "engine/core/field_def.h"
#include "engine/core/record_manager.h"

namespace korvel {

class TKRVDiskPageManager;
class TKRVSmallRecordPage;

class TKRVDiskRecordManager : public TKRVBaseRecordManager {
 public:
  TKRVDiskRecordManager(TKRVDiskPageManager& pages, const TKRVFieldDefs& fieldDefs, int32_t tableID);
  ~TKRVDiskRecordManager() override;

  void Clear(int32_t sessionID) override;
  bool InsertRecord(int32_t sessionID, const uint8_t* buffer, TKRVRecordID& recordID) override;
  bool UpdateRecord(int32_t sessionID, const uint8_t* buffer, const TKRVRecordID& recordID) override;
  bool DeleteRecord(int32_t sessionID, TKRVRecordID& recordID) override;
  void GetRecord(int32_t sessionID, TKRVRecordRequest& request) override;
  int CompareRecordIDs(const TKRVRecordID& a, const TKRVRecordID& b) override;
  // RecordCount div 2, whatever the record.
  int64_t GetApproximateRecNo(int32_t sessionID, const TKRVRecordID& recordID) override;
  void UndoInsert(int32_t sessionID, const TKRVRecordID& recordID) override;

  // A new, empty record page index (a new table).
  void CreateStructures(int32_t sessionID) { pageIndex_.CreateRoot(sessionID); }
  // Removes every record page and the index's own pages.
  void DropStructures(int32_t sessionID);
  // The 1-based ordinal of a record in physical order, through the index's counts; -1 when
  // the record does not exist.
  int64_t GetOrdinal(int32_t sessionID, const TKRVRecordID& recordID);
  // The record of a 1-based ordinal; false when there is none.
  bool GetRecordByOrdinal(int32_t sessionID, int64_t ordinal, TKRVRecordID& recordID);
  // Repair: the index is built again from a scan of every page of the file (10512 for a
  // table whose records do not fit a page with its bitmap); RecordCount follows.
  void RebuildPageIndex(int32_t sessionID, std::string_view tableName);
  // 20292 when the index's counts do not add up to RecordCount.
  void CheckRecordCount(int32_t sessionID) { pageIndex_.CheckRecordCount(sessionID, FRecordCount); }

  // The 4-byte stream part of the table's metadata: the index root.
  void SaveToStream(TKRVStream& stream) const;
  void LoadFromStream(TKRVStream& stream);
  // The counters as the most-updated file holds them.
  void SetCounters(int64_t recordCount, int32_t version) noexcept {
    FRecordCount = recordCount;
    FVersion = version;
  }

  // Whether a fetched page may be read as one of this table's record pages.
  bool PageAccepted(const uint8_t* page) const;
  int32_t RecordsPerPage() const noexcept { return recordsPerPage_; }
  int32_t RecordSize() const noexcept { return recordSize_; }
  int32_t TableID() const noexcept { return tableID_; }
  TKRVBTreeRecordPageIndex& PageIndex() noexcept { return pageIndex_; }
  // The highest page in the index, -1 without one.
  int32_t LastPage(int32_t sessionID) { return pageIndex_.LastPage(sessionID); }

 private:
  TKRVSmallRecordPage Slots(uint8_t* pageData) const;
  // Reads slot `slot` of `page` into the request and answers found.
  void Found(TKRVRecordRequest& request, int32_t pageNo, const TKRVSmallRecordPage& page, int32_t slot) const;
  // The first used slot from page `pageNo` on (forward) or back (backward), following the
  // index; the request's result is end / beginning of table when there is none.
  void WalkFrom(int32_t sessionID, TKRVRecordRequest& request, int32_t pageNo, bool forward);
  // The page after / before `pageNo` in the index, also when `pageNo` has left it; -1 at
  // the end.
  int32_t NeighbourPage(int32_t sessionID, int32_t pageNo, bool forward);
  bool RemoveRecord(int32_t sessionID, const TKRVRecordID& recordID);

  TKRVDiskPageManager& pages_;
  const TKRVFieldDefs& fieldDefs_;
  int32_t tableID_;
  int32_t recordSize_;
  int32_t recordsPerPage_;
  KRVBuffer scratch_;
  TKRVBTreeRecordPageIndex pageIndex_;
  int32_t versionBeforeInsert_ = 0;
};

}  // namespace korvel
