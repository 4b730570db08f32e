// For the crash driver, the tests and the fuzz target: a table entry with the three files a
// table has (compressed metadata, counters, a locks file of 12 bytes a slot for one slot),
// added in the system session; the caller commits it.
#pragma once

#include <string>
#include <vector>

#include "engine/disk/disk_database.h"
#include "engine/disk/internal_direct_file.h"
#include "engine/disk/internal_transacted_file.h"
#include "engine/disk/page_types.h"

namespace korvel {

inline TKRVTableListEntry AddSampleTable(TKRVDiskDatabase& db, const std::string& name,
                                         const std::vector<uint8_t>& metadata) {
  TKRVDiskPageManager& pages = db.PageManager();
  TKRVInternalDBTransactedAccessFile meta(pages, ptTableMetaData), counters(pages, ptTableMostUpdated);
  TKRVInternalDBDirectAccessFile locks(pages, ptTableLocks);
  meta.Create(kSystemSessionID);
  counters.Create(kSystemSessionID);
  locks.Create(12);
  meta.WriteFile(kSystemSessionID, metadata.data(), 1, 1, static_cast<int32_t>(metadata.size()));
  const TKRVTableListEntry entry{name, db.GetNextTableID(), meta.FirstPage(), counters.FirstPage(), locks.FirstPage()};
  db.AddTable(entry);
  return entry;
}

}  // namespace korvel
