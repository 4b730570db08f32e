// TKRVDiskTableContentWalker: the structural checker's view of a disk table's content, read
// from raw pages without the engine's navigation. From the table's metadata it takes the
// roots of the record page index, the BLOB page index and every persistent index, and it
// claims:
//   - every page of those trees (type 12), walking inner nodes down to the leaves, which
//     must lie at one depth and each be reached once;
//   - every record page the record page index lists (type 10, owned by the table), whose
//     occupancy must equal the count the index holds for it, the counts adding up to the
//     table's RecordCount;
//   - every BLOB page the records refer to (type 11, owned by the table): a small value's
//     page must hold the value's id and the BLOB page index the bytes the page uses; a
//     large value's data and list pages must be as many as its size needs.
// Whatever does not hold is reported as a problem of the table.
#pragma once

#include "engine/disk/structure_checker.h"

namespace korvel {

class TKRVDiskTableContentWalker : public IKRVTableContentWalker {
 public:
  void Walk(const TKRVTableListEntry& table, const TKRVRawPages& pages,
            const std::function<void(int32_t pageNo, uint16_t pageType)>& claim,
            std::vector<std::string>& problems) override;
};

}  // namespace korvel
