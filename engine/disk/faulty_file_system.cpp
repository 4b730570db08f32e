/*
 * Wraps a file system so that a fault plan, parsed from "name=value" text, fires once on the Nth
 * write, data sync or truncate: it kills the process before or after the call, returns an error,
 * writes only part of the data, or writes crash images and dies. Each file opened through it is a
 * TKRVFaultyFile that forwards to the inner file and asks Meet whether this call is the chosen
 * one, then Before for actions that happen ahead of the real call. When Tracking() holds, the file
 * system also models what a crash could leave behind. It keeps each file's synced bytes with its
 * pending writes and truncates, and the durable names with the name changes made since. A
 * successful data sync folds a file's pending changes into its synced bytes, and a directory sync
 * makes the current names durable. WriteCrashImages builds images from that state plus random
 * parts of what is still pending.
 */
#include "engine/disk/faulty_file_system.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <random>

namespace korvel {

namespace {

// A torn write in an image keeps or drops each piece that lies inside one 512-byte-aligned sector,
// each piece on its own.
constexpr int64_t kSector = 512;

// Succeeds only when the whole text is one number, so "12x" and "" both fail.
bool ParseNumber(std::string_view text, int64_t& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// _exit only keeps the function noreturn, since SIGKILL cannot be caught.
[[noreturn]] void KillProcess() {
  ::kill(::getpid(), SIGKILL);
  ::_exit(137);  // not reached
}

}  // namespace

// Example: "op=pwrite,n=3,action=short:100" gives Op Write, N 3, Action Short and Bytes 100. The
// plan is reset first, so settings the text leaves out keep their defaults. A name given twice
// takes its last value, and on false the reason is left in error.
bool TKRVFaultPlan::Parse(std::string_view text, TKRVFaultPlan& plan, std::string& error) {
  plan = TKRVFaultPlan();
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    // The last item has no comma, so text becomes empty and the loop ends. An empty item, as in
    // "a=1,,b=2", has no '=' and is refused.
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    const size_t eq = item.find('=');
    if (eq == std::string_view::npos) {
      error = "expected name=value: " + std::string(item);
      return false;
    }
    const std::string_view name = item.substr(0, eq), value = item.substr(eq + 1);
    int64_t number = 0;
    if (name == "op") {
      if (value == "pwrite") plan.Op = TOp::Write;
      else if (value == "fdatasync") plan.Op = TOp::Sync;
      else if (value == "ftruncate") plan.Op = TOp::Truncate;
      else {
        error = "unknown op " + std::string(value);
        return false;
      }
    } else if (name == "n") {
      // N counts from 1, so n=1 fires on the first call of the chosen op.
      if (!ParseNumber(value, plan.N) || plan.N < 1) {
        error = "n must be a number from 1";
        return false;
      }
    } else if (name == "action") {
      const size_t colon = value.find(':');
      const std::string_view kind = value.substr(0, colon);
      // The count follows the colon, so "short:100" sets Bytes 100, while "short:" and "short:-1"
      // are refused.
      if (colon != std::string_view::npos && (!ParseNumber(value.substr(colon + 1), plan.Bytes) || plan.Bytes < 0)) {
        error = "a byte count must follow " + std::string(kind);
        return false;
      }
      if (kind == "kill_before") plan.Action = TAction::KillBefore;
      else if (kind == "kill_after") plan.Action = TAction::KillAfter;
      else if (kind == "short") plan.Action = TAction::Short;
      else if (kind == "torn") plan.Action = TAction::Torn;
      else if (kind == "eintr") plan.Action = TAction::Interrupt;
      else if (kind == "eio") plan.Action = TAction::Eio;
      else if (kind == "enospc") plan.Action = TAction::Enospc;
      else if (kind == "powerloss") plan.Action = TAction::PowerLoss;
      else {
        error = "unknown action " + std::string(kind);
        return false;
      }
      // Short and torn must carry a count and the rest must not, so both "eio:5" and a bare
      // "short" fail.
      if ((plan.Action == TAction::Short || plan.Action == TAction::Torn) != (colon != std::string_view::npos)) {
        error = "short and torn take a byte count, the other actions none";
        return false;
      }
    } else if (name == "sync") {
      // Any value other than "0" turns real syncs on, the empty value included.
      plan.RealSyncs = value != "0";
    } else if (name == "images") {
      if (!ParseNumber(value, number) || number < 1 || number > 100000) {
        error = "images must be a number from 1";
        return false;
      }
      plan.Images = static_cast<int>(number);
    } else if (name == "seed") {
      if (!ParseNumber(value, number)) {
        error = "seed must be a number";
        return false;
      }
      // A negative seed wraps to a large unsigned value.
      plan.Seed = static_cast<uint64_t>(number);
    } else if (name == "out") {
      plan.ImageDir = std::string(value);
    } else {
      error = "unknown setting " + std::string(name);
      return false;
    }
  }
  // These cross-checks run after every item is read, because items may come in any order. A plan
  // with neither op nor action passes and never fires.
  if ((plan.Op == TOp::None) != (plan.Action == TAction::None) || (plan.Op != TOp::None && plan.N < 1)) {
    error = "op, n and action go together";
    return false;
  }
  if ((plan.Action == TAction::Short || plan.Action == TAction::Torn) && plan.Op != TOp::Write) {
    error = "short and torn apply to pwrite";
    return false;
  }
  if (plan.Action == TAction::PowerLoss && plan.ImageDir.empty()) {
    error = "powerloss needs out=<dir>";
    return false;
  }
  return true;
}

class TKRVFaultyFile final : public IKRVFile {
 public:
  // node is this file's index into the file system's nodes_, or -1 when tracking is off.
  TKRVFaultyFile(TKRVFaultyFileSystem& fs, std::unique_ptr<IKRVFile> inner, int node)
      : fs_(fs), inner_(std::move(inner)), node_(node) {}

