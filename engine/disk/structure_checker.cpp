/*
 * Checks the structure of a database file without changing it, and collects errors and warnings
 * into a report. CheckDatabaseFile validates the file prefix, namely the main header, the crypto
 * header and the lock area, and flags a journal lying beside the file. It then hands a page reader
 * to Checker. Checker first loads the PFS and EAM map pages, then follows the system directory,
 * the sessions file, the table list and each table's files, claiming every page it reaches. After
 * that it counts the used pages nobody reached and compares the extent hints with the PFS bits.
 * The order matters: Claim needs the loaded PFS bitmaps, and the leak count needs every claim
 * made.
 */
#include "engine/disk/structure_checker.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "engine/common/little_endian.h"
#include "engine/disk/database_header.h"
#include "engine/disk/disk_page_header.h"
#include "engine/disk/free_space_geometry.h"
#include "engine/disk/page_types.h"
#include "engine/disk/rollback_journal.h"
#include "engine/disk/system_directory.h"
#include "engine/stream/compression.h"
#include "platform/os/posix_file.h"

namespace korvel {

namespace {

using TSeverity = TKRVCheckFinding::TSeverity;

// The header at the start of an internal file's first data area: byte 0 holds this size, bytes
// 1..4 the stored size, bytes 5..8 the uncompressed size and byte 9 the algorithm.
constexpr int kFileHeaderSize = 10;

// Reads raw pages straight from the file's page area; any page number outside 0..total-1 answers
// false.
class FilePages final : public TKRVRawPages {
 public:
  FilePages(const platform::PosixFile& file, int pageSize, int32_t total) : file_(file), pageSize_(pageSize), total_(total) {}
  int PageSize() const override { return pageSize_; }
  int32_t TotalPageCount() const override { return total_; }
  bool Read(int32_t pageNo, std::vector<uint8_t>& bytes) const override {
    if (pageNo < 0 || pageNo >= total_) return false;
    bytes.resize(static_cast<size_t>(pageSize_));
    int64_t done = 0;
    const int64_t at = kPageAreaPosition + int64_t{pageNo} * pageSize_;
    // Short reads are repeated until the page is whole; an error or end of file (a result of 0 or
    // less) makes the read fail.
    while (done < pageSize_) {
      const int64_t n = file_.ReadAt(bytes.data() + done, pageSize_ - done, at + done);
      if (n <= 0) return false;
      done += n;
    }
    return true;
  }

