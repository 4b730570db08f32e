/*
 * Implements the database file on top of an IKRVFileSystem. Opening takes the share locks on two
 * far-off bytes through the process's lock owner, then checks that the path still names the file
 * that was opened, trying up to three times. Each later I/O or lock call starts with CheckOpen,
 * and its failures pass through NoteFailure, which latches connectionLost_ for the gone-device
 * errno class. Once set, every further call raises 40401 until Forget clears the flag on close.
 * FindSignature locates a database that does not start at offset 0 by scanning overlapping windows
 * and accepting only a match whose header decodes as sane.
 */
#include "engine/disk/database_file.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "engine/common/exception.h"
#include "engine/common/little_endian.h"
#include "engine/disk/database_header.h"
#include "engine/disk/disk_messages.h"

namespace korvel {

namespace {

using platform::LockMode;

// Signature windows: at most this many bytes, overlapping by the signature and the size word.
constexpr int64_t kSignatureWindow = 10000;
// A match is the signature followed by its 16-bit header-size word, so it is two bytes longer than
// the signature itself.
constexpr int64_t kSignatureMatch = kSignatureSize + 2;
// Bounds the retries in OpenAndShare when the name keeps pointing at a different file than the one
// just locked.
constexpr int kOpenAttempts = 3;

}  // namespace

// Errors outside this list, such as EAGAIN, EINTR or ENOSPC, leave the connection usable: the call
// fails but later calls still run.
bool IsConnectionLostError(int error) {
  switch (error) {
    case EBADF: case EIO: case ENXIO: case ENODEV: case ESTALE: case ENOLCK: case ENOTCONN:
    case ECONNRESET: case ENETDOWN: case ENETUNREACH: case EHOSTDOWN: case EHOSTUNREACH: case ETIMEDOUT:
      return true;
    default:
      return false;
  }
}

TKRVFileLockOwner::~TKRVFileLockOwner() = default;

// Locks through this owner's own description but notes failures on the shared database file, so a
// loss seen here fails every later call on that file too. EAGAIN only means another owner holds
// the range and is answered as false without marking anything.
bool TKRVFileLockOwner::LockByte(int64_t count, int64_t position) {
  file_.CheckOpen("LockByte");
  const int e = owner_.Lock(position, count, LockMode::Exclusive);
  if (e != 0 && e != EAGAIN) file_.NoteFailure(e);
  return e == 0;
}

// ENOLCK is in the lost class, yet on unlock it is answered as false without marking the
// connection lost.
bool TKRVFileLockOwner::UnlockByte(int64_t count, int64_t position) {
  file_.CheckOpen("UnlockByte");
  const int e = owner_.Unlock(position, count);
  if (e != 0 && e != ENOLCK) file_.NoteFailure(e);
  return e == 0;
}

TKRVDatabaseFile::TKRVDatabaseFile(IKRVFileSystem& fileSystem) : fileSystem_(fileSystem) {}

TKRVDatabaseFile::~TKRVDatabaseFile() { Forget(); }

// Closes the probe and the lock owner before dropping the file they were attached to. It also
// resets the loss flag and position, so the object can be opened again from a clean state; being
// noexcept lets the destructor call it.
void TKRVDatabaseFile::Forget() noexcept {
  probe_.Close();
  owner_.Close();
  file_.reset();
  connectionLost_ = false;
  position_ = 0;
}

// The closed check comes first, so a closed file always reports 30376, never 40401.
void TKRVDatabaseFile::CheckOpen(const char* operation) const {
  if (file_ == nullptr) throw KRVError(30376, operation);
  if (connectionLost_) throw KRVError(40401, fileName_, "an earlier operation failed");
}

void TKRVDatabaseFile::CheckWritable() {
  if (accessMode_ != kAccessReadWrite) throw KRVError(40406, fileName_);
}

// Answers the latched flag, so it is also true when an earlier error already marked the connection
// lost.
bool TKRVDatabaseFile::NoteFailure(int error) {
  if (IsConnectionLostError(error)) connectionLost_ = true;
  return connectionLost_;
}

bool TKRVDatabaseFile::FileWritable() const {
  return file_ != nullptr && file_->Handle().Access() == platform::FileAccess::ReadWrite;
}

int TKRVDatabaseFile::OpenAndShare(const std::string& name, platform::FileAccess access,
                                   platform::FileCreation creation, int accessMode, int shareMode) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    Forget();
    std::unique_ptr<IKRVFile> file;
    // A failed open returns at once; only a name that now names another file is retried.
    if (const int e = fileSystem_.Open(name, access, creation, file)) return e;
    file_ = std::move(file);
    int e = owner_.Attach(file_->Handle());
    if (e == 0) e = probe_.Open(file_->Handle());
    // The users byte: exclusive for share none, shared otherwise.
    if (e == 0) e = owner_.Lock(kShareUsersPosition, 1, shareMode == kShareNone ? LockMode::Exclusive : LockMode::Shared);
    // Writers byte: share read takes it exclusively, to keep out any open that may write; a
    // read/write open under share read/write takes it shared; a read-only open under share
    // read/write and any open under share none leave it alone.
    if (e == 0 && shareMode == kShareRead) e = owner_.Lock(kShareWritersPosition, 1, LockMode::Exclusive);
    else if (e == 0 && accessMode == kAccessReadWrite && shareMode != kShareNone)
      e = owner_.Lock(kShareWritersPosition, 1, LockMode::Shared);
    if (e != 0) {
      Forget();
      return e;
    }
    // The name may have been given to another file between the open and the locks (a
    // database replaced by a new one): the locks must be on the file the name names now.
    platform::FileIdentity mine, named;
    if (const int ie = file_->Handle().Identity(mine)) {
      Forget();
      return ie;
    }
    // When the path cannot be identified, for example because it was removed, this counts as a
    // mismatch and the loop tries again.
    if (platform::IdentityOfPath(name, named) == 0 && named == mine) return 0;
    // Later attempts must open the replacement rather than fail with EEXIST against it, which
    // CreateNew would do.
    creation = platform::FileCreation::OpenExisting;
  }
  // Three mismatches in a row end as ENOENT with nothing left open.
  Forget();
  return ENOENT;
}

