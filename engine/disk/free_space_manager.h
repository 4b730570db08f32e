// TKRVDatabaseFreeSpaceManager: which pages of a database file are in use, kept in the PFS
// and EAM pages of free_space_geometry.h, with the header's TotalPageCount and
// LastUsedPageNo. Every change holds the header lock and starts from the header as it is
// on disk, so that several processes extend and use the maps consistently; PFS and EAM
// pages are read from and written to the file directly (a page is written only when one of
// its bytes changed).
//
// PFS page: bit (a mod P) of its data area, least significant first, 1 = page a in use; a
// PFS page's own bit is set. EAM page: two bits an extent, lowest pair first: 3 = every page
// in use, 1 = some page free, 0 = never examined.
//
// Allocation searches the EAM group of the last page first, then the groups before it in
// order; in a group only the first EAM byte that is not 0xFF is looked at, and in it the
// first extent whose value has its upper bit clear; the PFS pages covering that extent are
// each scanned whole for their lowest clear bit (a later PFS page's find replaces an earlier
// one's) and the page is taken when it lies in the page area. Without a free page the file
// grows by the growth step (6 pages when empty, else a tenth of the page count but at least
// an extent), new PFS and EAM pages are written for every map position at or past the old
// end, and the page after the last used one that is not a system page is taken. Freeing
// clears the bit, finds the last used page again (highest set bit of a page in the page
// area that is not a system page), and cuts the page area in whole growth steps when a
// step or more of free pages lies past it.
//
// Wrong page types raise the wrong-type message with 30423 (allocation search), 30424 (PFS
// bit), 30428 (EAM value), 30430 (use test) and 30432 (last-used search).
#pragma once

#include <cstdint>

#include "engine/disk/free_space_geometry.h"

namespace korvel {

class TKRVDiskPageManager;

class TKRVDatabaseFreeSpaceManager {
 public:
  TKRVDatabaseFreeSpaceManager(TKRVDiskPageManager& pages, int pageSize, int extentPageCount);

  // Header lock failures: 20231 allocating, 20232 freeing.
  int32_t AllocatePageNumber();
  void FreePageNumber(int32_t pageNo);
  // 30430 / 30431 for a page outside the page area, 30425 for setting a set bit, 30427 for
  // clearing a clear one.
  void SetPageUsed(int32_t pageNo, bool used);
  // 30430 for a page outside the page area.
  bool IsPageUsed(int32_t pageNo);
  bool IsSystemPage(int64_t pageNo) const { return geometry_.IsSystemPage(pageNo); }
  // 30434 "Cannot delete PFS or EAM page. PageNo=%d".
  void CheckNotSystemPage(int32_t pageNo) const;
  int32_t GetGrowthStep() const;
  const TKRVFreeSpaceGeometry& Geometry() const { return geometry_; }

  // Set while a damaged table is repaired: page ownership checks are skipped.
  bool RepairMode() const { return repairMode_; }
  void SetRepairMode(bool repair) { repairMode_ = repair; }

 private:
  class TMapPages;

  int32_t SearchGroup(TMapPages& maps, int64_t group);
  int32_t Grow(TMapPages& maps);
  void MarkPage(TMapPages& maps, int64_t pageNo, bool used);
  void RecomputeExtent(TMapPages& maps, int64_t extent);
  int32_t FindLastUsedPage(TMapPages& maps);

  TKRVDiskPageManager& pages_;
  TKRVFreeSpaceGeometry geometry_;
  bool repairMode_ = false;
};

}  // namespace korvel