 private:
  const platform::PosixFile& file_;
  int pageSize_;
  int32_t total_;
};

// A type above kHighestPageType gets a numeric name, because PageTypeName would throw for it.
std::string TypeName(uint16_t type) {
  return type <= kHighestPageType ? std::string(PageTypeName(type)) : "type " + std::to_string(type);
}

// The chain of an internal file: its pages, first to last, stopping at a loop, a page that
// cannot be read or a page of another type.
bool WalkChain(const TKRVRawPages& pages, int32_t firstPage, uint16_t pageType, std::vector<int32_t>& chain,
               std::vector<uint8_t>& firstPageBytes, std::string& problem) {
  // Each page number is remembered, so the walk ends at the first repeat instead of looping. The
  // chain ends at a next pointer of -1.
  std::set<int32_t> seen;
  std::vector<uint8_t> bytes;
  for (int32_t pageNo = firstPage; pageNo != -1;) {
    if (!seen.insert(pageNo).second) {
      problem = "its chain loops back to page " + std::to_string(pageNo);
      return false;
    }
    if (!pages.Read(pageNo, bytes)) {
      problem = "its chain names page " + std::to_string(pageNo) + ", which is not in the page area";
      return false;
    }
    const uint16_t type = LoadU16(bytes.data() + kPageTypeOffset);
    if (type != pageType) {
      problem = "page " + std::to_string(pageNo) + " of its chain is a " + TypeName(type) + ", not a " + TypeName(pageType);
      return false;
    }
    // The first page's bytes are kept so that callers can read the file header without reading the
    // page again.
    if (chain.empty()) firstPageBytes = bytes;
    chain.push_back(pageNo);
    // A page is appended only after its checks pass, so on failure the chain holds the valid part,
    // which callers still claim.
    pageNo = LoadI32(bytes.data() + kPageNextOffset);
  }
  return true;
}

}  // namespace

// Warnings never make a report fail; only findings of Error severity count.
bool TKRVCheckReport::Ok() const { return ErrorCount() == 0; }

int TKRVCheckReport::ErrorCount() const {
  return static_cast<int>(std::count_if(Findings.begin(), Findings.end(),
                                        [](const TKRVCheckFinding& f) { return f.Severity == TSeverity::Error; }));
}

std::vector<std::string> TKRVCheckReport::Lines() const {
  std::vector<std::string> lines;
  for (const TKRVCheckFinding& f : Findings) {
    std::string line = f.Severity == TSeverity::Error ? "error: " : "warning: ";
    // A page number of -1 marks a finding about the whole file, which is printed without a page.
    if (f.PageNo >= 0) line += "page " + std::to_string(f.PageNo) + ": ";
    lines.push_back(line + f.Text);
  }
  // "ok" goes first, ahead of any warnings.
  if (Ok()) lines.insert(lines.begin(), "ok");
  return lines;
}

bool ReadRawTransactedFile(const TKRVRawPages& pages, int32_t firstPage, uint16_t pageType,
                           std::vector<uint8_t>& content, std::vector<int32_t>& chain, std::string& problem) {
  // The chain is walked and type-checked first, and only then is the file header read from its
  // first page.
  std::vector<uint8_t> first;
  if (!WalkChain(pages, firstPage, pageType, chain, first, problem)) return false;
  const int64_t dataSize = pages.PageSize() - kDiskPageHeaderSize;
  const uint8_t* header = first.data() + kDiskPageHeaderSize;
  const int32_t stored = LoadI32(header + 1), uncompressed = LoadI32(header + 5);
  const uint8_t algorithm = header[9];
  // Algorithm 0 means the payload is stored as it is, so its stored and uncompressed sizes must be
  // equal.
  if (header[0] != kFileHeaderSize || stored < 0 || uncompressed < 0 || algorithm > 3 ||
      (algorithm == 0 && stored != uncompressed)) {
    problem = "its file header is damaged";
    return false;
  }
  // This is the number of pages needed for the header plus the stored bytes, rounded up. With a
  // data area of 4000 bytes, stored 7990 fills exactly 2 pages and stored 7991 needs 3.
  const int64_t wanted = (int64_t{stored} + kFileHeaderSize + dataSize - 1) / dataSize;
  if (wanted != static_cast<int64_t>(chain.size())) {
    problem = "its chain has " + std::to_string(chain.size()) + " pages, its size needs " + std::to_string(wanted);
    return false;
  }
  std::vector<uint8_t> payload;
  payload.reserve(static_cast<size_t>(stored));
  std::vector<uint8_t> bytes;
  // Only the first page carries the file header; payload bytes on later pages start at offset 0 of
  // the data area.
  int64_t offset = kFileHeaderSize;
  for (int32_t pageNo : chain) {
    pages.Read(pageNo, bytes);
    // Each page gives what is left of the stored size, up to the room in its data area.
    const int64_t piece = std::min<int64_t>(stored - static_cast<int64_t>(payload.size()), dataSize - offset);
    payload.insert(payload.end(), bytes.begin() + kDiskPageHeaderSize + offset,
                   bytes.begin() + kDiskPageHeaderSize + offset + piece);
    offset = 0;
  }
  if (algorithm == 0) {
    content = std::move(payload);
    return true;
  }
  // produced is preset to the expected size and must still equal it after decompression. A
  // compressed file with an uncompressed size of 0 is rejected.
  int64_t produced = uncompressed;
  KRVBuffer plain;
  if (uncompressed == 0 ||
      !DecompressBuffer(static_cast<TKRVCompressionAlgorithm>(algorithm), payload.data(), stored, produced, plain) ||
      produced != uncompressed) {
    problem = "its compressed content does not decompress to its size";
    return false;
  }
  content.assign(plain.data(), plain.data() + produced);
  return true;
}

namespace {

// Holds the map pages it loaded and the set of pages reached so far; each check appends findings
// to the shared report.
class Checker {
 public:
  Checker(TKRVCheckReport& report, const TKRVRawPages& pages, const TKRVMainHeader& header,
          IKRVTableContentWalker* walker)
      : report_(report), pages_(pages), header_(header), g_(header.PageSize, header.ExtentPageCount), walker_(walker) {}