  int64_t ReadAt(void* buffer, int64_t count, int64_t position) override { return inner_->ReadAt(buffer, count, position); }

  // Injected errors come back negated, because a positive result is a byte count. Short writes
  // min(count, Bytes) and returns that count, so Bytes 0 writes nothing and returns 0. Torn writes
  // the same prefix and then kills the process.
  int64_t WriteAt(const void* buffer, int64_t count, int64_t position) override {
    using A = TKRVFaultPlan::TAction;
    const A action = fs_.Meet(TKRVFaultPlan::TOp::Write);
    if (const int e = fs_.Before(action)) return -e;
    if (action == A::Short || action == A::Torn) {
      const int64_t part = std::min(count, fs_.plan_.Bytes);
      const int64_t n = part > 0 ? Write(buffer, part, position) : 0;
      if (action == A::Torn) KillProcess();
      return n;
    }
    const int64_t n = Write(buffer, count, position);
    if (action == A::KillAfter) KillProcess();
    return n;
  }

  int DataSync() override {
    using A = TKRVFaultPlan::TAction;
    const A action = fs_.Meet(TKRVFaultPlan::TOp::Sync);
    if (const int e = fs_.Before(action)) return e;
    // With RealSyncs off the sync is skipped yet reported as a success, and the tracked model
    // still treats the data as synced.
    const int e = fs_.plan_.RealSyncs ? inner_->DataSync() : 0;
    if (e == 0 && fs_.Tracking()) fs_.NoteSync(node_);
    if (action == A::KillAfter) KillProcess();
    return e;
  }

  int SetSize(int64_t size) override {
    using A = TKRVFaultPlan::TAction;
    const A action = fs_.Meet(TKRVFaultPlan::TOp::Truncate);
    if (const int e = fs_.Before(action)) return e;
    const int e = inner_->SetSize(size);
    if (e == 0 && fs_.Tracking()) fs_.NoteTruncate(node_, size);
    if (action == A::KillAfter) KillProcess();
    return e;
  }

  int GetSize(int64_t& size) override { return inner_->GetSize(size); }
  const platform::PosixFile& Handle() const override { return inner_->Handle(); }