void TKRVDatabaseFile::CreateFile(const std::string& name, bool overwrite) {
  if (file_ != nullptr) throw KRVError(30377, "CreateFile");
  if (name.empty()) throw KRVError(30374);
  // Set before the open so that failure messages and CheckWritable see the new name and modes.
  fileName_ = name;
  accessMode_ = kAccessReadWrite;
  shareMode_ = kShareNone;
  int e = OpenAndShare(name, platform::FileAccess::ReadWrite, platform::FileCreation::CreateNew, kAccessReadWrite,
                       kShareNone);
  if (e == EEXIST) {
    if (!overwrite) throw KRVError(40400, name);
    // Emptied only once this process is the only one to have it open.
    e = OpenAndShare(name, platform::FileAccess::ReadWrite, platform::FileCreation::OpenExisting, kAccessReadWrite,
                     kShareNone);
    if (e == 0) {
      // Truncating only after the exclusive users lock keeps another process's open file from
      // being emptied under it.
      e = file_->SetSize(0);
      // A failed truncate closes the file again, so the 30361 thrown below leaves the object
      // closed.
      if (e != 0) Forget();
    }
  }
  // EAGAIN comes from a share lock held by another open of the file.
  if (e == EAGAIN) throw KRVError(30361, name, e, diskmsg::kFileInUse);
  if (e != 0) throw KRVError(30361, name, e, platform::SystemErrorText(e));
}

void TKRVDatabaseFile::OpenFile(const std::string& name, int accessMode, int shareMode) {
  if (file_ != nullptr) throw KRVError(30377, "OpenFile");
  if (accessMode != kAccessRead && accessMode != kAccessReadWrite) throw KRVError(30366, accessMode);
  if (shareMode < kShareNone || shareMode > kShareRead) throw KRVError(30367, shareMode);
  fileName_ = name;
  accessMode_ = accessMode;
  shareMode_ = shareMode;
  // A file this process may write gets a writable description even when it is opened for
  // reading, so that its locks can be exclusive; the access mode still refuses writes.
  bool writable = accessMode == kAccessReadWrite;
  if (!writable) platform::PathWritable(name, writable);
  const int e = OpenAndShare(name, writable ? platform::FileAccess::ReadWrite : platform::FileAccess::Read,
                             platform::FileCreation::OpenExisting, accessMode, shareMode);
  if (e == EAGAIN) throw KRVError(30364, name, e, diskmsg::kFileInUse);
  if (e != 0) throw KRVError(30364, name, e, platform::SystemErrorText(e));
  // Only after a successful open; CreateFile gives no such advice.
  file_->Handle().AdviseRandomAccess();
}

void TKRVDatabaseFile::CloseFile() {
  if (file_ == nullptr) throw KRVError(30376, "CloseFile");
  Forget();
}