  // The maps come first because Used reads them; the leak and extent checks need every Claim to
  // have been made.
  void Run() {
    ReadMaps();
    CheckSystemStructures();
    CheckUnreached();
    CheckExtentHints();
  }

 private:
  void Error(int32_t pageNo, std::string text) { report_.Findings.push_back({TSeverity::Error, pageNo, std::move(text)}); }
  void Warning(int32_t pageNo, std::string text) {
    report_.Findings.push_back({TSeverity::Warning, pageNo, std::move(text)});
  }

  bool Used(int64_t pageNo) const {
    // PFS page k covers pages k x P up to (k + 1) x P - 1; a page whose PFS page failed to load
    // counts as free.
    const auto it = pfs_.find(pageNo / g_.P);
    if (it == pfs_.end()) return false;
    const int64_t bit = pageNo % g_.P;
    // The bitmap starts right after the page header, with bit pageNo mod P stored least
    // significant first.
    return (it->second[static_cast<size_t>(kDiskPageHeaderSize + bit / 8)] >> (bit % 8)) & 1;
  }

  // A map page: present, of its type, signed and intact.
  bool ReadMapPage(int64_t pageNo, uint16_t type, std::vector<uint8_t>& bytes) {
    if (!pages_.Read(static_cast<int32_t>(pageNo), bytes)) {
      Error(static_cast<int32_t>(pageNo), "the " + TypeName(type) + " cannot be read");
      return false;
    }
    // Only the first failed check is reported, in the order signature or type, then checksum.
    if (!HasPageSignature(bytes.data()) || LoadU16(bytes.data() + kPageTypeOffset) != type) {
      Error(static_cast<int32_t>(pageNo), "should be a " + TypeName(type));
      return false;
    }
    if (!PlainPageIntact(bytes.data(), pages_.PageSize())) {
      Error(static_cast<int32_t>(pageNo), "the checksum of its data does not match");
      return false;
    }
    return true;
  }

  void ReadMaps() {
    const int64_t total = header_.TotalPageCount;
    std::vector<uint8_t> bytes;
    // Only map pages that pass ReadMapPage are stored, so later checks skip the ranges of damaged
    // map pages.
    for (int64_t k = 0; g_.PfsPage(k) < total; ++k)
      if (ReadMapPage(g_.PfsPage(k), ptPFS, bytes)) pfs_[k] = bytes;
    for (int64_t j = 0; j * g_.M < total; ++j)
      if (ReadMapPage(g_.EamPage(j), ptEAM, bytes)) eam_[j] = bytes;
    // UsedPages counts used ordinary pages. Map pages must themselves be marked used, which is
    // checked only where their PFS page loaded.
    for (int64_t page = 0; page < total; ++page) {
      if (!g_.IsSystemPage(page)) {
        if (Used(page)) ++report_.UsedPages;
        continue;
      }
      if (pfs_.count(page / g_.P) != 0 && !Used(page)) Error(static_cast<int32_t>(page), "a map page marked free");
    }
    // Bits past the page area: left by allocations whose header never reached the disk.
    int64_t beyond = 0;
    // Each loaded PFS page is scanned from the larger of the page count and its first covered page
    // to the end of its range.
    for (const auto& [k, b] : pfs_)
      for (int64_t page = std::max(total, k * g_.P); page < (k + 1) * g_.P; ++page)
        if (!g_.IsSystemPage(page) && Used(page)) ++beyond;
    if (beyond > 0) Warning(-1, std::to_string(beyond) + " pages past the page area are marked used");
  }