 private:
  // Only the n bytes the inner file accepted are recorded, so a partial write is noted as partial.
  int64_t Write(const void* buffer, int64_t count, int64_t position) {
    const int64_t n = inner_->WriteAt(buffer, count, position);
    if (n > 0 && fs_.Tracking()) fs_.NoteWrite(node_, buffer, n, position);
    return n;
  }

  TKRVFaultyFileSystem& fs_;
  std::unique_ptr<IKRVFile> inner_;
  int node_;
};

TKRVFaultyFileSystem::TKRVFaultyFileSystem(IKRVFileSystem& inner, TKRVFaultPlan plan)
    : inner_(inner), plan_(std::move(plan)) {}

TKRVFaultyFileSystem::~TKRVFaultyFileSystem() = default;

// Every call counts toward its op whether or not the plan fires, and the plan fires at most once.
// SyncDirectory also meets as Sync, so with op=fdatasync,n=2 the second of any DataSync or
// SyncDirectory calls fires.
TKRVFaultPlan::TAction TKRVFaultyFileSystem::Meet(TKRVFaultPlan::TOp op) {
  std::lock_guard<std::mutex> guard(mutex_);
  int64_t* counter = op == TKRVFaultPlan::TOp::Write  ? &counts_.Writes
                     : op == TKRVFaultPlan::TOp::Sync ? &counts_.Syncs
                                                      : &counts_.Truncates;
  ++*counter;
  if (fired_ || op != plan_.Op || *counter != plan_.N) return TKRVFaultPlan::TAction::None;
  fired_ = true;
  return plan_.Action;
}

int TKRVFaultyFileSystem::Before(TKRVFaultPlan::TAction action) {
  using A = TKRVFaultPlan::TAction;
  switch (action) {
    // KillProcess and PowerLoss never return, so these cases never fall through.
    case A::KillBefore: KillProcess();
    case A::PowerLoss: PowerLoss();
    // Errors are positive errno values; WriteAt negates them.
    case A::Interrupt: return EINTR;
    case A::Eio: return EIO;
    case A::Enospc: return ENOSPC;
    default: return 0;
  }
}

void TKRVFaultyFileSystem::PowerLoss() {
  WriteCrashImages(plan_.ImageDir, plan_.Images, plan_.Seed);
  KillProcess();
}

TKRVFaultCounts TKRVFaultyFileSystem::Counts() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return counts_;
}

bool TKRVFaultyFileSystem::Fired() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return fired_;
}

// A known path opened without creation keeps its node. A created path always gets a fresh node,
// because the old content under that name is gone.
int TKRVFaultyFileSystem::NodeFor(const std::string& path, IKRVFile& file, bool created) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = names_.find(path);
  if (it != names_.end() && !created) return it->second;
  nodes_.emplace_back();
  const int node = static_cast<int>(nodes_.size()) - 1;
  if (created) {
    // A new name stays pending until a directory sync makes it durable.
    pendingNames_.push_back({TNameChange::TKind::Create, path, {}, node});
  } else {
    // A file that was there before: what it holds now counts as durable.
    int64_t size = 0;
    if (file.GetSize(size) == 0 && size > 0) {
      nodes_[node].Synced.resize(static_cast<size_t>(size));
      int64_t done = 0;
      ReadFully(file, nodes_[node].Synced.data(), size, 0, done);
      // Trims Synced to the bytes actually read, in case the read came up short.
      nodes_[node].Synced.resize(static_cast<size_t>(done));
    }
    durableNames_[path] = node;
  }
  names_[path] = node;
  return node;
}

// Copies the bytes, so the pending change stays valid after the caller reuses its buffer.
void TKRVFaultyFileSystem::NoteWrite(int node, const void* bytes, int64_t count, int64_t position) {
  std::lock_guard<std::mutex> guard(mutex_);
  TPendingChange change;
  change.Position = position;
  change.Bytes.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + count);
  nodes_[static_cast<size_t>(node)].Pending.push_back(std::move(change));
}

