/*
 * Keeps a database file's free-space map: PFS pages hold one used bit per page and EAM pages a
 * two-bit state per extent, at the places TKRVFreeSpaceGeometry gives. Each operation gathers the
 * map pages it touches in a TMapPages, which reads each page once and writes the changed ones back
 * on Flush. Allocating and freeing run under the header lock after rereading the main header.
 * Every PFS bit change is followed by a recount of its extent's EAM state. Map pages are flushed
 * before the header, which is written only when its counts changed.
 */
#include "engine/disk/free_space_manager.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/common/exception.h"
#include "engine/common/little_endian.h"
#include "engine/disk/disk_page_header.h"
#include "engine/disk/disk_page_manager.h"
#include "engine/disk/page_types.h"

namespace korvel {

namespace {

constexpr int kSystemPageReadError = 10474;
constexpr int kSystemPageWriteError = 10469;

}  // namespace

// The PFS and EAM pages one operation reads and changes, each read once and written back
// (in page order) only when a byte of it changed.
class TKRVDatabaseFreeSpaceManager::TMapPages {
 public:
  explicit TMapPages(TKRVDiskPageManager& pages) : pages_(pages) {}

  // The data area of a map page, read and type-checked on first use.
  uint8_t* Data(int64_t pageNo, uint16_t type, int wrongTypeError) {
    TPage& p = Find(pageNo);
    // Empty bytes mean the page has not been read; a page made by Create is never read from the
    // file.
    if (p.Bytes.empty()) {
      p.Bytes.resize(pages_.PageSize());
      pages_.ReadRawPage(static_cast<int32_t>(pageNo), p.Bytes.data(), kSystemPageReadError);
      // A page without the signature is checked as if its type were 0, before its stored type is
      // checked.
      if (!HasPageSignature(p.Bytes.data())) CheckPageType(0, type, wrongTypeError);
      CheckPageType(LoadU16(p.Bytes.data() + kPageTypeOffset), type, wrongTypeError);
    }
    return p.Bytes.data() + kDiskPageHeaderSize;
  }
  // A new map page of `type` whose data byte 0 is 1.
  void Create(int64_t pageNo, uint16_t type) {
    TPage& p = Find(pageNo);
    p.Bytes.assign(pages_.PageSize(), 0);
    uint8_t* b = p.Bytes.data();
    std::memcpy(b, "KRVP", 4);
    StoreU16(b + kPageTypeOffset, type);
    StoreI32(b + kPageNextOffset, -1);
    StoreI32(b + kPageOwnerOffset, -1);
    StoreI32(b + 26, -1);
    // For a PFS page, bit 0 of byte 0 stands for the PFS page itself (PFS page k is page k x P),
    // so it starts out used. For an EAM page, the same byte gives extent 0 of its group state 1.
    b[kDiskPageHeaderSize] = 1;
    p.Changed = true;
  }
  // Set needs the page already read by Data or made by Create: it indexes Bytes directly, and
  // Bytes is empty until then.
  void Set(int64_t pageNo, size_t byte, uint8_t value) {
    TPage& p = Find(pageNo);
    uint8_t& b = p.Bytes[kDiskPageHeaderSize + byte];
    if (b != value) {
      b = value;
      p.Changed = true;
    }
  }
  // Writes the changed pages; answers whether there were any.
  bool Flush() {
    std::sort(pages.begin(), pages.end(), [](const TPage& a, const TPage& b) { return a.PageNo < b.PageNo; });
    bool any = false;
    for (TPage& p : pages) {
      if (!p.Changed) continue;
      pages_.WriteRawPage(static_cast<int32_t>(p.PageNo), p.Bytes.data(), kSystemPageWriteError, true);
      p.Changed = false;
      any = true;
    }
    return any;
  }

 private:
  struct TPage {
    int64_t PageNo;
    std::vector<uint8_t> Bytes;
    bool Changed = false;
  };
  TPage& Find(int64_t pageNo) {
    for (TPage& p : pages)
      if (p.PageNo == pageNo) return p;
    pages.push_back(TPage{pageNo, {}, false});
    return pages.back();
  }