  // Claims a reached page: it must be a page in use of the given type, reached once.
  void Claim(int32_t pageNo, uint16_t type, const std::string& owner) {
    // The checks run in order: range, map page, repeat, used bit, read, then content. A page
    // reached twice is reported and not checked again.
    if (pageNo < 0 || pageNo >= header_.TotalPageCount) {
      Error(pageNo, owner + " names a page outside the page area");
      return;
    }
    if (g_.IsSystemPage(pageNo)) {
      Error(pageNo, owner + " names a map page");
      return;
    }
    if (!reached_.insert(pageNo).second) {
      Error(pageNo, "reached twice (again from " + owner + ")");
      return;
    }
    // A page marked free is still checked further, so a damaged page is reported as well.
    if (!Used(pageNo)) Error(pageNo, owner + " uses it, but it is marked free");
    std::vector<uint8_t> bytes;
    if (!pages_.Read(pageNo, bytes)) {
      Error(pageNo, "cannot be read");
      return;
    }
    const uint16_t found = LoadU16(bytes.data() + kPageTypeOffset);
    const int32_t stamp = LoadI32(bytes.data() + kPageStampOffset);
    // Only the first content fault is reported, in the order signature, type, freed stamp, stamp
    // range, then checksum.
    if (!HasPageSignature(bytes.data()))
      Error(pageNo, "has no page signature (" + owner + ")");
    else if (found != type)
      Error(pageNo, "is a " + TypeName(found) + ", " + owner + " needs a " + TypeName(type));
    else if (stamp == kFreedPageStamp)
      Error(pageNo, "carries the stamp of a freed page (" + owner + ")");
    else if (stamp < 0 || stamp > kHighestWrittenStamp)
      Error(pageNo, "has an impossible stamp " + std::to_string(stamp));
    else if (!PlainPageIntact(bytes.data(), pages_.PageSize()))
      Error(pageNo, "the checksum of its data does not match (" + owner + ")");
  }

  bool TransactedFile(int32_t firstPage, uint16_t type, const std::string& name, std::vector<uint8_t>& content) {
    std::vector<int32_t> chain;
    std::string problem;
    const bool ok = ReadRawTransactedFile(pages_, firstPage, type, content, chain, problem);
    // The chain's pages are claimed even when reading fails, so that a damaged file's pages are
    // not also counted as leaked.
    for (int32_t pageNo : chain) Claim(pageNo, type, name);
    if (!ok) Error(firstPage, name + ": " + problem);
    return ok;
  }

  // The file's content is not read; only its header's size byte and stored size are checked
  // against what the chain can hold.
  void DirectFile(int32_t firstPage, uint16_t type, const std::string& name) {
    std::vector<int32_t> chain;
    std::vector<uint8_t> first;
    std::string problem;
    const bool ok = WalkChain(pages_, firstPage, type, chain, first, problem);
    for (int32_t pageNo : chain) Claim(pageNo, type, name);
    if (!ok) {
      Error(firstPage, name + ": " + problem);
      return;
    }
    const uint8_t* header = first.data() + kDiskPageHeaderSize;
    // capacity is the total of the chain's data areas minus the file header, e.g. 3 pages with
    // 4000-byte data areas hold 11990 bytes.
    const int64_t capacity = static_cast<int64_t>(chain.size()) * (pages_.PageSize() - kDiskPageHeaderSize) - kFileHeaderSize;
    const int32_t size = LoadI32(header + 1);
    if (header[0] != kFileHeaderSize || size < 0 || size > capacity) Error(firstPage, name + ": its file header is damaged");
  }