void TKRVFaultyFileSystem::NoteTruncate(int node, int64_t size) {
  std::lock_guard<std::mutex> guard(mutex_);
  TPendingChange change;
  change.Truncate = true;
  change.Position = size;
  nodes_[static_cast<size_t>(node)].Pending.push_back(std::move(change));
}

namespace {

// Grows the file with zeros when the write lands past its end: a 10-byte file written at 20 for 4
// bytes becomes 24 bytes, with bytes 10 to 19 zero.
void Apply(std::vector<uint8_t>& bytes, int64_t position, const uint8_t* data, int64_t count) {
  const size_t end = static_cast<size_t>(position + count);
  if (bytes.size() < end) bytes.resize(end, 0);
  std::memcpy(bytes.data() + position, data, static_cast<size_t>(count));
}

}  // namespace

// Pending changes are replayed in call order, so a truncate followed by a write leaves the write
// on the shortened file.
void TKRVFaultyFileSystem::NoteSync(int node) {
  std::lock_guard<std::mutex> guard(mutex_);
  TNode& n = nodes_[static_cast<size_t>(node)];
  for (const TPendingChange& c : n.Pending) {
    if (c.Truncate)
      n.Synced.resize(static_cast<size_t>(c.Position), 0);
    else
      Apply(n.Synced, c.Position, c.Bytes.data(), static_cast<int64_t>(c.Bytes.size()));
  }
  n.Pending.clear();
}

int TKRVFaultyFileSystem::Open(const std::string& path, platform::FileAccess access, platform::FileCreation creation,
                               std::unique_ptr<IKRVFile>& file) {
  bool existed = true;
  // Existence is checked before opening, because an open that may create the file would hide
  // whether it was new. With OpenExisting, existed stays true.
  if (Tracking() && creation != platform::FileCreation::OpenExisting) {
    if (const int e = inner_.Exists(path, existed)) return e;
  }
  std::unique_ptr<IKRVFile> inner;
  if (const int e = inner_.Open(path, access, creation, inner)) return e;
  int node = -1;
  if (Tracking()) {
    node = NodeFor(path, *inner, !existed);
    // CreateAlways empties an existing file. That is recorded as a pending truncate to 0, so an
    // image can still show the old synced content.
    if (existed && creation == platform::FileCreation::CreateAlways) NoteTruncate(node, 0);
  }
  file = std::make_unique<TKRVFaultyFile>(*this, std::move(inner), node);
  return 0;
}

int TKRVFaultyFileSystem::Remove(const std::string& path) {
  if (const int e = inner_.Remove(path)) return e;
  if (Tracking()) {
    std::lock_guard<std::mutex> guard(mutex_);
    names_.erase(path);
    // Only the name change is recorded; the node and its data stay in nodes_.
    pendingNames_.push_back({TNameChange::TKind::Remove, path, {}, -1});
  }
  return 0;
}

int TKRVFaultyFileSystem::Rename(const std::string& from, const std::string& to, bool replace) {
  if (const int e = inner_.Rename(from, to, replace)) return e;
  if (Tracking()) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = names_.find(from);
    if (it != names_.end()) {
      // The node moves to the new name. When from is unknown the names stay as they are, but the
      // rename is still recorded as pending.
      names_[to] = it->second;
      names_.erase(from);
    }
    pendingNames_.push_back({TNameChange::TKind::Rename, from, to, -1});
  }
  return 0;
}

// A successful directory sync makes the current names durable and drops the pending name changes.
// Each file's pending data is left as it was.
int TKRVFaultyFileSystem::SyncDirectory(const std::string& path) {
  using A = TKRVFaultPlan::TAction;
  const A action = Meet(TKRVFaultPlan::TOp::Sync);
  if (const int e = Before(action)) return e;
  const int e = plan_.RealSyncs ? inner_.SyncDirectory(path) : 0;
  if (e == 0 && Tracking()) {
    std::lock_guard<std::mutex> guard(mutex_);
    durableNames_ = names_;
    pendingNames_.clear();
  }
  if (action == A::KillAfter) KillProcess();
  return e;
}

