/*
 * Runs a database file on disk for the page manager. It creates and opens the file, reads the main
 * header and the crypto header and lock area after it, and reads and writes pages, enciphering a
 * copy or sealing a plain page with a CRC. It guards the header, the tables and the next-object-id
 * counter with byte locks on the file. A commit journals the prefix and every page it will change,
 * marks the header as committing, lets the base manager write the pages, then raises the commit
 * counter, marks the header consistent and removes the journal. Opening the file rolls back a
 * complete journal left behind. broken_ blocks every write after a failed commit until the file is
 * created or opened again.
 */
#include "engine/disk/disk_page_manager.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

#include "engine/common/crc32.h"
#include "engine/common/exception.h"
#include "engine/common/little_endian.h"
#include "engine/disk/disk_messages.h"
#include "engine/disk/disk_page_header.h"
#include "engine/disk/free_space_manager.h"
#include "engine/disk/page_types.h"
#include "engine/disk/rollback_journal.h"
#include "platform/os/clock.h"
#include "platform/os/random.h"

namespace korvel {

namespace {

// Native error codes passed to the file's read and write calls, which report failures with them.
constexpr int kPageReadError = 10474;
constexpr int kPageWriteError = 10469;
constexpr int kPagePartReadError = 10474;
constexpr int kPagePartWriteError = 10475;
constexpr int kHeaderReadError = 10464;
constexpr int kHeaderWriteError = 10462;

// Pages of direct-access files are written in pieces and so carry no data checksum.
bool WrittenInPieces(uint16_t type) { return type == ptActiveSessionList || type == ptTableLocks; }

// The found signature as a message shows it: the bytes up to the first zero.
std::string SignatureText(const uint8_t* bytes, int64_t count) {
  // A negative count becomes 0, so the size_t conversion cannot wrap. For example, bytes "AB\0C"
  // with count 4 give "AB".
  std::string text(reinterpret_cast<const char*>(bytes), static_cast<size_t>(std::max<int64_t>(count, 0)));
  const size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  return text;
}

}  // namespace

// Takes the header lock for the scope. If LockHeader fails after all its tries, raises with the
// caller's code, so each caller reports its own failure.
TKRVHeaderLock::TKRVHeaderLock(TKRVDiskPageManager& pages, int nativeError) : pages_(pages) {
  if (!pages_.LockHeader()) throw KRVError(nativeError);
}

TKRVDiskPageManager::TKRVDiskPageManager(IKRVFileSystem& fileSystem) : file_(fileSystem) {
  // Until a file is created or opened, the geometry is a 4096-byte page. The real page size
  // replaces it later.
  SetPageSizes(4096, kDiskPageHeaderSize);
}

TKRVDiskPageManager::~TKRVDiskPageManager() = default;

// The file is open but freeSpace_ is still null while Create or Open is in progress. Page methods
// refuse until setup has finished.
bool TKRVDiskPageManager::IsOpen() const { return file_.IsOpen() && freeSpace_ != nullptr; }

TKRVDatabaseFreeSpaceManager& TKRVDiskPageManager::FreeSpace() {
  CheckFileOpen(30399);
  return *freeSpace_;
}

void TKRVDiskPageManager::SetLockRetry(int tries, int pauseMs) {
  // There is always at least one try and never a negative pause. (0, -5) gives 1 try and 0 ms.
  lockTries_ = std::max(tries, 1);
  lockPauseMs_ = std::max(pauseMs, 0);
}

std::string TKRVDiskPageManager::JournalPath() const { return JournalPathFor(file_.FileName()); }

// Makes up to lockTries_ attempts. It sleeps only between attempts, so 3 tries give at most 2
// pauses. While sleeping it releases the recursive lock, so other threads can use the manager.
bool TKRVDiskPageManager::RetryLock(const std::function<bool()>& tryLock) {
  for (int i = 0; i < lockTries_; ++i) {
    if (tryLock()) return true;
    if (i + 1 < lockTries_) {
      platform::RecursiveLockRelease release(Lock());
      platform::SleepMs(lockPauseMs_);
    }
  }
  return false;
}

void TKRVDiskPageManager::CheckFileOpen(int nativeError) const {
  if (!IsOpen()) throw EKRVException(nativeError, diskmsg::kDatabaseFileNotOpened);
}

void TKRVDiskPageManager::CheckCanWrite() const {
  // Read-only is checked before broken, so a read-only file always reports the read-only error.
  if (readOnly_) throw KRVError(40406, file_.FileName());
  if (broken_) throw KRVError(40402, file_.FileName());
}

void TKRVDiskPageManager::SyncData() {
  // Flushes only in synchronous mode. Otherwise the ordering of commit steps on disk is left to
  // the system.
  if (synchronous_) file_.FlushFileBuffers();
}

// --- the file ---

void TKRVDiskPageManager::CreateDatabaseFile(const std::string& fileName, const TKRVPassword& password,
                                             uint16_t extentPageCount, uint16_t pageSize, bool overwrite) {
  platform::RecursiveLockGuard guard(Lock());
  if (file_.IsOpen()) throw KRVError(10461, fileName);
  if (!ValidPageGeometry(pageSize, extentPageCount)) throw KRVError(20237);
  // The file is enciphered exactly when the password is non-empty. A cipher must be installed
  // beforehand.
  const bool encrypted = !password.Password.empty();
  if (encrypted && cipher_ == nullptr) throw KRVError(40407, fileName);
  password_ = password;
  // The file is created before the try block, so every later failure closes it again.
  file_.CreateFile(fileName, overwrite);
  try {
    // A journal left by an earlier file of this name must never be applied to this one.
    if (RemoveJournal(file_.FileSystem(), JournalPath(), true) != 0) throw KRVError(30361, fileName, EIO, "journal");
    SetPageSizes(pageSize, kDiskPageHeaderSize);
    databaseOffset_ = 0;
    page0Position_ = kPageAreaPosition;
    noidPosition_ = kNextObjectIDPosition;
    header_ = TKRVMainHeader::ForNewFile(pageSize, extentPageCount, encrypted);
    crypto_ = TKRVCryptoHeader();
    if (encrypted) {
      crypto_.CryptoAlgorithm = password.CryptoAlgorithm;
      // A random check block is stored enciphered together with the CRC of its plain bytes. On
      // open, deciphering it and matching that CRC proves the password.
      platform::RandomBytes(crypto_.PasswordCheckBlock, kPasswordCheckBlockSize);
      crypto_.PasswordCheckCRC = Crc32(crypto_.PasswordCheckBlock, kPasswordCheckBlockSize);
      if (!cipher_->Encrypt(crypto_.CryptoAlgorithm, crypto_.PasswordCheckBlock, kPasswordCheckBlockSize,
                            password.Password))
        throw KRVError(40407, fileName);
    }
    // The prefix starts zero-filled. Header, crypto header and lock-area size are laid into it,
    // and the part before the next-object-id counter is written in one call.
    uint8_t prefix[kFilePrefixSize] = {};
    header_.Encode(prefix);
    crypto_.Encode(prefix + kCryptoHeaderPosition);
    StoreU16(prefix + kLockAreaPosition, kLockAreaSize);
    file_.WriteBuffer(prefix, 0, kNextObjectIDPosition, kHeaderWriteError);
    // The counter is written under the same byte lock that GetNextObjectID takes.
    if (!RetryLock([&] { return file_.LockByte(1, noidPosition_); })) throw KRVError(30401);
    try {
      file_.WriteBuffer(prefix + kNextObjectIDPosition, noidPosition_, 4, kHeaderWriteError);
    } catch (...) {
      // After a lost connection no lock remains to give back.
      if (!file_.ConnectionLost()) file_.UnlockByte(1, noidPosition_);
      throw;
    }
    file_.UnlockByte(1, noidPosition_);
    SyncData();
    // The free-space manager is made last, so IsOpen turns true only once the file is complete.
    freeSpace_ = std::make_unique<TKRVDatabaseFreeSpaceManager>(*this, pageSize, extentPageCount);
    multiUser_ = false;
    exclusive_ = true;
    readOnly_ = false;
    broken_ = false;
    // INT32_MIN means no id has been issued yet, so the read-only branch of GetNextObjectID bases
    // ids on the stored value.
    lastObjectID_ = INT32_MIN;
  } catch (...) {
    file_.CloseFile();
    throw;
  }
}

bool TKRVDiskPageManager::IsFileReadOnly(const std::string& fileName, bool& multiUser) {
  // A path this process cannot write is read-only and is also forced to single-user.
  bool writable = false;
  platform::PathWritable(fileName, writable);
  if (!writable) {
    multiUser = false;
    return true;
  }
  if (multiUser) return false;
  // Single-user: the file is read-only to this process while another has it open.
  std::unique_ptr<IKRVFile> probeFile;
  // If the probe cannot open the file, it is treated as not read-only.
  if (file_.FileSystem().Open(fileName, platform::FileAccess::Read, platform::FileCreation::OpenExisting, probeFile) !=
      0)
    return false;
  platform::ByteRangeLockProbe probe;
  bool used = false;
  if (probe.Open(probeFile->Handle()) == 0)
    probe.Probe(TKRVDatabaseFile::kShareUsersPosition, 1, platform::LockMode::Exclusive, used);
  return used;
}

void TKRVDiskPageManager::OpenDatabaseFile(const std::string& fileName, TKRVPassword& password, bool& multiUser,
                                           bool exclusive, bool& repairNeeded, bool& readOnly) {
  platform::RecursiveLockGuard guard(Lock());
  if (file_.IsOpen()) throw KRVError(10462, fileName);
  password_ = password;
  bool exists = false;
  file_.FileSystem().Exists(fileName, exists);
  // The probe runs only for an existing file that the caller did not already ask to open
  // read-only.
  if (!readOnly && exists) readOnly = IsFileReadOnly(fileName, multiUser);
  if (readOnly) {
    file_.OpenFile(fileName, TKRVDatabaseFile::kAccessRead, TKRVDatabaseFile::kShareReadWrite);
  } else if (exclusive) {
    multiUser = false;
    file_.OpenFile(fileName, TKRVDatabaseFile::kAccessReadWrite, TKRVDatabaseFile::kShareNone);
  } else {
    file_.OpenFile(fileName, TKRVDatabaseFile::kAccessReadWrite, TKRVDatabaseFile::kShareReadWrite);
  }
  multiUser_ = multiUser;
  // Exclusive use is never granted to a read-only open.
  exclusive_ = exclusive && !readOnly;
  readOnly_ = readOnly;
  broken_ = false;
  observed_ = false;
  lastObjectID_ = INT32_MIN;
  headerLockDepth_ = 0;
  try {
    // The database's place in the file is found before any lock is taken, so that the
    // header lock is taken and given back at the same position.
    const TKRVSignatureSearch found = file_.FindSignature();
    databaseOffset_ = found.DatabaseOffset;
    // The signature search can force read-only mode, and that result is passed back to the caller.
    if (found.ReadOnly) readOnly_ = readOnly = true;
    uint8_t head[kMainHeaderSize] = {};
    int64_t headBytes = 0;
    {
      // The header lock covers journal recovery and the header read. The Unlock guard releases it
      // on every exit, including throws.
      if (!LockHeader()) throw KRVError(20230);
      struct Unlock {
        TKRVDiskPageManager* m;
        ~Unlock() { m->UnlockHeader(); }
      } unlock{this};
      // Recovery runs before the header is read, so the header read reflects any rollback.
      RecoverJournal();
      headBytes = file_.ReadAvailable(head, databaseOffset_, kMainHeaderSize, kHeaderReadError);
    }
    header_ = TKRVMainHeader::Decode(head);
    usedPageCount_ = header_.TotalPageCount;
    // A short read or a wrong signature raises with at most kSignatureSize of the found bytes, cut
    // at the first zero.
    if (headBytes < kSignatureSize || !header_.HasSignature())
      throw KRVError(10470, SignatureText(head, std::min<int64_t>(headBytes, kSignatureSize)), kDatabaseSignature);
    // A header too short or not plausible for this offset and file size is reported as damage.
    if (headBytes < kMainHeaderSize || !header_.Sane(databaseOffset_, file_.GetSize())) throw KRVError(20237);
    repairNeeded = header_.RepairNeeded();
    // Reads the crypto header and lock area and checks the password. Only after that are the
    // password and mode given back.
    ReadPrefixAfterHeader();
    // The caller receives the password with the cipher number read from the file.
    password = password_;
    multiUser = multiUser_;
    SetPageSizes(header_.PageSize, kDiskPageHeaderSize);
    // Cached pages are verified only in multi-user mode, where another process may change them.
    SetVerifyCachedPages(multiUser_);
    freeSpace_ = std::make_unique<TKRVDatabaseFreeSpaceManager>(*this, header_.PageSize, header_.ExtentPageCount);
  } catch (...) {
    // Any failure leaves the manager closed, with no free-space manager.
    freeSpace_.reset();
    if (file_.IsOpen()) file_.CloseFile();
    throw;
  }
}

// The layout is read from the file: the crypto header sits at header_.HeaderSize past the database
// offset, the lock area follows it, then the 4-byte next-object-id counter, then page 0.
void TKRVDiskPageManager::ReadPrefixAfterHeader() {
  const int64_t cryptoPosition = databaseOffset_ + header_.HeaderSize;
  const int64_t lockAreaPosition = cryptoPosition + kCryptoHeaderSize;
  uint8_t bytes[kCryptoHeaderSize];
  file_.ReadBuffer(bytes, cryptoPosition, kCryptoHeaderSize, 30439);
  crypto_ = TKRVCryptoHeader::Decode(bytes);
  if (crypto_.Size != kCryptoHeaderSize) throw KRVError(20237);
  if (header_.Encrypted != 0) {
    if (crypto_.CryptoAlgorithm > kHighestCryptoAlgorithm) throw KRVError(20237);
    if (cipher_ == nullptr) throw KRVError(40407, file_.FileName());
    // The cipher number comes from the file and is not taken from the caller.
    password_.CryptoAlgorithm = crypto_.CryptoAlgorithm;
    uint8_t check[kPasswordCheckBlockSize];
    // A copy is deciphered, so crypto_ keeps the block as stored. A wrong password yields bytes
    // whose CRC does not match.
    std::memcpy(check, crypto_.PasswordCheckBlock, sizeof check);
    if (!cipher_->Decrypt(crypto_.CryptoAlgorithm, check, sizeof check, password_.Password) ||
        Crc32(check, sizeof check) != crypto_.PasswordCheckCRC)
      throw KRVError(30445);
  }
  uint8_t lockArea[2];
  file_.ReadBuffer(lockArea, lockAreaPosition, 2, 30442);
  const uint16_t lockAreaSize = LoadU16(lockArea);
  if (lockAreaSize != kLockAreaSize) throw KRVError(20237);
  // Positions follow from the lock-area size. With the lock area at L, the counter is at L +
  // kLockAreaSize and page 0 at L + kLockAreaSize + 4.
  noidPosition_ = lockAreaPosition + lockAreaSize;
  page0Position_ = noidPosition_ + 4;
}

void TKRVDiskPageManager::RecoverJournal() {
  const std::string path = JournalPath();
  bool exists = false;
  // An error from the existence check is treated as if there were no journal.
  if (file_.FileSystem().Exists(path, exists) != 0 || !exists) return;
  // Only a process that may write and is the only one to have the file open rolls a journal
  // back; any other must not read the database while the journal is there.
  if (readOnly_ || !file_.FileWritable() || !file_.TakeSoleUse()) throw KRVError(20230);
  // Sole use ends on every exit from this function.
  struct EndSoleUse {
    TKRVDatabaseFile& f;
    ~EndSoleUse() { f.EndSoleUse(); }
  } end{file_};
  TKRVJournalState state;
  TKRVJournalImage image;
  if (const int e = ReadJournal(file_.FileSystem(), path, state, image))
    throw KRVError(40409, file_.FileName(), platform::SystemErrorText(e));
  // Only a journal in the Complete state is written back. Any other state is simply removed below.
  if (state == TKRVJournalState::Complete) {
    uint8_t head[kMainHeaderSize] = {};
    const int64_t headBytes = file_.ReadAvailable(head, image.DatabaseOffset, kMainHeaderSize, kHeaderReadError);
    const TKRVMainHeader onDisk = TKRVMainHeader::Decode(head);
    const TKRVMainHeader before = TKRVMainHeader::Decode(image.Prefix.data());
    // Counters compare as unsigned, so a commit that wrapped still matches. A journal counter of
    // 0xFFFFFFFF accepts 0 on disk.
    const uint32_t counter = static_cast<uint32_t>(onDisk.CommitCounter);
    const uint32_t journalCounter = static_cast<uint32_t>(image.CommitCounter);
    // The journal must be this database's: same place, same page size, and a commit
    // counter that the interrupted commit had not moved, or had moved by one.
    const bool headerThere = headBytes == kMainHeaderSize && onDisk.HasSignature();
    if (image.DatabaseOffset != databaseOffset_ || image.PageSize != before.PageSize ||
        (headerThere && (onDisk.PageSize != before.PageSize ||
                         (counter != journalCounter && counter != journalCounter + 1u))))
      throw KRVError(40403, path, file_.FileName());
    try {
      // The old file size is restored first, then the prefix, then each saved page at its page
      // number.
      file_.SetSize(image.FileSize);
      file_.WriteBuffer(image.Prefix.data(), image.DatabaseOffset, kNextObjectIDPosition, kHeaderWriteError);
      const int64_t page0 = image.DatabaseOffset + kPageAreaPosition;
      for (size_t i = 0; i < image.PageNos.size(); ++i)
        file_.WriteBuffer(image.Pages.data() + i * image.PageSize, page0 + int64_t{image.PageNos[i]} * image.PageSize,
                          image.PageSize, kPageWriteError);
      // The restored bytes are flushed before the journal, which could restore them again, is
      // removed.
      file_.FlushFileBuffers();
    } catch (const EKRVException& e) {
      // Write failures are reported as a failed recovery and carry the original message.
      throw KRVError(40409, file_.FileName(), e.Message());
    }
  }
  if (const int e = RemoveJournal(file_.FileSystem(), path, true))
    throw KRVError(40409, file_.FileName(), platform::SystemErrorText(e));
}

void TKRVDiskPageManager::CloseDatabaseFile() {
  platform::RecursiveLockGuard guard(Lock());
  if (!file_.IsOpen()) throw EKRVException(30399, diskmsg::kDatabaseFileNotOpened);
  // Cached pages and free-space state belong to this file, so they go before it closes. The lock
  // depth resets because byte locks do not survive the close.
  DropCachedPages();
  pagesCache_.Clear();
  freeSpace_.reset();
  headerLockDepth_ = 0;
  file_.CloseFile();
}

// Refreshes header_ and usedPageCount_ from disk. Every caller in this file holds the header lock
// while calling it.
void TKRVDiskPageManager::ReadHeader() {
  if (!file_.IsOpen()) throw EKRVException(10459, diskmsg::kDatabaseFileNotOpened);
  uint8_t bytes[kMainHeaderSize];
  file_.ReadBuffer(bytes, databaseOffset_, kMainHeaderSize, kHeaderReadError);
  header_ = TKRVMainHeader::Decode(bytes);
  usedPageCount_ = header_.TotalPageCount;
}

// Writes only the main header. The crypto header and lock area after it stay as they are.
void TKRVDiskPageManager::WriteHeader() {
  if (!file_.IsOpen()) throw EKRVException(10460, diskmsg::kDatabaseFileNotOpened);
  uint8_t bytes[kMainHeaderSize];
  header_.Encode(bytes);
  file_.WriteBuffer(bytes, databaseOffset_, kMainHeaderSize, kHeaderWriteError);
  usedPageCount_ = header_.TotalPageCount;
}

// The lock is reentrant. Only the outermost call takes the byte lock: two LockHeader calls and one
// UnlockHeader leave the depth at 1 with the byte still locked.
bool TKRVDiskPageManager::LockHeader() {
  if (headerLockDepth_ > 0) {
    ++headerLockDepth_;
    return true;
  }
  // A closed file gives false, and callers raise their own error.
  if (!file_.IsOpen()) return false;
  if (!RetryLock([&] { return file_.LockByte(1, databaseOffset_ + kHeaderLockPosition); })) return false;
  headerLockDepth_ = 1;
  return true;
}

void TKRVDiskPageManager::UnlockHeader() noexcept {
  // At depth 0 this does nothing, so it can run from guards and catch blocks without checking.
  if (headerLockDepth_ == 0) return;
  // A file whose connection is lost holds no lock any more that could be given back.
  if (--headerLockDepth_ == 0 && file_.IsOpen() && !file_.ConnectionLost())
    file_.UnlockByte(1, databaseOffset_ + kHeaderLockPosition);
}

bool TKRVDiskPageManager::LockTables() {
  CheckFileOpen(30399);
  // Retries like the header lock, but raises if the file is closed.
  return RetryLock([&] { return file_.LockByte(1, databaseOffset_ + kTablesLockPosition); });
}

bool TKRVDiskPageManager::UnlockTables() {
  // Gives false on a closed file and does not raise.
  return file_.IsOpen() && file_.UnlockByte(1, databaseOffset_ + kTablesLockPosition);
}

// The counter is a 4-byte value at noidPosition_, guarded by its own lock byte. The Unlock guard
// below releases that byte on every exit unless the connection is lost.
int32_t TKRVDiskPageManager::GetNextObjectID() {
  platform::RecursiveLockGuard guard(Lock());
  CheckFileOpen(30399);
  if (!RetryLock([&] { return file_.LockByte(1, noidPosition_); })) throw KRVError(30401);
  struct Unlock {
    TKRVDatabaseFile& f;
    int64_t position;
    ~Unlock() {
      if (!f.ConnectionLost()) f.UnlockByte(1, position);
    }
  } unlock{file_, noidPosition_};
  uint8_t bytes[4];
  file_.ReadBuffer(bytes, noidPosition_, 4, kHeaderReadError);
  const int32_t stored = LoadI32(bytes);
  int32_t id;
  if (!readOnly_ && file_.AccessMode() == TKRVDatabaseFile::kAccessReadWrite) {
    // The add is done unsigned, so 0x7FFFFFFF wraps to INT32_MIN without signed overflow.
    id = static_cast<int32_t>(static_cast<uint32_t>(stored) + 1u);
    StoreI32(bytes, id);
    file_.WriteBuffer(bytes, noidPosition_, 4, kHeaderWriteError);
  } else {
    // Nothing is stored: ids stay above every one this process returned before.
    const int32_t base = std::max(stored, lastObjectID_);
    // The random gap is 0 .. 9999. With 100 stored and 105 last returned, the id falls in 106 ..
    // 10105.
    id = static_cast<int32_t>(static_cast<uint32_t>(base) + 1u + static_cast<uint32_t>(platform::RandomBelow(10000)));
  }
  lastObjectID_ = id;
  return id;
}

// --- pages ---

void TKRVDiskPageManager::CheckPageNo(int32_t pageNo) {
  // This is the fast path, using the header already in memory.
  if (pageNo >= 0 && pageNo < header_.TotalPageCount) return;
  // Another process may have grown the file since this one read the header.
  if (pageNo >= 0 && (multiUser_ || readOnly_) && LockHeader()) {
    struct Unlock {
      TKRVDiskPageManager* m;
      ~Unlock() { m->UnlockHeader(); }
    } unlock{this};
    ReadHeader();
    if (pageNo < header_.TotalPageCount) return;
  }
  throw KRVError(10471, pageNo);
}

int32_t TKRVDiskPageManager::GetUsedPageCount() {
  platform::RecursiveLockGuard guard(Lock());
  CheckFileOpen(30399);
  // The count comes from disk under the header lock and not from the cached header.
  TKRVHeaderLock lock(*this, 20236);
  ReadHeader();
  return header_.TotalPageCount;
}

bool TKRVDiskPageManager::IsPageCurrent(int32_t sessionID, TKRVPage& page) {
  // In single-user mode no other process writes, so every cached page is current.
  if (!multiUser_) return true;
  if (pagesCache_.IsPageCurrent(sessionID, page.PageNo)) return true;
  // A page whose stamp on disk cannot be read is never used as if it were current: the
  // read raises.
  uint8_t bytes[4];
  ReadPagePart(bytes, page.PageNo, 4, kPageStampOffset);
  const int32_t onDisk = LoadI32(bytes);
  // The page is current when its disk stamp equals the cached stamp and is not the freed marker.
  // The fetch is then recorded, so the next check skips the disk read.
  if (onDisk != kFreedPageStamp && onDisk == LoadI32(page.Buffer + kPageStampOffset)) {
    PageFetched(sessionID, page);
    return true;
  }
  return false;
}

void TKRVDiskPageManager::PageFetched(int32_t sessionID, TKRVPage& page) {
  // Fetches are tracked only in multi-user mode, the only mode that reads them.
  if (multiUser_) pagesCache_.PageFetched(sessionID, page.PageNo);
}

void TKRVDiskPageManager::AllocatePage(TKRVPage& page) {
  platform::RecursiveLockGuard guard(Lock());
  CheckFileOpen(30399);
  CheckCanWrite();
  // The free-space manager chooses the number, and a buffer is allocated for it.
  page.PageNo = freeSpace_->AllocatePageNumber();
  page.AllocateBuffer();
}

void TKRVDiskPageManager::FreePage(int32_t pageNo) {
  platform::RecursiveLockGuard guard(Lock());
  // After a failed commit the database is rolled back when it is opened again: until then
  // nothing more is written, and a rollback only forgets in memory.
  if (broken_ || !IsOpen() || file_.ConnectionLost()) return;
  CheckCanWrite();
  uint8_t stamp[4];
  StoreI32(stamp, kFreedPageStamp);
  // The number is checked before anything is written. The freed stamp is written in place, then
  // the cache and the free-space manager forget the page.
  CheckPageNo(pageNo);
  file_.WriteBuffer(stamp, PagePosition(pageNo) + kPageStampOffset, 4, 20198);
  pagesCache_.ForgetPage(pageNo);
  freeSpace_->FreePageNumber(pageNo);
}

// Reads a page without deciphering it. Only a page whose byte 19 promises a CRC is checked.
void TKRVDiskPageManager::ReadRawPage(int32_t pageNo, uint8_t* buffer, int nativeError) {
  CheckPageNo(pageNo);
  file_.ReadBuffer(buffer, PagePosition(pageNo), PageSize(), nativeError);
  if (!PlainPageIntact(buffer, PageSize())) throw KRVError(40404, pageNo);
}

void TKRVDiskPageManager::WriteRawPage(int32_t pageNo, uint8_t* buffer, int nativeError, bool seal) {
  CheckPageNo(pageNo);
  // The write uses a copy. A failed write leaves the caller's header unchanged, and its stamp is
  // not advanced.
  std::vector<uint8_t> copy(buffer, buffer + PageSize());
  // The stamp advances by one write, so 41 becomes 42.
  StoreI32(copy.data() + kPageStampOffset, NextPageStamp(LoadI32(buffer + kPageStampOffset)));
  if (seal) {
    SealPlainPage(copy.data(), PageSize());
  } else {
    copy[kPageCrcValidOffset] = 0;
  }
  file_.WriteBuffer(copy.data(), PagePosition(pageNo), PageSize(), nativeError);
  // The page takes its new header only once it is on its way to the disk.
  std::memcpy(buffer, copy.data(), kDiskPageHeaderSize);
}

void TKRVDiskPageManager::ReadPage(TKRVPage& page) {
  platform::RecursiveLockGuard guard(Lock());
  CheckFileOpen(30399);
  CheckPageNo(page.PageNo);
  // A borrowed or missing buffer is replaced with one the page owns before the read fills it.
  if (page.Buffer == nullptr || !page.OwnsBuffer) page.AllocateBuffer();
  file_.ReadBuffer(page.Buffer, PagePosition(page.PageNo), PageSize(), kPageReadError);
  const uint8_t* b = page.Buffer;
  const int32_t stamp = LoadI32(b + kPageStampOffset);
  // A page in use that does not carry the signature is not a page of this file.
  if (stamp != kFreedPageStamp && !HasPageSignature(b) && !freeSpace_->IsSystemPage(page.PageNo))
    throw KRVError(20153, static_cast<int>(expectedType_), static_cast<int>(LoadU16(b + kPageTypeOffset)));
  // Enciphered pages carry 0 in byte 19, so only sealed plain pages are checked here. Their CRC is
  // checked after deciphering below.
  if (!PlainPageIntact(b, PageSize())) throw KRVError(40404, page.PageNo);
  if (Encrypted() && !freeSpace_->IsSystemPage(page.PageNo) && !WrittenInPieces(LoadU16(b + kPageTypeOffset))) {
    if (cipher_ == nullptr) throw KRVError(40407, file_.FileName());
    uint8_t* data = page.Buffer + kDiskPageHeaderSize;
    const size_t size = static_cast<size_t>(PageDataSize());
    // The cipher number is taken from the page's own byte 20. The CRC at 14 is compared against
    // the deciphered data.
    if (!cipher_->Decrypt(b[kPageCipherOffset], data, size, password_.Password) ||
        Crc32(data, size) != LoadU32(b + kPageCrcOffset))
      throw KRVError(30446, page.PageNo);
  }
  page.Prepared = true;
}

void TKRVDiskPageManager::WritePage(TKRVPage& page) {
  platform::RecursiveLockGuard guard(Lock());
  CheckFileOpen(30399);
  CheckCanWrite();
  CheckPageNo(page.PageNo);
  const uint16_t type = LoadU16(page.Buffer + kPageTypeOffset);
  const bool system = freeSpace_->IsSystemPage(page.PageNo);
  // Pages are enciphered only in an enciphered file, when they are not system pages, are marked
  // Encryptable and are written whole.
  if (Encrypted() && !system && page.Encryptable && !WrittenInPieces(type)) {
    if (cipher_ == nullptr) throw KRVError(40407, file_.FileName());
    // The cached page stays plain: a copy is enciphered and written.
    std::vector<uint8_t> copy(page.Buffer, page.Buffer + PageSize());
    uint8_t* data = copy.data() + kDiskPageHeaderSize;
    const size_t size = static_cast<size_t>(PageDataSize());
    StoreI32(copy.data() + kPageStampOffset, NextPageStamp(LoadI32(page.Buffer + kPageStampOffset)));
    copy[kPageCipherOffset] = password_.CryptoAlgorithm;
    // Byte 19 is 0, so PlainPageIntact skips the page. The CRC is computed on the plain data
    // before Encrypt overwrites it.
    copy[kPageCrcValidOffset] = 0;
    StoreU32(copy.data() + kPageCrcOffset, Crc32(data, size));
    if (!cipher_->Encrypt(password_.CryptoAlgorithm, data, size, password_.Password))
      throw KRVError(40407, file_.FileName());
    file_.WriteBuffer(copy.data(), PagePosition(page.PageNo), PageSize(), kPageWriteError);
    // Only the new header goes back to the cached page, whose data stays plain.
    std::memcpy(page.Buffer, copy.data(), kDiskPageHeaderSize);
    return;
  }
  // On the plain path, only Encryptable pages written whole are sealed. Other pages get byte 19 =
  // 0.
  WriteRawPage(page.PageNo, page.Buffer, kPageWriteError, page.Encryptable && !WrittenInPieces(type));
}

void TKRVDiskPageManager::RemovePage(int32_t sessionID, int32_t pageNo) {
  platform::RecursiveLockGuard guard(Lock());
  CheckFileOpen(30399);
  // System pages, out-of-range numbers and pages not in use are all refused before the base
  // manager records the removal.
  freeSpace_->CheckNotSystemPage(pageNo);
  // Checked now, so that the commit that frees it cannot fail half way for it.
  CheckPageNo(pageNo);
  if (!freeSpace_->IsPageUsed(pageNo)) throw KRVError(30427, pageNo);
  TKRVPageManager::RemovePage(sessionID, pageNo);
}

TKRVPinnedPage TKRVDiskPageManager::GetPage(int32_t sessionID, int32_t pageNo, bool recheck, uint8_t expectedType) {
  platform::RecursiveLockGuard guard(Lock());
  CheckFileOpen(30399);
  freeSpace_->CheckNotSystemPage(pageNo);
  CheckPageNo(pageNo);
  // ReadPage reads expectedType_ only to build its signature error.
  expectedType_ = expectedType;
  return TKRVPageManager::GetPage(sessionID, pageNo, recheck, expectedType);
}

void TKRVDiskPageManager::ReadPagePart(void* buffer, int32_t pageNo, int32_t count, int32_t offset) {
  CheckFileOpen(30399);
  // The bounds are summed in 64 bits, so large values cannot overflow. With a 4096-byte page,
  // offset 4090 and count 8 raise an error. Part reads skip the CRC and deciphering.
  if (offset < 0 || count < 0 || int64_t{offset} + count > PageSize()) throw KRVError(10476, offset + count, PageSize());
  CheckPageNo(pageNo);
  file_.ReadBuffer(buffer, PagePosition(pageNo) + offset, count, kPagePartReadError);
}

void TKRVDiskPageManager::WritePagePart(const void* buffer, int32_t pageNo, int32_t count, int32_t offset) {
  CheckFileOpen(30399);
  // Bounds are checked before write rights, so a bad range reports the range error even on a
  // read-only file.
  if (offset < 0 || count < 0 || int64_t{offset} + count > PageSize()) throw KRVError(10477, offset + count, PageSize());
  CheckCanWrite();
  CheckPageNo(pageNo);
  file_.WriteBuffer(buffer, PagePosition(pageNo) + offset, count, kPagePartWriteError);
}

int32_t TKRVDiskPageManager::GetPageVersionOnDisk(int32_t pageNo) {
  // Any engine error counts as the freed stamp, so an unreadable page is never taken as current.
  try {
    uint8_t bytes[4];
    ReadPagePart(bytes, pageNo, 4, kPageStampOffset);
    return LoadI32(bytes);
  } catch (const EKRVException&) {
    return kFreedPageStamp;
  }
}

void TKRVDiskPageManager::SetPageVersionOnDisk(int32_t pageNo, int32_t value) {
  uint8_t bytes[4];
  StoreI32(bytes, value);
  // The value is written exactly as given, without NextPageStamp.
  WritePagePart(bytes, pageNo, 4, kPageStampOffset);
}

bool TKRVDiskPageManager::LockPageByte(int32_t pageNo, int32_t offset) {
  CheckFileOpen(30399);
  // Locks one byte at the page's position plus offset, with a single attempt. The header and table
  // locks retry instead.
  return file_.LockByte(1, PagePosition(pageNo) + offset);
}

bool TKRVDiskPageManager::UnlockPageByte(int32_t pageNo, int32_t offset) {
  CheckFileOpen(30399);
  return file_.UnlockByte(1, PagePosition(pageNo) + offset);
}

bool TKRVDiskPageManager::IsPageByteLocked(int32_t pageNo, int32_t offset) {
  return IsPageRegionLocked(pageNo, offset, 1);
}

bool TKRVDiskPageManager::IsPageRegionLocked(int32_t pageNo, int32_t offset, int32_t count) {
  CheckFileOpen(30399);
  // Asks whether count bytes starting at the page's position plus offset are locked in the file.
  return file_.IsRegionLocked(count, PagePosition(pageNo) + offset);
}

void TKRVDiskPageManager::GrowFile(int32_t count) {
  CheckFileOpen(30399);
  CheckCanWrite();
  // The file is sized first, and header_ changes only in memory. For example, 10 pages plus 3
  // sizes the file to PagePosition(13).
  const int32_t total = header_.TotalPageCount + count;
  file_.SetSize(PagePosition(total));
  header_.TotalPageCount = total;
}

void TKRVDiskPageManager::TruncatePages(int32_t count) {
  CheckFileOpen(30399);
  CheckCanWrite();
  // A count of zero or less, or one larger than the page total, does nothing.
  if (count <= 0 || count > header_.TotalPageCount) return;
  header_.TotalPageCount -= count;
  WriteHeader();
  // Inside a commit the pages are cut once the commit has happened: until then a rollback
  // may need every byte of the file.
  if (inCommit_) {
    cutDeferred_ = true;
    return;
  }
  // The shrunk header is flushed before the file is cut, when synchronous.
  SyncData();
  file_.SetSize(PagePosition(header_.TotalPageCount));
}

void TKRVDiskPageManager::CutDeferredPages() noexcept {
  // The flag is cleared before the attempt, so the cut is tried only once.
  if (!cutDeferred_) return;
  cutDeferred_ = false;
  try {
    file_.SetSize(PagePosition(header_.TotalPageCount));
  } catch (const EKRVException&) {
    // The commit has happened; pages past the page area are only spare bytes.
  }
}

void TKRVDiskPageManager::TruncateFile() {
  platform::RecursiveLockGuard guard(Lock());
  CheckFileOpen(30399);
  TKRVHeaderLock lock(*this, 20232);
  ReadHeader();
  // Keeps pages up to LastUsedPageNo. With 20 pages and last used 14, 5 pages are cut, leaving
  // pages 0 .. 14.
  const int32_t count = header_.TotalPageCount - 1 - header_.LastUsedPageNo;
  if (count > 0) TruncatePages(count);
}

// --- commit ---

void TKRVDiskPageManager::CollectJournal(int32_t sessionID, TKRVJournalImage& image) {
  // Saves the dirty and removed pages of the session. Pages it added have no earlier content to
  // keep.
  const TSessionEntry* session = FindSession(sessionID);
  const TKRVFreeSpaceGeometry& g = freeSpace_->Geometry();
  std::set<int32_t> added(session->AddedPages.begin(), session->AddedPages.end());
  std::set<int32_t> pages;
  session->DirtyPages.ForEach([&](TKRVPage* p) {
    if (added.count(p->PageNo) == 0) pages.insert(p->PageNo);
  });
  for (int32_t pageNo : session->RemovedPages) {
    if (added.count(pageNo) == 0) pages.insert(pageNo);
    // Freeing changes the page's PFS page and the EAM page of its group.
    pages.insert(static_cast<int32_t>(pageNo / g.P * g.P));
    pages.insert(static_cast<int32_t>(g.EamPage(pageNo / g.M)));
  }
  // The journal also records the offset, page size, counter, page total, file size and the prefix
  // before any change, which is everything RecoverJournal restores or checks.
  image.DatabaseOffset = databaseOffset_;
  image.PageSize = PageSize();
  image.CommitCounter = header_.CommitCounter;
  image.TotalPageCount = header_.TotalPageCount;
  image.FileSize = file_.GetSize();
  image.Prefix.resize(kFilePrefixSize);
  file_.ReadBuffer(image.Prefix.data(), databaseOffset_, kFilePrefixSize, kHeaderReadError);
  // std::set keeps the numbers sorted and unique, so a page that is both dirty and removed is
  // saved once.
  image.PageNos.assign(pages.begin(), pages.end());
  image.Pages.resize(pages.size() * PageSize());
  for (size_t i = 0; i < image.PageNos.size(); ++i)
    file_.ReadBuffer(image.Pages.data() + i * PageSize(), PagePosition(image.PageNos[i]), PageSize(), kPageReadError);
}

void TKRVDiskPageManager::ApplyChanges(int32_t sessionID) {
  platform::RecursiveLockGuard guard(Lock());
  // A session with nothing to apply returns before any check.
  if (!HasChanges(sessionID)) return;
  CheckFileOpen(30399);
  CheckCanWrite();
  CheckCanApply(sessionID);
  // The header lock is held for the whole commit.
  TKRVHeaderLock lock(*this, 20213);
  ReadHeader();
  if (header_.State != kStateConsistent) {
    // A commit did not finish: committing over it would hide the damage for good.
    broken_ = true;
    throw KRVError(40402, file_.FileName());
  }
  const std::string journal = JournalPath();
  bool touched = false;
  try {
    TKRVJournalImage image;
    CollectJournal(sessionID, image);
    // The journal is complete on disk, and synced when synchronous, before the header is first
    // marked.
    if (const int e = WriteJournal(file_.FileSystem(), journal, image, synchronous_))
      throw KRVError(30361, journal, e, platform::SystemErrorText(e));
    // From here on a failure may leave the file changed, so it marks the database broken.
    touched = true;
    header_.State = kStateCommitting;
    WriteHeader();
    // While inCommit_ is set, TruncatePages defers the cut until the commit has happened.
    inCommit_ = true;
    TKRVPageManager::ApplyChanges(sessionID);
    inCommit_ = false;
    SyncData();
    // The counter is raised unsigned so it wraps. BeginRead and RecoverJournal compare it.
    header_.CommitCounter = static_cast<int32_t>(static_cast<uint32_t>(header_.CommitCounter) + 1u);
    header_.State = kStateConsistent;
    WriteHeader();
    SyncData();
    // Removing the journal is the last step. If it fails, the commit is already on disk, but the
    // database is marked broken.
    if (const int e = RemoveJournal(file_.FileSystem(), journal, synchronous_))
      throw KRVError(30379, journal, e, platform::SystemErrorText(e));
  } catch (...) {
    // If the journal was never used, it is removed. If that removal fails, the database is marked
    // broken too.
    inCommit_ = false;
    cutDeferred_ = false;
    if (touched) {
      broken_ = true;
    } else if (RemoveJournal(file_.FileSystem(), journal, synchronous_) != 0) {
      // A journal that cannot be removed could roll later commits back.
      broken_ = true;
    }
    throw;
  }
  // Pages freed at the end are cut only after a successful commit.
  CutDeferredPages();
}

// --- read-only observers ---

bool TKRVDiskPageManager::BeginRead() {
  platform::RecursiveLockGuard guard(Lock());
  CheckFileOpen(30399);
  // The header lock stays held after a successful return until EndRead.
  if (!LockHeader()) throw KRVError(20230);
  try {
    ReadHeader();
    bool journal = false;
    file_.FileSystem().Exists(JournalPath(), journal);
    // A journal seen under the header lock belongs to a commit that stopped half way.
    if (journal) throw KRVError(20230);
    // The first call returns false, since there is no earlier counter to compare with.
    const bool changed = observed_ && header_.CommitCounter != observedCommitCounter_;
    if (changed) {
      // Another process committed, so every cached page may be stale.
      DropCachedPages();
      pagesCache_.Clear();
    }
    observed_ = true;
    observedCommitCounter_ = header_.CommitCounter;
    return changed;
  } catch (...) {
    // On failure the lock is given back, so no read is left holding it.
    UnlockHeader();
    throw;
  }
}

void TKRVDiskPageManager::EndRead() {
  platform::RecursiveLockGuard guard(Lock());
  // Gives back the depth that BeginRead took.
  UnlockHeader();
}

}  // namespace korvel
