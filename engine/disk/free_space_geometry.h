// Where the free-space map of a database file lies. With D = page size - 40 data bytes a
// page and E pages an extent:
//   P = 8 x D pages are covered by one PFS page (one bit a page), PFS page k is page k x P;
//   X = 4 x D extents are covered by one EAM page (two bits an extent), M = X x E pages;
//   EAM page j is page j x M, or j x M + 1 when j x M is a PFS page.
// Page a is a system page (a PFS or an EAM page) when a mod P = 0, or a mod M = 0, or both
// (a - 1) mod P = 0 and (a - 1) mod M = 0.
#pragma once

#include <algorithm>
#include <cstdint>

namespace korvel {

struct TKRVFreeSpaceGeometry {
  TKRVFreeSpaceGeometry(int pageSize, int extentPageCount)
      : D(pageSize - 40), E(extentPageCount), P(int64_t{8} * D), X(int64_t{4} * D), M(X * extentPageCount) {}

  int64_t D, E, P, X, M;

  bool IsSystemPage(int64_t a) const {
    return a % P == 0 || a % M == 0 || ((a - 1) % P == 0 && (a - 1) % M == 0);
  }
  int64_t PfsPage(int64_t k) const { return k * P; }
  int64_t EamPage(int64_t j) const { return j * M + ((j * M) % P == 0 ? 1 : 0); }
  // Growth: 6 pages for an empty file, else a tenth of it but at least an extent.
  int64_t GrowthStep(int64_t totalPageCount) const {
    return totalPageCount == 0 ? 6 : std::max<int64_t>(totalPageCount / 10, E);
  }
};

}  // namespace korvel
