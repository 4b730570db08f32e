/*
 * Keeps byte-range locks on a file that hold both between owners in this process and against other
 * processes. Owners of one file, found by device and inode, share a FileLockTable from a registry
 * of weak pointers. Lock checks that table under its mutex, then takes a kernel
 * open-file-description lock with F_OFD_SETLK, and records the range only after both succeed. A
 * probe checks the table and then asks the kernel with F_OFD_GETLK without taking anything. Close
 * releases each range the owner holds in both places.
 */
#include "platform/os/byte_range_locks.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

namespace platform {

// The ranges that owners of this process hold on one file. One table per file identity,
// shared by the owners and probes of that file and gone with the last of them.
class FileLockTable {
 public:
  // One held range, half-open; owner identifies the holder by address.
  struct Range {
    int64_t start;
    int64_t end;  // exclusive
    const ByteRangeLockOwner* owner;
    LockMode mode;
  };

  static std::shared_ptr<FileLockTable> For(FileIdentity id);
  ~FileLockTable();

  std::mutex mutex;
  // Guarded by mutex.
  std::vector<Range> ranges;

  // Whether a range held in the process conflicts with [start, end) asked in `mode` by
  // `owner` (nullptr for a probe). `except` is a range of the owner being converted.
  bool Conflicts(int64_t start, int64_t end, LockMode mode, const ByteRangeLockOwner* owner,
                 const Range* except = nullptr) const {
    for (const Range& r : ranges) {
      // Ranges that do not overlap [start, end) are skipped.
      if (&r == except || r.end <= start || end <= r.start) continue;
      // Any overlap with the same owner conflicts, so an owner never holds overlapping ranges,
      // while shared ranges of different owners coexist. E.g. A holds [0,10) shared: B asking
      // shared [5,15) passes, B asking exclusive fails.
      if (r.owner == owner || r.mode == LockMode::Exclusive || mode == LockMode::Exclusive) return true;
    }
    return false;
  }
  // Matches only the exact range, so Unlock and Convert must name the range just as it was locked.
  Range* Find(const ByteRangeLockOwner* owner, int64_t start, int64_t end) {
    for (Range& r : ranges)
      if (r.owner == owner && r.start == start && r.end == end) return &r;
    return nullptr;
  }

 private:
  explicit FileLockTable(FileIdentity id) : id_(id) {}
  FileIdentity id_;
};

namespace {

struct IdentityLess {
  bool operator()(const FileIdentity& a, const FileIdentity& b) const {
    return a.device != b.device ? a.device < b.device : a.inode < b.inode;
  }
};

std::mutex& RegistryMutex() {
  static std::mutex m;
  return m;
}

// Weak pointers, so the registry never keeps a table alive; expired entries are replaced in For or
// erased by the dying table.
std::map<FileIdentity, std::weak_ptr<FileLockTable>, IdentityLess>& Registry() {
  static std::map<FileIdentity, std::weak_ptr<FileLockTable>, IdentityLess> r;
  return r;
}

// Also rejects ranges whose end would pass INT64_MAX; e.g. start INT64_MAX with count 1 fails.
bool ValidRange(int64_t start, int64_t count) { return start >= 0 && count > 0 && start <= INT64_MAX - count; }

// Never blocks; an interrupted call is retried, and EACCES is reported as EAGAIN so callers see a
// single "busy" code.
int SetKernelLock(int fd, int64_t start, int64_t count, short type) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  fl.l_len = static_cast<off_t>(count);
  while (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    if (errno == EINTR) continue;
    return errno == EACCES ? EAGAIN : errno;
  }
  return 0;
}

}  // namespace

std::shared_ptr<FileLockTable> FileLockTable::For(FileIdentity id) {
  std::lock_guard<std::mutex> guard(RegistryMutex());
  auto& registry = Registry();
  auto it = registry.find(id);
  if (it != registry.end()) {
    // An expired entry falls through and is replaced by a new table.
    if (auto table = it->second.lock()) return table;
  }
  // Built with new because the constructor is private to the class.
  std::shared_ptr<FileLockTable> table(new FileLockTable(id));
  registry[id] = table;
  return table;
}

FileLockTable::~FileLockTable() {
  std::lock_guard<std::mutex> guard(RegistryMutex());
  auto& registry = Registry();
  auto it = registry.find(id_);
  // A table made for the same file after this one began to go away stays registered.
  if (it != registry.end() && it->second.expired()) registry.erase(it);
}

ByteRangeLockOwner::~ByteRangeLockOwner() { Close(); }

int ByteRangeLockOwner::Register(const PosixFile& file) {
  FileIdentity id;
  // On failure table_ stays as it was.
  if (const int e = file.Identity(id)) return e;
  table_ = FileLockTable::For(id);
  return 0;
}

int ByteRangeLockOwner::Open(const PosixFile& file, bool writable) {
  Close();
  // Open works on its own reopened descriptor, which Close later closes.
  if (const int e = own_.Reopen(file, writable ? FileAccess::ReadWrite : FileAccess::Read)) return e;
  if (const int e = Register(own_)) {
    own_.Close();
    return e;
  }
  fd_ = own_.Descriptor();
  // Kept so that exclusive requests on a read-only descriptor ask the kernel for a read lock,
  // since F_WRLCK needs write access.
  readOnly_ = !writable;
  return 0;
}

