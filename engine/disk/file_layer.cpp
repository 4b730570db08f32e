/*
 * Puts the file layer on the platform's POSIX calls: LinuxFile forwards each call on one open file
 * to its platform::PosixFile, and LinuxFiles forwards opens and name changes to the platform
 * functions, answering what they answer. The free functions turn single calls on any IKRVFile or
 * IKRVFileSystem into whole transfers and barriers.
 */
#include "engine/disk/file_layer.h"

#include <cerrno>

namespace korvel {

namespace {

class LinuxFile final : public IKRVFile {
 public:
  explicit LinuxFile(platform::PosixFile&& file) : file_(std::move(file)) {}
  int64_t ReadAt(void* buffer, int64_t count, int64_t position) override { return file_.ReadAt(buffer, count, position); }
  int64_t WriteAt(const void* buffer, int64_t count, int64_t position) override {
    return file_.WriteAt(buffer, count, position);
  }
  int DataSync() override { return file_.DataSync(); }
  int SetSize(int64_t size) override { return file_.Truncate(size); }
  int GetSize(int64_t& size) override { return file_.Size(size); }
  const platform::PosixFile& Handle() const override { return file_; }

 private:
  platform::PosixFile file_;
};

class LinuxFiles final : public IKRVFileSystem {
 public:
  int Open(const std::string& path, platform::FileAccess access, platform::FileCreation creation,
           std::unique_ptr<IKRVFile>& file) override {
    // The LinuxFile is built only after Open succeeds, so on failure `file` is left as it was and
    // the errno is answered.
    platform::PosixFile f;
    if (const int e = f.Open(path, access, creation)) return e;
    file = std::make_unique<LinuxFile>(std::move(f));
    return 0;
  }
  int Remove(const std::string& path) override { return platform::RemoveFile(path); }
  int Rename(const std::string& from, const std::string& to, bool replace) override {
    return platform::RenameFile(from, to, replace);
  }
  int SyncDirectory(const std::string& path) override { return platform::SyncDirectoryOf(path); }
  int Exists(const std::string& path, bool& exists) override { return platform::PathExists(path, exists); }
};

}  // namespace

IKRVFileSystem& LinuxFileSystem() {
  // A function-local static: it is built once, on the first call, even with concurrent callers,
  // and lives until exit.
  static LinuxFiles files;
  return files;
}

int ReadFully(IKRVFile& file, void* buffer, int64_t count, int64_t position, int64_t& done) {
  // Reset first, so `done` counts only this call's bytes, even when a failure returns early.
  done = 0;
  auto* bytes = static_cast<uint8_t*>(buffer);
  while (done < count) {
    const int64_t n = file.ReadAt(bytes + done, count - done, position + done);
    // Reads and writes answer -errno, so EINTR is compared negated here, unlike the sync loops
    // below.
    if (n == -EINTR) continue;
    if (n < 0) return static_cast<int>(-n);
    if (n == 0) break;
    done += n;
  }
  return 0;
}

int WriteFully(IKRVFile& file, const void* buffer, int64_t count, int64_t position) {
  int64_t done = 0;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  while (done < count) {
    // Each call resumes at position + done: after an answer of 100, the next call writes count -
    // 100 bytes at position + 100.
    const int64_t n = file.WriteAt(bytes + done, count - done, position + done);
    if (n == -EINTR) continue;
    if (n < 0) return static_cast<int>(-n);
    if (n == 0) return EIO;
    done += n;
  }
  return 0;
}

int DataSyncFully(IKRVFile& file) {
  int e;
  do {
    e = file.DataSync();
  } while (e == EINTR);
  return e;
}

int SyncDirectoryFully(IKRVFileSystem& fileSystem, const std::string& path) {
  int e;
  do {
    e = fileSystem.SyncDirectory(path);
  } while (e == EINTR);
  return e;
}

}  // namespace korvel
