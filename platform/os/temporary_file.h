// Temporary files for spilled streams and temporary tables: created in $TMPDIR (else /tmp)
// with the name prefix "KRV", mode 0600, and unlinked at once, so the system deletes the
// file when its descriptor closes and nothing is left behind after a crash.
#pragma once

#include <string>

namespace platform {

// The folder for temporary files: $TMPDIR when set and not empty, else /tmp.
std::string TemporaryFolder();
// The mkstemp pattern of a temporary file's name: the folder, one '/', "KRVXXXXXX".
std::string TemporaryFilePattern();

// An open, already unlinked file. Throws std::system_error when it cannot be created.
class TemporaryFile {
 public:
  TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  TemporaryFile(TemporaryFile&& other) noexcept;
  TemporaryFile& operator=(TemporaryFile&& other) noexcept;
  ~TemporaryFile();

  int Descriptor() const { return fd_; }
  // The name the file had before it was unlinked (for messages only; it no longer exists).
  const std::string& FormerName() const { return name_; }
  // Gives the descriptor to the caller, who closes it.
  int Release();

 private:
  int fd_ = -1;
  std::string name_;
};

}  // namespace platform