// Used only inside failure messages, so it answers -1 rather than throwing when the file is closed
// or its size cannot be read.
int64_t TKRVDatabaseFile::SizeForMessage() {
  int64_t size = -1;
  if (file_ != nullptr) file_->GetSize(size);
  return size;
}

void TKRVDatabaseFile::RaiseRead(int64_t position, int64_t count, int error, int nativeError) {
  // An error of 0 stands for a short read, which is reported as end of file.
  if (error == 0) {
    throw EKRVException(nativeError, diskmsg::kCannotReadFromFile,
                        {fileName_, position, count, position_, SizeForMessage(), 0, diskmsg::kEndOfFile});
  }
  throw EKRVException(nativeError, diskmsg::kCannotReadFromFile,
                      {fileName_, position, count, position_, SizeForMessage(), error, platform::SystemErrorText(error)});
}

void TKRVDatabaseFile::RaiseWrite(int64_t position, int64_t count, int error, int nativeError) {
  throw EKRVException(nativeError, diskmsg::kCannotWriteToFile,
                      {fileName_, position, count, position_, SizeForMessage(), error, platform::SystemErrorText(error)});
}

int64_t TKRVDatabaseFile::ReadAvailable(void* buffer, int64_t position, int64_t count, int nativeError) {
  CheckOpen("ReadBuffer");
  int64_t done = 0;
  int e = ReadFully(*file_, buffer, count, position, done);
  // A failed read is tried once more at once.
  if (e != 0 && !IsConnectionLostError(e)) e = ReadFully(*file_, buffer, count, position, done);
  if (e != 0) {
    NoteFailure(e);
    RaiseRead(position, count, e, nativeError);
  }
  // For example, asking for 4096 bytes at 8192 of a 10000-byte file answers 1808 and leaves
  // position_ at 10000.
  position_ = position + done;
  return done;
}

void TKRVDatabaseFile::ReadBuffer(void* buffer, int64_t position, int64_t count, int nativeError) {
  // A short answer raises with error 0, which gives the end-of-file message.
  if (ReadAvailable(buffer, position, count, nativeError) != count) RaiseRead(position, count, 0, nativeError);
}

void TKRVDatabaseFile::WriteBuffer(const void* buffer, int64_t position, int64_t count, int nativeError) {
  CheckOpen("WriteBuffer");
  CheckWritable();
  if (const int e = WriteFully(*file_, buffer, count, position)) {
    NoteFailure(e);
    RaiseWrite(position, count, e, nativeError);
  }
  // position_ is only the end of the last transfer; the calls here pass explicit positions and
  // read it only for messages.
  position_ = position + count;
}

void TKRVDatabaseFile::SetSize(int64_t size) {
  CheckOpen("SetSize");
  CheckWritable();
  int e;
  // Only EINTR is retried; any other error raises 30370.
  do {
    e = file_->SetSize(size);
  } while (e == EINTR);
  if (e != 0) {
    NoteFailure(e);
    throw KRVError(30370, fileName_, size, e, platform::SystemErrorText(e));
  }
}

int64_t TKRVDatabaseFile::GetSize() {
  CheckOpen("GetSize");
  int64_t size = 0;
  if (const int e = file_->GetSize(size)) {
    NoteFailure(e);
    throw KRVError(30371, fileName_, e, platform::SystemErrorText(e));
  }
  return size;
}

int64_t TKRVDatabaseFile::GetPosition() const {
  CheckOpen("GetPosition");
  return position_;
}

void TKRVDatabaseFile::SetPosition(int64_t position) {
  CheckOpen("SetPosition");
  // A position past the end of the file is accepted.
  if (position < 0) throw KRVError(30372, position, fileName_, position_, SizeForMessage());
  position_ = position;
}

void TKRVDatabaseFile::FlushFileBuffers() {
  CheckOpen("FlushFileBuffers");
  if (const int e = DataSyncFully(*file_)) {
    NoteFailure(e);
    throw KRVError(30379, fileName_, e, platform::SystemErrorText(e));
  }
}

bool TKRVDatabaseFile::LockByte(int64_t count, int64_t position) {
  CheckOpen("LockByte");
  const int e = owner_.Lock(position, count, LockMode::Exclusive);
  if (e != 0 && e != EAGAIN) NoteFailure(e);
  return e == 0;
}