  TKRVDiskPageManager& pages_;
  // Searched linearly. Growing this vector moves TPages, and a moved byte vector keeps its buffer,
  // so pointers from Data stay valid; a TPage& from Find does not outlast the next Find or Flush.
  std::vector<TPage> pages;
};

TKRVDatabaseFreeSpaceManager::TKRVDatabaseFreeSpaceManager(TKRVDiskPageManager& pages, int pageSize,
                                                           int extentPageCount)
    : pages_(pages), geometry_(pageSize, extentPageCount) {}

void TKRVDatabaseFreeSpaceManager::CheckNotSystemPage(int32_t pageNo) const {
  if (IsSystemPage(pageNo)) throw KRVError(30434, pageNo);
}

int32_t TKRVDatabaseFreeSpaceManager::GetGrowthStep() const {
  return static_cast<int32_t>(geometry_.GrowthStep(pages_.header_.TotalPageCount));
}

int32_t TKRVDatabaseFreeSpaceManager::AllocatePageNumber() {
  // The header lock covers the whole allocation, and ReadHeader reloads header_ before any count
  // is used.
  TKRVHeaderLock lock(pages_, 20231);
  pages_.ReadHeader();
  TKRVMainHeader& h = pages_.header_;
  const int32_t headerTotal = h.TotalPageCount, headerLast = h.LastUsedPageNo;
  TMapPages maps(pages_);
  int32_t result = -1;
  bool grew = false;
  // A LastUsedPageNo of -1 skips the search, and the file grows instead.
  if (h.LastUsedPageNo != -1) {
    // The group holding the last page is searched first, then groups 0 up to it. With page size
    // 8192 and 8-page extents, M = 260864, so for 1000 pages last = 0 and only group 0 is
    // searched.
    const int64_t last = std::max<int64_t>(h.TotalPageCount - 1, 0) / geometry_.M;
    result = SearchGroup(maps, last);
    for (int64_t g = 0; result < 0 && g < last; ++g) result = SearchGroup(maps, g);
  }
  if (result >= 0) {
    MarkPage(maps, result, true);
  } else {
    result = Grow(maps);
    grew = true;
  }
  // max, because Grow sets LastUsedPageNo itself, and a page found by the search may lie below it.
  h.LastUsedPageNo = std::max(h.LastUsedPageNo, result);
  maps.Flush();
  // The header says the file is larger only once the file and its new map pages are on
  // disk, so a crash can never leave a page area that the file does not hold.
  if (grew) pages_.SyncData();
  if (h.TotalPageCount != headerTotal || h.LastUsedPageNo != headerLast) pages_.WriteHeader();
  return result;
}

int32_t TKRVDatabaseFreeSpaceManager::SearchGroup(TMapPages& maps, int64_t group) {
  const TKRVFreeSpaceGeometry& g = geometry_;
  const int64_t total = pages_.header_.TotalPageCount;
  const int64_t eam = g.EamPage(group);
  // The group's EAM page lies past the file, so the group has no pages yet.
  if (eam >= total) return -1;
  const uint8_t* data = maps.Data(eam, ptEAM, 30423);
  int64_t extent = -1;
  for (int64_t i = 0; i < g.D && extent < 0; ++i) {
    if (data[i] == 0xFF) continue;
    // Only the first byte that is not full is looked at.
    for (int pair = 0; pair < 4; ++pair) {
      // The high bit of a pair is set in states 2 and 3, so only states 0 and 1 qualify.
      if (((data[i] >> (2 * pair)) & 2) == 0) {
        extent = group * g.X + i * 4 + pair;
        break;
      }
    }
    if (extent < 0) return -1;
  }
  if (extent < 0) return -1;
  // The PFS pages that cover the extent's pages: with E = 8, extent 5 holds pages 40..47, so first
  // = last = 0. `last` is then lowered past PFS pages beyond the file.
  const int64_t first = extent * g.E / g.P;
  int64_t last = ((extent + 1) * g.E - 1) / g.P;
  while (last >= first && last * g.P >= total) --last;
  int32_t result = -1;
  for (int64_t k = first; k <= last; ++k) {
    const uint8_t* pfs = maps.Data(g.PfsPage(k), ptPFS, 30423);
    // Each PFS page is scanned from its first data byte, not from the extent's pages. The lowest
    // clear bit of its first byte below 0xFF gives a page, kept only when it is inside the file,
    // and a later k replaces an earlier answer.
    for (int64_t i = 0; i < g.D; ++i) {
      if (pfs[i] == 0xFF) continue;
      int bit = 0;
      while (pfs[i] & (1 << bit)) ++bit;
      const int64_t page = k * g.P + i * 8 + bit;
      if (page < total) result = static_cast<int32_t>(page);
      break;
    }
  }
  return result;
}

int32_t TKRVDatabaseFreeSpaceManager::Grow(TMapPages& maps) {
  const TKRVFreeSpaceGeometry& g = geometry_;
  TKRVMainHeader& h = pages_.header_;
  const int64_t oldTotal = h.TotalPageCount;
  // The first page after the last used one that is not a map page. From -1, page 0 is PFS page 0
  // and page 1 is EAM page 0, so the candidate is 2.
  int64_t candidate = int64_t{h.LastUsedPageNo} + 1;
  while (g.IsSystemPage(candidate)) ++candidate;
  int64_t step = g.GrowthStep(oldTotal);
  // The step is widened until the file holds the candidate, then until its last page is not a map
  // page. An empty file gets total 6, so PFS page 0 and EAM page 1 are new.
  if (candidate >= oldTotal + step) step = candidate - oldTotal + 1;
  while (g.IsSystemPage(oldTotal + step - 1)) ++step;
  if (oldTotal + step > INT32_MAX) throw KRVError(10471, static_cast<int64_t>(oldTotal + step));
  pages_.GrowFile(static_cast<int32_t>(step));
  const int64_t total = h.TotalPageCount;

  // Every map page at or past the old end is new: one that a truncation cut off earlier
  // is built again as well.
  std::vector<int64_t> newPfs, newEam;
  for (int64_t k = 0; g.PfsPage(k) < total; ++k)
    if (g.PfsPage(k) >= oldTotal) newPfs.push_back(g.PfsPage(k));
  for (int64_t j = 0; j * g.M < total; ++j)
    if (g.EamPage(j) >= oldTotal) newEam.push_back(g.EamPage(j));
  for (int64_t p : newPfs) maps.Create(p, ptPFS);
  for (int64_t p : newEam) maps.Create(p, ptEAM);
  // Raised before any marking: RecomputeExtent counts pages under a PFS page past LastUsedPageNo
  // as free without reading it, so from -1 even the new PFS page 0 would be skipped.
  h.LastUsedPageNo = static_cast<int32_t>(candidate);
  for (int64_t p : newEam) {
    const uint8_t* pfs = maps.Data(p / g.P * g.P, ptPFS, 30424);
    const int64_t bit = p % g.P;
    // The bit of an EAM page that a truncation cut off may still be set.
    if ((pfs[bit / 8] & (1 << (bit % 8))) == 0) MarkPage(maps, p, true);
  }
  // Create sets a new PFS page's own bit without a recount, so its extent is recounted here.
  for (int64_t p : newPfs) RecomputeExtent(maps, p / g.E);
  MarkPage(maps, candidate, true);
  return static_cast<int32_t>(candidate);
}

void TKRVDatabaseFreeSpaceManager::SetPageUsed(int32_t pageNo, bool used) {
  TMapPages maps(pages_);
  MarkPage(maps, pageNo, used);
  maps.Flush();
}

void TKRVDatabaseFreeSpaceManager::MarkPage(TMapPages& maps, int64_t pageNo, bool used) {
  const TKRVFreeSpaceGeometry& g = geometry_;
  const int64_t total = pages_.header_.TotalPageCount;
  if (pageNo < 0 || pageNo >= total) throw KRVError(30430, pageNo, total);
  const int64_t pfsPage = pageNo / g.P * g.P;
  const uint8_t* pfs = maps.Data(pfsPage, ptPFS, 30424);
  const int64_t bit = pageNo % g.P;
  const uint8_t byte = pfs[bit / 8];
  const uint8_t mask = static_cast<uint8_t>(1 << (bit % 8));
  if (used && (byte & mask) != 0) throw KRVError(30425, pageNo);
  if (!used && (byte & mask) == 0) throw KRVError(30427, pageNo);
  maps.Set(pfsPage, static_cast<size_t>(bit / 8), static_cast<uint8_t>(used ? byte | mask : byte & ~mask));
  // Checked only after the PFS byte changed in the cache; a throw skips every caller's Flush, so
  // that change is never written.
  if (g.EamPage(pageNo / g.M) >= total) throw KRVError(30431, pageNo, total);
  RecomputeExtent(maps, pageNo / g.E);
}

void TKRVDatabaseFreeSpaceManager::RecomputeExtent(TMapPages& maps, int64_t extent) {
  const TKRVFreeSpaceGeometry& g = geometry_;
  const int64_t lastUsed = pages_.header_.LastUsedPageNo;
  int64_t used = 0, free = 0;
  // Stops once one used and one free page are seen, since the state is then 1.
  for (int64_t page = extent * g.E; page < (extent + 1) * g.E && (used == 0 || free == 0); ++page) {
    const int64_t pfsPage = page / g.P * g.P;
    if (pfsPage > lastUsed) {
      ++free;
      continue;
    }
    const int64_t bit = page % g.P;
    if (maps.Data(pfsPage, ptPFS, 30428)[bit / 8] & (1 << (bit % 8)))
      ++used;
    else
      ++free;
  }
  // 3 when every page is used, else 1; 0 only for an extent with no pages.
  const uint8_t value = used > 0 && free == 0 ? 3 : (used == 0 && free == 0 ? 0 : 1);
  const int64_t group = extent / g.X, index = extent % g.X;
  const int64_t eamPage = g.EamPage(group);
  const uint8_t* eam = maps.Data(eamPage, ptEAM, 30428);
  // Two bits an extent, four extents a byte: index 13 in its group is byte 3, bits 2 and 3.
  const int shift = static_cast<int>(2 * (index % 4));
  const uint8_t byte = eam[index / 4];
  maps.Set(eamPage, static_cast<size_t>(index / 4),
           static_cast<uint8_t>((byte & ~(3 << shift)) | (value << shift)));
}

bool TKRVDatabaseFreeSpaceManager::IsPageUsed(int32_t pageNo) {
  // Uses header_ as cached, with no header lock or ReadHeader. The fresh TMapPages reads the PFS
  // page from the file on each call.
  const int64_t total = pages_.header_.TotalPageCount;
  if (pageNo < 0 || pageNo >= total) throw KRVError(30430, pageNo, total);
  TMapPages maps(pages_);
  const int64_t bit = pageNo % geometry_.P;
  return (maps.Data(pageNo / geometry_.P * geometry_.P, ptPFS, 30430)[bit / 8] & (1 << (bit % 8))) != 0;
}

int32_t TKRVDatabaseFreeSpaceManager::FindLastUsedPage(TMapPages& maps) {
  const TKRVFreeSpaceGeometry& g = geometry_;
  const int64_t total = pages_.header_.TotalPageCount;
  if (total <= 0) return -1;
  // Walks back from the PFS page covering the last page, bytes and bits high to low, skipping map
  // pages, so the answer is -1 when only map pages are marked.
  for (int64_t k = (total - 1) / g.P; k >= 0; --k) {
    const uint8_t* pfs = maps.Data(g.PfsPage(k), ptPFS, 30432);
    for (int64_t i = g.D - 1; i >= 0; --i) {
      if (pfs[i] == 0) continue;
      for (int bit = 7; bit >= 0; --bit) {
        const int64_t page = k * g.P + i * 8 + bit;
        // A bit past the page area (left by a crash) never names the last page.
        if ((pfs[i] & (1 << bit)) != 0 && page < total && !g.IsSystemPage(page)) return static_cast<int32_t>(page);
      }
    }
  }
  return -1;
}

void TKRVDatabaseFreeSpaceManager::FreePageNumber(int32_t pageNo) {
  TKRVHeaderLock lock(pages_, 20232);
  pages_.ReadHeader();
  TKRVMainHeader& h = pages_.header_;
  const int32_t headerTotal = h.TotalPageCount, headerLast = h.LastUsedPageNo;
  TMapPages maps(pages_);
  MarkPage(maps, pageNo, false);
  h.LastUsedPageNo = FindLastUsedPage(maps);
  maps.Flush();
  const int64_t step = geometry_.GrowthStep(h.TotalPageCount);
  // Spare pages past the last used one are cut in whole steps: with 1000 pages and the last used
  // page 700, step = 100 and spare = 299, so 200 pages go.
  const int64_t spare = int64_t{h.TotalPageCount} - h.LastUsedPageNo - 1;
  if (spare >= step) {
    pages_.TruncatePages(static_cast<int32_t>(spare / step * step));
  } else if (h.TotalPageCount != headerTotal || h.LastUsedPageNo != headerLast) {
    pages_.WriteHeader();
  }
}

}  // namespace korvel