  void CheckSystemStructures() {
    // The system directory's first page must lie inside the page area before anything can be read.
    if (header_.TotalPageCount <= TKRVSystemDirectory::kSystemDirectoryPageNo) {
      Error(-1, "the file has no system directory");
      return;
    }
    std::vector<uint8_t> directory;
    if (!TransactedFile(TKRVSystemDirectory::kSystemDirectoryPageNo, ptFileSystemDirectory, "the system directory",
                        directory))
      return;
    if (directory.size() % TKRVSystemDirectory::kEntrySize != 0) {
      Error(TKRVSystemDirectory::kSystemDirectoryPageNo, "the system directory does not hold whole entries");
      return;
    }
    int32_t tablesPage = -1, sessionsPage = -1;
    // Each entry is kEntrySize bytes long, with its kind in byte 0 and its first page as an i32
    // from byte 1.
    for (size_t i = 0; i < directory.size(); i += TKRVSystemDirectory::kEntrySize) {
      const uint8_t kind = directory[i];
      const int32_t first = LoadI32(&directory[i + 1]);
      // Only the first table-list entry and the first sessions entry are used; any later entry of
      // the same kind, and any unknown kind, is an error.
      if (kind == TKRVSystemDirectory::kTableListKind && tablesPage < 0) tablesPage = first;
      else if (kind == TKRVSystemDirectory::kActiveSessionsKind && sessionsPage < 0) sessionsPage = first;
      else Error(TKRVSystemDirectory::kSystemDirectoryPageNo, "the system directory has an unknown or repeated entry");
    }
    if (sessionsPage < 0) Error(-1, "the system directory names no active sessions file");
    else DirectFile(sessionsPage, ptActiveSessionList, "the active sessions file");
    if (tablesPage < 0) {
      Error(-1, "the system directory names no table list");
      return;
    }
    std::vector<uint8_t> list;
    if (!TransactedFile(tablesPage, ptTableList, "the table list", list)) return;
    std::vector<TKRVTableListEntry> tables;
    // Decode throws on a malformed list; the error is reported here and the tables are not
    // checked.
    try {
      tables = TKRVTableListFile::Decode(list);
    } catch (const std::exception&) {
      Error(tablesPage, "the table list does not hold whole, named entries");
      return;
    }
    tables_ = static_cast<int>(tables.size());
    std::set<int32_t> ids;
    for (const TKRVTableListEntry& t : tables) {
      const std::string name = "table '" + t.Name + "'";
      // A repeated id is reported, but that table's files are still checked.
      if (!ids.insert(t.TableID).second) Error(tablesPage, name + " has the id of another table");
      std::vector<uint8_t> content;
      // content is only needed for the read to succeed and is overwritten by the counters read
      // that follows.
      TransactedFile(t.MetadataPageNo, ptTableMetaData, name + " metadata", content);
      TransactedFile(t.MostUpdatedPageNo, ptTableMostUpdated, name + " counters", content);
      DirectFile(t.LocksPageNo, ptTableLocks, name + " locks");
      // Without a walker, the pages holding table content are never claimed, which CheckUnreached
      // takes into account.
      if (walker_ == nullptr) continue;
      std::vector<std::string> problems;
      // Each page the walker reports is claimed under the table's name; the walker's own problems
      // become file-wide errors.
      walker_->Walk(t, pages_, [&](int32_t pageNo, uint16_t type) { Claim(pageNo, type, name); }, problems);
      for (std::string& p : problems) Error(-1, name + ": " + p);
    }
  }

  void CheckUnreached() {
    // ReachedPages counts distinct claimed pages, since a page claimed a second time is not
    // inserted again.
    report_.ReachedPages = static_cast<int32_t>(reached_.size());
    int64_t leaked = 0;
    for (int64_t page = 0; page < header_.TotalPageCount; ++page)
      if (!g_.IsSystemPage(page) && Used(page) && reached_.count(static_cast<int32_t>(page)) == 0) ++leaked;
    if (leaked == 0) return;
    // Unreached pages are only a warning, and their wording tells whether table content was left
    // out of the walk.
    if (tables_ > 0 && walker_ == nullptr)
      Warning(-1, std::to_string(leaked) + " used pages are not reached (table content was not walked)");
    else
      Warning(-1, std::to_string(leaked) + " used pages are not reached by anything (leaked)");
  }