bool TKRVDatabaseFile::UnlockByte(int64_t count, int64_t position) {
  CheckOpen("UnlockByte");
  const int e = owner_.Unlock(position, count);
  if (e != 0 && e != ENOLCK) NoteFailure(e);
  return e == 0;
}

bool TKRVDatabaseFile::IsRegionLocked(int64_t count, int64_t position) {
  CheckOpen("IsRegionLocked");
  bool locked = false;
  // The probe never takes a lock, so it cannot interfere with the locks the process holds.
  if (const int e = probe_.Probe(position, count, LockMode::Exclusive, locked)) {
    // A probe that cannot be answered must not pass for a free range.
    NoteFailure(e);
    return true;
  }
  return locked;
}

std::unique_ptr<TKRVFileLockOwner> TKRVDatabaseFile::NewLockOwner() {
  CheckOpen("NewLockOwner");
  std::unique_ptr<TKRVFileLockOwner> owner(new TKRVFileLockOwner(*this));
  // Whether the new owner's description is writable follows the main descriptor, which decides
  // whether its locks can be exclusive.
  if (const int e = owner->owner_.Open(file_->Handle(), FileWritable())) {
    NoteFailure(e);
    throw KRVError(30364, fileName_, e, platform::SystemErrorText(e));
  }
  return owner;
}

bool TKRVDatabaseFile::TakeSoleUse() {
  CheckOpen("TakeSoleUse");
  // Share none already holds the users byte exclusively.
  if (shareMode_ == kShareNone) return true;
  // Converts this open's shared lock; EAGAIN means some other open still holds the byte shared.
  const int e = owner_.Convert(kShareUsersPosition, 1, LockMode::Exclusive);
  if (e != 0 && e != EAGAIN) NoteFailure(e);
  return e == 0;
}

void TKRVDatabaseFile::EndSoleUse() {
  if (file_ == nullptr || shareMode_ == kShareNone) return;
  // The result is ignored: if the conversion back fails, the byte stays held exclusively until
  // close.
  owner_.Convert(kShareUsersPosition, 1, LockMode::Shared);
}

TKRVSignatureSearch TKRVDatabaseFile::FindSignature() {
  CheckOpen("FindSignature");
  TKRVSignatureSearch result;
  uint8_t start[kMainHeaderSize + kSignatureSize] = {};
  // A file shorter than this buffer is not an error here: ReadAvailable answers the bytes that
  // exist.
  const int64_t startBytes = ReadAvailable(start, 0, sizeof start, 10464);
  const bool signatureAtStart = startBytes >= kSignatureSize &&
                                std::memcmp(start, kDatabaseSignature.data(), kSignatureSize) == 0;
  // A match at 0 with the right size word returns the default result, offset 0 and writable,
  // without checking the header's sanity.
  if (signatureAtStart && startBytes >= kSignatureMatch && LoadU16(start + kSignatureSize) == kMainHeaderSize)
    return result;

  // Scan the file in windows that overlap by a whole match, so none is cut in two.
  const int64_t fileSize = GetSize();
  std::vector<uint8_t> window(static_cast<size_t>(kSignatureWindow));
  std::vector<uint8_t> header(kMainHeaderSize);
  // Each step advances by the window less one match, so a match that begins within the last
  // match-length bytes of a window is found whole in the next one.
  for (int64_t from = 0; from + kSignatureMatch <= fileSize; from += kSignatureWindow - kSignatureMatch) {
    const int64_t n = ReadAvailable(window.data(), from, kSignatureWindow, 10464);
    for (int64_t i = 0; i + kSignatureMatch <= n; ++i) {
      if (std::memcmp(window.data() + i, kDatabaseSignature.data(), kSignatureSize) != 0 ||
          LoadU16(window.data() + i + kSignatureSize) != kMainHeaderSize)
        continue;
      const int64_t candidate = from + i;
      // The pattern can occur inside a database's own data: only a plausible header counts.
      if (ReadAvailable(header.data(), candidate, kMainHeaderSize, 10464) != kMainHeaderSize) continue;
      if (!TKRVMainHeader::Decode(header.data()).Sane(candidate, fileSize)) continue;
      result.DatabaseOffset = candidate;
      // Read-only only when the file began with a signature whose header did not fit and the
      // database was found further on.
      result.ReadOnly = signatureAtStart && candidate != 0;
      return result;
    }
    // A window shorter than asked means the end of the file was reached.
    if (n < kSignatureWindow) break;
  }
  // When nothing is found, the answer is offset 0 and not read-only, the same as a match at the
  // start.
  return result;
}

}  // namespace korvel