int TKRVFaultyFileSystem::Exists(const std::string& path, bool& exists) { return inner_.Exists(path, exists); }

// Returns how many images had every file written in full. Image i is seeded with seed*1000003+i,
// so the same seed reproduces the same images. mkdir results are ignored, so an existing folder is
// reused.
int TKRVFaultyFileSystem::WriteCrashImages(const std::string& dir, int count, uint64_t seed) {
  if (!Tracking()) return 0;
  std::lock_guard<std::mutex> guard(mutex_);
  ::mkdir(dir.c_str(), 0755);
  int written = 0;
  for (int i = 0; i < count; ++i) {
    std::mt19937_64 random(seed * 1000003u + static_cast<uint64_t>(i));
    // Names: the durable ones and a random prefix of the changes since.
    std::map<std::string, int> names = durableNames_;
    // Only a prefix, from none to all, is applied, so changes keep their order and a rename never
    // lands without the create before it.
    const size_t applied = std::uniform_int_distribution<size_t>(0, pendingNames_.size())(random);
    for (size_t k = 0; k < applied; ++k) {
      const TNameChange& c = pendingNames_[k];
      if (c.Kind == TNameChange::TKind::Create) {
        names[c.Path] = c.Node;
      } else if (c.Kind == TNameChange::TKind::Remove) {
        names.erase(c.Path);
      } else if (auto it = names.find(c.Path); it != names.end()) {
        names[c.To] = it->second;
        names.erase(it);
      }
    }
    const std::string imageDir = dir + "/img" + std::to_string(i);
    ::mkdir(imageDir.c_str(), 0755);
    bool complete = true;
    // Each file starts from its synced bytes. Its pending changes are visited in random order and
    // each is skipped with odds 1/2. An applied write lands whole 2 times in 3 and torn otherwise,
    // so a later write can land under an earlier one.
    for (const auto& [path, node] : names) {
      const TNode& n = nodes_[static_cast<size_t>(node)];
      std::vector<uint8_t> bytes = n.Synced;
      std::vector<size_t> order(n.Pending.size());
      for (size_t k = 0; k < order.size(); ++k) order[k] = k;
      std::shuffle(order.begin(), order.end(), random);
      for (size_t k : order) {
        const TPendingChange& c = n.Pending[k];
        if (random() % 2 == 0) continue;
        if (c.Truncate) {
          bytes.resize(static_cast<size_t>(c.Position), 0);
          continue;
        }
        const int64_t size = static_cast<int64_t>(c.Bytes.size());
        if (random() % 3 != 0) {
          Apply(bytes, c.Position, c.Bytes.data(), size);
          continue;
        }
        // Torn: some of its sectors reach the disk, others not.
        for (int64_t from = c.Position; from < c.Position + size;) {
          // Example: Position 1000 and size 600 give the pieces [1000,1024), [1024,1536) and
          // [1536,1600).
          const int64_t to = std::min(c.Position + size, (from / kSector + 1) * kSector);
          if (random() % 2 == 0) Apply(bytes, from, c.Bytes.data() + (from - c.Position), to - from);
          from = to;
        }
      }
      const std::string target = imageDir + "/" + BaseName(path);
      platform::PosixFile out;
      // A file that cannot be created marks the image incomplete, but the image's other files are
      // still written.
      if (out.Open(target, platform::FileAccess::ReadWrite, platform::FileCreation::CreateAlways) != 0) {
        complete = false;
        continue;
      }
      int64_t done = 0;
      while (done < static_cast<int64_t>(bytes.size())) {
        const int64_t w = out.WriteAt(bytes.data() + done, static_cast<int64_t>(bytes.size()) - done, done);
        // Stops on an error or a zero-byte write; the shortfall then marks the image incomplete.
        if (w <= 0) break;
        done += w;
      }
      if (done != static_cast<int64_t>(bytes.size())) complete = false;
    }
    if (complete) ++written;
  }
  return written;
}

}  // namespace korvel