int ByteRangeLockOwner::Attach(const PosixFile& file) {
  Close();
  if (!file.IsOpen()) return EBADF;
  if (const int e = Register(file)) return e;
  fd_ = file.Descriptor();
  // Attach uses the caller's descriptor; own_ stays closed, so Close does not close that
  // descriptor.
  readOnly_ = file.Access() == FileAccess::Read;
  return 0;
}

void ByteRangeLockOwner::Close() noexcept {
  if (table_ != nullptr) {
    std::lock_guard<std::mutex> guard(table_->mutex);
    auto& ranges = table_->ranges;
    for (const auto& r : ranges)
      if (r.owner == this) SetKernelLock(fd_, r.start, r.end - r.start, F_UNLCK);
    ranges.erase(std::remove_if(ranges.begin(), ranges.end(), [this](const auto& r) { return r.owner == this; }),
                 ranges.end());
  }
  table_.reset();
  own_.Close();
  fd_ = -1;
}

int ByteRangeLockOwner::KernelLock(int64_t start, int64_t count, LockMode mode) const {
  // The table still records Exclusive; only the kernel lock is downgraded.
  const bool exclusive = mode == LockMode::Exclusive && !readOnly_;
  return SetKernelLock(fd_, start, count, exclusive ? F_WRLCK : F_RDLCK);
}

int ByteRangeLockOwner::Lock(int64_t start, int64_t count, LockMode mode) {
  if (table_ == nullptr) return EBADF;
  if (!ValidRange(start, count)) return EINVAL;
  std::lock_guard<std::mutex> guard(table_->mutex);
  // The kernel is asked only after the table finds no conflict in this process, and the range is
  // recorded only if the kernel grants it.
  if (table_->Conflicts(start, start + count, mode, this)) return EAGAIN;
  if (const int e = KernelLock(start, count, mode)) return e;
  table_->ranges.push_back({start, start + count, this, mode});
  return 0;
}

int ByteRangeLockOwner::Unlock(int64_t start, int64_t count) {
  if (table_ == nullptr) return EBADF;
  if (!ValidRange(start, count)) return EINVAL;
  std::lock_guard<std::mutex> guard(table_->mutex);
  FileLockTable::Range* r = table_->Find(this, start, start + count);
  if (r == nullptr) return ENOLCK;
  if (const int e = SetKernelLock(fd_, start, count, F_UNLCK)) return e;
  // The index is found from the pointer's offset into the vector.
  table_->ranges.erase(table_->ranges.begin() + (r - table_->ranges.data()));
  return 0;
}

int ByteRangeLockOwner::Convert(int64_t start, int64_t count, LockMode mode) {
  if (table_ == nullptr) return EBADF;
  if (!ValidRange(start, count)) return EINVAL;
  std::lock_guard<std::mutex> guard(table_->mutex);
  FileLockTable::Range* r = table_->Find(this, start, start + count);
  if (r == nullptr) return ENOLCK;
  // Only other owners count against a conversion; the range itself is the owner's.
  for (const auto& other : table_->ranges) {
    if (other.owner == this || other.end <= start || start + count <= other.start) continue;
    if (other.mode == LockMode::Exclusive || mode == LockMode::Exclusive) return EAGAIN;
  }
  // On the same descriptor the kernel replaces the held lock's type for that range.
  if (const int e = KernelLock(start, count, mode)) return e;
  // The recorded mode changes only after the kernel has agreed.
  r->mode = mode;
  return 0;
}

bool ByteRangeLockOwner::Holds(int64_t start, int64_t count) const {
  if (table_ == nullptr || !ValidRange(start, count)) return false;
  std::lock_guard<std::mutex> guard(table_->mutex);
  return table_->Find(this, start, start + count) != nullptr;
}

int ByteRangeLockProbe::Open(const PosixFile& file) {
  Close();
  if (const int e = own_.Reopen(file, FileAccess::Read)) return e;
  FileIdentity id;
  if (const int e = own_.Identity(id)) {
    own_.Close();
    return e;
  }
  table_ = FileLockTable::For(id);
  return 0;
}

void ByteRangeLockProbe::Close() noexcept {
  table_.reset();
  own_.Close();
}

// locked tells whether a lock held in this process or by another file description would block
// [start, start + count) in mode; on an error it stays false.
int ByteRangeLockProbe::Probe(int64_t start, int64_t count, LockMode mode, bool& locked) const {
  locked = false;
  if (table_ == nullptr) return EBADF;
  if (!ValidRange(start, count)) return EINVAL;
  {
    std::lock_guard<std::mutex> guard(table_->mutex);
    // The table answers for this process's owners without a system call.
    if (table_->Conflicts(start, start + count, mode, nullptr)) {
      locked = true;
      return 0;
    }
  }
  struct flock fl = {};
  fl.l_type = mode == LockMode::Exclusive ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  fl.l_len = static_cast<off_t>(count);
  while (::fcntl(own_.Descriptor(), F_OFD_GETLK, &fl) != 0) {
    if (errno != EINTR) return errno;
  }
  // F_OFD_GETLK leaves l_type F_UNLCK when nothing would block.
  locked = fl.l_type != F_UNLCK;
  return 0;
}

}  // namespace platform
