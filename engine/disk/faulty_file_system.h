// TKRVFaultyFileSystem: a file system that passes every call to another one (normally the
// system's) and, at one chosen call, does something else: stops the process before or after
// the call, writes only part of the bytes, fails with EIO or ENOSPC, answers EINTR, or
// simulates a loss of power. The crash tests and the crash driver use it to prove what the
// database file and its journal hold after each of these.
//
// The plan is text, as the crash driver takes it from the environment variable KRV_FAULT:
//
//   op=<pwrite|fdatasync|ftruncate>,n=<k>,action=<action>[,sync=0][,images=<m>,seed=<s>,out=<dir>]
//
// The k-th call (counting from 1) of that kind in the process meets the action:
//   kill_before, kill_after  SIGKILL before / after the call is made
//   short:<b>                a write moves only its first b bytes and answers b
//   torn:<b>                 a write moves only its first b bytes, then SIGKILL
//   eintr                    the call answers EINTR and does nothing
//   eio, enospc              the call answers that error and does nothing
//   powerloss                nothing reaches the files any more: m images of what the disk
//                            could hold if the power went now are written to <dir>/img<i>/,
//                            then SIGKILL
// "fdatasync" counts directory syncs too. sync=0 counts syncs without making them (the
// system's cache survives a killed process, so kill tests need no real barriers).
// With action powerloss every write, size change and name change since the last barrier of
// its file (or directory) is remembered; an image holds the durable state, a random prefix
// of the pending name changes, and a random subset of each file's pending writes and size
// changes applied in random order, each write possibly cut to some of its 512-byte sectors
// (file positions), as a disk with a volatile cache could leave it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/disk/file_layer.h"

namespace korvel {

struct TKRVFaultPlan {
  enum class TOp : uint8_t { None, Write, Sync, Truncate };
  enum class TAction : uint8_t { None, KillBefore, KillAfter, Short, Torn, Interrupt, Eio, Enospc, PowerLoss };

  TOp Op = TOp::None;
  int64_t N = 0;
  TAction Action = TAction::None;
  int64_t Bytes = 0;
  bool RealSyncs = true;
  int Images = 10;
  uint64_t Seed = 1;
  std::string ImageDir;

  // Reads a plan; the empty text is the plan without a fault. False (with a reason) for text
  // that is not a plan.
  static bool Parse(std::string_view text, TKRVFaultPlan& plan, std::string& error);
};

struct TKRVFaultCounts {
  int64_t Writes = 0;
  int64_t Syncs = 0;
  int64_t Truncates = 0;
};

class TKRVFaultyFileSystem final : public IKRVFileSystem {
 public:
  TKRVFaultyFileSystem(IKRVFileSystem& inner, TKRVFaultPlan plan);
  ~TKRVFaultyFileSystem() override;

  int Open(const std::string& path, platform::FileAccess access, platform::FileCreation creation,
           std::unique_ptr<IKRVFile>& file) override;
  int Remove(const std::string& path) override;
  int Rename(const std::string& from, const std::string& to, bool replace) override;
  int SyncDirectory(const std::string& path) override;
  int Exists(const std::string& path, bool& exists) override;

  TKRVFaultCounts Counts() const;
  bool Fired() const;
  // Writes `count` power-loss images into dir/img<i>/ (named as the files were), drawn
  // from `seed`. Only while the plan's action is powerloss. Answers the images written.
  int WriteCrashImages(const std::string& dir, int count, uint64_t seed);

 private:
  friend class TKRVFaultyFile;

  // What a file would hold after a power loss: its bytes as of its last barrier and the
  // changes made since.
  struct TPendingChange {
    bool Truncate = false;
    int64_t Position = 0;  // or the new size
    std::vector<uint8_t> Bytes;
  };
  struct TNode {
    std::vector<uint8_t> Synced;
    std::vector<TPendingChange> Pending;
  };
  struct TNameChange {
    enum class TKind : uint8_t { Create, Remove, Rename } Kind;
    std::string Path, To;
    int Node = -1;
  };

  // Counts one call of `op`; answers the action it meets (None for most).
  TKRVFaultPlan::TAction Meet(TKRVFaultPlan::TOp op);
  // What a call meeting `action` does before it is made: stops the process, or answers the
  // error the call returns instead (0: the call is made).
  int Before(TKRVFaultPlan::TAction action);
  [[noreturn]] void PowerLoss();
  bool Tracking() const { return plan_.Action == TKRVFaultPlan::TAction::PowerLoss; }
  int NodeFor(const std::string& path, IKRVFile& file, bool created);
  void NoteWrite(int node, const void* bytes, int64_t count, int64_t position);
  void NoteTruncate(int node, int64_t size);
  void NoteSync(int node);

  IKRVFileSystem& inner_;
  TKRVFaultPlan plan_;
  mutable std::mutex mutex_;
  TKRVFaultCounts counts_;
  bool fired_ = false;
  // Power-loss state.
  std::vector<TNode> nodes_;
  std::map<std::string, int> names_;         // as the process sees them
  std::map<std::string, int> durableNames_;  // as of the last directory barrier
  std::vector<TNameChange> pendingNames_;
};

}  // namespace korvel