  void CheckExtentHints() {
    int64_t wrong = 0;
    // EAM page j covers X extents of E pages each; extents whose EAM page did not load are
    // skipped.
    for (int64_t extent = 0; extent * g_.E < header_.TotalPageCount; ++extent) {
      const auto it = eam_.find(extent / g_.X);
      if (it == eam_.end()) continue;
      const int64_t index = extent % g_.X;
      // Each extent has 2 bits, 4 to a byte, lowest first: index 6 is bits 4..5 of byte 1 of the
      // data area.
      const int value = (it->second[static_cast<size_t>(kDiskPageHeaderSize + index / 4)] >> (2 * (index % 4))) & 3;
      bool full = true;
      for (int64_t page = extent * g_.E; page < (extent + 1) * g_.E && full; ++page) full = Used(page);
      // A value of 3 must match an extent whose pages are all used, and values 1 and 2 must match
      // one that is not full; a value of 0 is never counted.
      if ((value == 3) != full && value != 0) ++wrong;
    }
    if (wrong > 0) Warning(-1, std::to_string(wrong) + " extents have an EAM value that the PFS bits contradict");
  }

  TKRVCheckReport& report_;
  const TKRVRawPages& pages_;
  const TKRVMainHeader& header_;
  TKRVFreeSpaceGeometry g_;
  IKRVTableContentWalker* walker_;
  // Maps each map page's index to its bytes, holding only pages that passed ReadMapPage.
  std::map<int64_t, std::vector<uint8_t>> pfs_, eam_;
  std::set<int32_t> reached_;
  int tables_ = 0;
};

}  // namespace

// Problems with the file itself or with its prefix stop the check early; only once the header is
// sane are the pages checked.
TKRVCheckReport CheckDatabaseFile(const std::string& fileName, IKRVTableContentWalker* walker) {
  TKRVCheckReport report;
  auto error = [&](std::string text) { report.Findings.push_back({TSeverity::Error, -1, std::move(text)}); };
  platform::PosixFile file;
  if (const int e = file.Open(fileName, platform::FileAccess::Read, platform::FileCreation::OpenExisting)) {
    error("cannot open the file: " + platform::SystemErrorText(e));
    return report;
  }
  bool journal = false;
  // A journal beside the file is reported as an error, but the check still goes on.
  platform::PathExists(JournalPathFor(fileName), journal);
  if (journal) error("a rollback journal lies beside the file: open the database to recover it first");
  int64_t size = 0;
  file.Size(size);
  uint8_t prefix[kFilePrefixSize] = {};
  // The prefix must be read in full before its header can be decoded.
  if (size < kFilePrefixSize || file.ReadAt(prefix, kFilePrefixSize, 0) != kFilePrefixSize) {
    error("the file is shorter than the database header");
    return report;
  }
  const TKRVMainHeader header = TKRVMainHeader::Decode(prefix);
  if (!header.HasSignature()) {
    error("the file does not start with a database header");
    return report;
  }
  // Sane must accept the header before its page count and page size are used to read any page.
  if (!header.Sane(0, size)) {
    error("the header holds values no database can have, or a page area past the end of the file");
    return report;
  }
  report.TotalPageCount = header.TotalPageCount;
  if (header.State != kStateConsistent) error("the header says a commit was writing pages (State " + std::to_string(header.State) + ")");
  if (!(header.Version >= kOldFormatVersion)) error("the file is of an old format");
  const TKRVCryptoHeader crypto = TKRVCryptoHeader::Decode(prefix + kCryptoHeaderPosition);
  if (crypto.Size != kCryptoHeaderSize || (header.Encrypted != 0 && crypto.CryptoAlgorithm > kHighestCryptoAlgorithm))
    error("the crypto header is damaged");
  if (LoadU16(prefix + kLockAreaPosition) != kLockAreaSize) error("the lock area is damaged");
  // The page reader is bounded by the header's page count, so a chain pointer past it reads as
  // missing.
  FilePages pages(file, header.PageSize, header.TotalPageCount);
  Checker(report, pages, header, walker).Run();
  return report;
}

}  // namespace korvel
