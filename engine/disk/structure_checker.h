// The structural checker of a database file: reads the file's raw bytes, without the page
// manager, the caches or any navigation of the engine, and reports what is wrong with it.
//
// Errors (the file is damaged):
//   - a header that no file can have, a State other than 2, a page area past the file's end,
//     a rollback journal beside the file (it must be recovered by opening the file first);
//   - a PFS or EAM page that is missing or of the wrong type, or whose own bit is clear;
//   - a page reached from the system structures that is outside the page area, a system
//     page, marked free, reached twice, of the wrong type, without the "KRVP" signature,
//     carrying the stamp of a freed page, or whose data checksum does not match;
//   - an internal file whose chain is not as long as its size says, loops, or whose content
//     does not decode (directory entries, table list entries, compressed content);
//   - whatever a table content walker reports.
// Warnings (space is wasted, nothing is lost): pages marked used that nothing reaches
// (leaks, which a crash before a commit can leave), bits set past the page area, and EAM
// values that disagree with the PFS bits (hints the next allocation in the extent mends).
//
// A table's own content (record pages, index trees, BLOBs) is reached through an
// IKRVTableContentWalker given by the layer that stores it; without one, the pages a table's
// content uses cannot be told from leaks, which the report says.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/disk/table_list_file.h"

namespace korvel {

struct TKRVCheckFinding {
  enum class TSeverity : uint8_t { Error, Warning };
  TSeverity Severity = TSeverity::Error;
  // The page concerned, or -1.
  int32_t PageNo = -1;
  std::string Text;
};

struct TKRVCheckReport {
  std::vector<TKRVCheckFinding> Findings;
  int32_t TotalPageCount = 0;
  int32_t ReachedPages = 0;
  int32_t UsedPages = 0;

  bool Ok() const;
  int ErrorCount() const;
  // "ok", or one line a finding: "error: page 7: ..." / "warning: ...".
  std::vector<std::string> Lines() const;
};

// Raw pages of the file being checked.
class TKRVRawPages {
 public:
  virtual ~TKRVRawPages() = default;
  virtual int PageSize() const = 0;
  virtual int32_t TotalPageCount() const = 0;
  // The bytes of a page of the page area; false outside it or when the file is too short.
  virtual bool Read(int32_t pageNo, std::vector<uint8_t>& bytes) const = 0;
};

class IKRVTableContentWalker {
 public:
  virtual ~IKRVTableContentWalker() = default;
  // Claims every page the table's content uses, with the page type it must have, and adds
  // a text to `problems` for whatever it finds wrong.
  virtual void Walk(const TKRVTableListEntry& table, const TKRVRawPages& pages,
                    const std::function<void(int32_t pageNo, uint16_t pageType)>& claim,
                    std::vector<std::string>& problems) = 0;
};

TKRVCheckReport CheckDatabaseFile(const std::string& fileName, IKRVTableContentWalker* walker = nullptr);

// The content of a transacted internal file read from raw pages, for walkers: false (with
// a reason) when the chain or its content is damaged.
bool ReadRawTransactedFile(const TKRVRawPages& pages, int32_t firstPage, uint16_t pageType,
                           std::vector<uint8_t>& content, std::vector<int32_t>& chain, std::string& problem);

}  // namespace korvel
