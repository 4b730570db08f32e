/*
 * Turns a journal image into a single buffer and writes it at offset 0 in one call. ReadJournal
 * accepts a journal back only after it checks the file's exact size, both magic values, the header
 * checksum, the trailer checksum and the matching nonce. WriteJournal and ReadJournal walk the
 * same layout in the same order, so a change to one must be made in the other too. Any journal
 * that fails a check is reported as Incomplete with a 0 result, while errno results are kept for
 * failures of the file system itself. JournalPathFor derives the name from the database file name
 * alone, so each database has at most one journal.
 */
#include "engine/disk/rollback_journal.h"

#include <cerrno>
#include <cstring>

#include "engine/common/crc32.h"
#include "engine/common/little_endian.h"
#include "engine/disk/database_header.h"
#include "platform/os/random.h"

namespace korvel {

namespace {

constexpr char kHeaderMagic[8] = {'K', 'R', 'V', 'J', 'R', 'N', 'L', 1};
constexpr char kTrailerMagic[8] = {'K', 'R', 'V', 'J', 'E', 'N', 'D', 1};
constexpr int64_t kHeaderSize = 64;
constexpr int64_t kTrailerSize = 20;

// For example, 2 pages of 4096 bytes take 64 + kFilePrefixSize + 2 x (4 + 4096) + 20 bytes, which
// is kFilePrefixSize + 8284.
int64_t JournalSize(int64_t pageSize, int64_t pageCount) {
  return kHeaderSize + kFilePrefixSize + pageCount * (4 + pageSize) + kTrailerSize;
}

}  // namespace

std::string JournalPathFor(const std::string& databaseFileName) { return databaseFileName + "-journal"; }

int WriteJournal(IKRVFileSystem& fileSystem, const std::string& path, const TKRVJournalImage& image, bool durable) {
  const int64_t pageSize = image.PageSize;
  const int64_t count = static_cast<int64_t>(image.PageNos.size());
  // The buffer starts zero-filled, so the reserved bytes 52..59 are zero when the header CRC
  // covers them.
  std::vector<uint8_t> bytes(static_cast<size_t>(JournalSize(pageSize, count)), 0);
  uint8_t* h = bytes.data();
  // The range covers every u32 value. The same value goes to header byte 48 and trailer byte 12,
  // and ReadJournal compares the two.
  const uint32_t nonce = static_cast<uint32_t>(platform::RandomBelow(int64_t{1} << 32));
  std::memcpy(h, kHeaderMagic, 8);
  StoreU32(h + 8, static_cast<uint32_t>(kHeaderSize));
  StoreU32(h + 12, image.PageSize);
  StoreI64(h + 16, image.DatabaseOffset);
  StoreI32(h + 24, image.CommitCounter);
  StoreI32(h + 28, image.TotalPageCount);
  StoreI64(h + 32, image.FileSize);
  StoreU32(h + 40, static_cast<uint32_t>(count));
  StoreU32(h + 44, kFilePrefixSize);
  StoreU32(h + 48, nonce);
  // The header CRC is stored last because it covers bytes 0..59, including the nonce written just
  // before it.
  StoreU32(h + 60, Crc32(h, 60));
  std::memcpy(h + kHeaderSize, image.Prefix.data(), kFilePrefixSize);
  uint8_t* p = h + kHeaderSize + kFilePrefixSize;
  for (int64_t i = 0; i < count; ++i) {
    StoreI32(p, image.PageNos[static_cast<size_t>(i)]);
    std::memcpy(p + 4, image.Pages.data() + i * pageSize, static_cast<size_t>(pageSize));
    p += 4 + pageSize;
  }
  // This CRC covers the header, the prefix and every page record, and is taken before any trailer
  // byte is written, so it matches what ReadJournal recomputes over everything before the trailer.
  const uint32_t crc = Crc32(h, static_cast<size_t>(p - h));
  std::memcpy(p, kTrailerMagic, 8);
  StoreU32(p + 8, static_cast<uint32_t>(count));
  StoreU32(p + 12, nonce);
  StoreU32(p + 16, crc);

  std::unique_ptr<IKRVFile> file;
  // CreateAlways replaces any older journal of that name; if the open fails, nothing is written
  // and its errno is returned.
  if (const int e = fileSystem.Open(path, platform::FileAccess::ReadWrite, platform::FileCreation::CreateAlways, file))
    return e;
  if (const int e = WriteFully(*file, bytes.data(), static_cast<int64_t>(bytes.size()), 0)) return e;
  // The journal's data is synced before its directory, so that both its content and its name are
  // durable before a commit may touch the database.
  if (durable) {
    if (const int e = DataSyncFully(*file)) return e;
    if (const int e = SyncDirectoryFully(fileSystem, path)) return e;
  }
  return 0;
}

int ReadJournal(IKRVFileSystem& fileSystem, const std::string& path, TKRVJournalState& state,
                TKRVJournalImage& image) {
  // The outputs are reset first, so every early return leaves either Missing or Incomplete with an
  // empty image.
  state = TKRVJournalState::Missing;
  image = TKRVJournalImage();
  std::unique_ptr<IKRVFile> file;
  if (const int e = fileSystem.Open(path, platform::FileAccess::Read, platform::FileCreation::OpenExisting, file))
    return e == ENOENT ? 0 : e;
  // From here on, every failed check returns 0 and leaves the state Incomplete.
  state = TKRVJournalState::Incomplete;
  int64_t size = 0;
  if (const int e = file->GetSize(size)) return e;
  // This is the size of a journal with zero pages; anything shorter cannot hold a header, a prefix
  // and a trailer.
  if (size < kHeaderSize + kFilePrefixSize + kTrailerSize) return 0;
  uint8_t h[kHeaderSize];
  int64_t done = 0;
  if (const int e = ReadFully(*file, h, kHeaderSize, 0, done)) return e;
  // The small header is checked on its own first, so that the page size and count it gives are
  // trusted only after its magic, its CRC and both fixed sizes agree.
  if (done != kHeaderSize || std::memcmp(h, kHeaderMagic, 8) != 0 || LoadU32(h + 60) != Crc32(h, 60) ||
      LoadU32(h + 8) != kHeaderSize || LoadU32(h + 44) != kFilePrefixSize)
    return 0;
  const int64_t pageSize = LoadU32(h + 12);
  const int64_t count = LoadU32(h + 40);
  // The file must be exactly as long as the header's page size and count require, so a file cut
  // short or extended is rejected before the whole of it is read.
  if (!ValidPageGeometry(pageSize, 1) || size != JournalSize(pageSize, count)) return 0;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (const int e = ReadFully(*file, bytes.data(), size, 0, done)) return e;
  if (done != size) return 0;
  const uint8_t* t = bytes.data() + size - kTrailerSize;
  // The trailer must repeat the page count and the header's nonce, and its CRC must match every
  // byte before it.
  if (std::memcmp(t, kTrailerMagic, 8) != 0 || LoadU32(t + 8) != count || LoadU32(t + 12) != LoadU32(h + 48) ||
      LoadU32(t + 16) != Crc32(bytes.data(), static_cast<size_t>(size - kTrailerSize)))
    return 0;

  // The image is filled only after every check has passed, so Complete always comes with a fully
  // consistent image.
  image.DatabaseOffset = LoadI64(h + 16);
  image.PageSize = static_cast<uint32_t>(pageSize);
  image.CommitCounter = LoadI32(h + 24);
  image.TotalPageCount = LoadI32(h + 28);
  image.FileSize = LoadI64(h + 32);
  image.Prefix.assign(bytes.begin() + kHeaderSize, bytes.begin() + kHeaderSize + kFilePrefixSize);
  image.PageNos.reserve(static_cast<size_t>(count));
  image.Pages.resize(static_cast<size_t>(count * pageSize));
  const uint8_t* p = bytes.data() + kHeaderSize + kFilePrefixSize;
  for (int64_t i = 0; i < count; ++i) {
    image.PageNos.push_back(LoadI32(p));
    std::memcpy(image.Pages.data() + i * pageSize, p + 4, static_cast<size_t>(pageSize));
    p += 4 + pageSize;
  }
  state = TKRVJournalState::Complete;
  return 0;
}

int RemoveJournal(IKRVFileSystem& fileSystem, const std::string& path, bool durable) {
  // A journal that is already gone counts as removed, but the directory is synced only when a file
  // was actually removed.
  const int e = fileSystem.Remove(path);
  if (e != 0 && e != ENOENT) return e;
  if (e == 0 && durable) return SyncDirectoryFully(fileSystem, path);
  return 0;
}

}  // namespace korvel
