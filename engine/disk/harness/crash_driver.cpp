// krv_crash_driver: the workload process of the crash tests, and the check of what a crash
// left behind.
//
//   krv_crash_driver run <db> <ack log> <seed> <transactions>
//       Creates <db> and commits a deterministic mix of page changes through the disk page
//       manager: items of one to three record pages each are inserted, rewritten (with more
//       or fewer pages) and deleted, and an index of them (a compressed internal file) and a
//       counter file change with every transaction; some transactions are rolled back.
//       Before each commit it appends "pending <seq> <digest>" to the ack log and syncs it;
//       after the commit returned it appends "ack <seq>"; after a commit that raised, "failed
//       <seq>" (and it goes on with the next transaction). With KRV_FAULT set, the files go
//       through the fault-injecting file system with that plan (faulty_file_system.h). At
//       the end it prints "writes=<n> syncs=<n> truncates=<n>".
//   krv_crash_driver verify <db> <ack log>
//       Opens <db> (a hot journal is rolled back), then checks the "nothing lost" rule: the
//       structural checker finds no error (with a walker that reaches and checks every item
//       page), the items read through the engine equal those read from the raw pages, and
//       their digest is that of the last acknowledged commit or of a commit that was pending
//       after it; no journal is left. Prints "ok" or the faults; exit status 0 or 1.
//   With KRV_WORKLOAD=tables, run and verify use the table workload instead: rows of a
//   disk table changed one by one through the table layer (harness/table_workload.h),
//   checked with the table content walker and read back through the table layer.
//   krv_crash_driver hold <db>
//       Opens <db> single-user and connects, prints "writer" or "reader", and holds the
//       database until its standard input ends.
#include <fcntl.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/common/exception.h"
#include "engine/common/little_endian.h"
#include "engine/disk/disk_database.h"
#include "engine/disk/disk_page_header.h"
#include "engine/disk/faulty_file_system.h"
#include "engine/disk/harness/sample_table.h"
#include "engine/disk/harness/table_workload.h"
#include "engine/disk/internal_direct_file.h"
#include "engine/disk/page_types.h"
#include "engine/disk/rollback_journal.h"
#include "engine/disk/structure_checker.h"
#include "engine/disk/table_content_walker.h"

namespace korvel {
namespace {

constexpr const char* kTableName = "Workload";
constexpr int32_t kSession = 0;

struct TItem {
  int32_t Version = 0;
  std::vector<int32_t> Pages;
};
using TState = std::map<int32_t, TItem>;

uint64_t Digest(const TState& state) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= (v >> (8 * i)) & 0xFF;
      h *= 1099511628211ull;
    }
  };
  for (const auto& [key, item] : state) {
    mix(static_cast<uint64_t>(key));
    mix(static_cast<uint64_t>(item.Version));
    mix(item.Pages.size());
  }
  return h;
}

// The data area of page `index` of an item: key, version, index, page count, then bytes
// that follow from those four.
void FillPage(uint8_t* data, int32_t size, int32_t key, int32_t version, int32_t index, int32_t count) {
  StoreI32(data, key);
  StoreI32(data + 4, version);
  StoreI32(data + 8, index);
  StoreI32(data + 12, count);
  uint64_t x = (static_cast<uint64_t>(key) << 32) ^ (static_cast<uint64_t>(version) << 8) ^ static_cast<uint64_t>(index);
  for (int32_t i = 16; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    data[i] = static_cast<uint8_t>(x);
  }
}

bool PageHolds(const uint8_t* data, int32_t size, int32_t key, int32_t version, int32_t index, int32_t count) {
  std::vector<uint8_t> expected(static_cast<size_t>(size));
  FillPage(expected.data(), size, key, version, index, count);
  return std::memcmp(expected.data(), data, static_cast<size_t>(size)) == 0;
}

std::vector<uint8_t> EncodeIndex(const TState& state) {
  std::vector<uint8_t> out(4);
  StoreU32(out.data(), static_cast<uint32_t>(state.size()));
  for (const auto& [key, item] : state) {
    const size_t at = out.size();
    out.resize(at + 12 + 4 * item.Pages.size());
    StoreI32(&out[at], key);
    StoreI32(&out[at + 4], item.Version);
    StoreU32(&out[at + 8], static_cast<uint32_t>(item.Pages.size()));
    for (size_t i = 0; i < item.Pages.size(); ++i) StoreI32(&out[at + 12 + 4 * i], item.Pages[i]);
  }
  return out;
}

bool DecodeIndex(const std::vector<uint8_t>& in, TState& state) {
  state.clear();
  if (in.size() < 4) return false;
  const uint32_t count = LoadU32(in.data());
  size_t at = 4;
  for (uint32_t i = 0; i < count; ++i) {
    if (at + 12 > in.size()) return false;
    TItem item;
    const int32_t key = LoadI32(&in[at]);
    item.Version = LoadI32(&in[at + 4]);
    const uint32_t pages = LoadU32(&in[at + 8]);
    if (pages > 3 || at + 12 + 4 * pages > in.size()) return false;
    for (uint32_t k = 0; k < pages; ++k) item.Pages.push_back(LoadI32(&in[at + 12 + 4 * k]));
    at += 12 + 4 * pages;
    state[key] = item;
  }
  return at == in.size();
}

// The acknowledgement log, synced after each line unless the run makes no real barriers
// (then only a killed process is simulated, and the system's cache keeps the log).
class AckLog {
 public:
  AckLog(const std::string& path, bool sync)
      : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)), sync_(sync) {}
  ~AckLog() {
    if (fd_ >= 0) ::close(fd_);
  }
  void Line(const std::string& text) {
    const std::string line = text + "\n";
    if (::write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size()) || (sync_ && ::fsync(fd_) != 0)) {
      std::perror("ack log");
      std::exit(3);
    }
  }

 private:
  int fd_;
  bool sync_;
};

class Workload {
 public:
  Workload(TKRVDiskDatabase& db, uint64_t seed) : db_(db), pages_(db.PageManager()), random_(seed) {}

  void CreateTable(AckLog& log) {
    AddSampleTable(db_, kTableName, EncodeIndex({}));
    log.Line("pending 0 " + std::to_string(Digest({})));
    db_.Commit(kSystemSessionID, false);
    log.Line("ack 0");
  }

  void Run(AckLog& log, int transactions) {
    const TKRVTableListEntry table = db_.GetTableInfo(kTableName);
    tableID_ = table.TableID;
    meta_.Open(table.MetadataPageNo);
    counters_.Open(table.MostUpdatedPageNo);
    for (int t = 1; t <= transactions; ++t) {
      TState working = committed_;
      const int ops = random_() % 10 == 0 ? 12 : 1 + static_cast<int>(random_() % 4);
      try {
        for (int i = 0; i < ops; ++i) Step(working);
        const std::vector<uint8_t> index = EncodeIndex(working);
        meta_.WriteFile(kSession, index.data(), 1, 1, static_cast<int32_t>(index.size()));
        uint8_t seq[8];
        StoreI64(seq, t);
        counters_.WriteFile(kSession, seq, 0, 0, 8);
        if (random_() % 8 == 0) {
          db_.Rollback(kSession);
          continue;
        }
        log.Line("pending " + std::to_string(t) + " " + std::to_string(Digest(working)));
        db_.Commit(kSession, false);
        log.Line("ack " + std::to_string(t));
        committed_ = std::move(working);
      } catch (const EKRVException& e) {
        log.Line("failed " + std::to_string(t) + " " + std::to_string(e.NativeError()));
        try {
          db_.Rollback(kSession);
        } catch (const EKRVException&) {
        }
      }
    }
  }

 private:
  void WriteItemPages(TItem& item, int32_t key, int32_t count) {
    while (static_cast<int32_t>(item.Pages.size()) > count) {
      pages_.RemovePage(kSession, item.Pages.back());
      item.Pages.pop_back();
    }
    for (int32_t i = 0; i < count; ++i) {
      TKRVPinnedPage page;
      if (i < static_cast<int32_t>(item.Pages.size())) {
        page = pages_.GetPage(kSession, item.Pages[static_cast<size_t>(i)], false, ptTableRecord);
      } else {
        page = pages_.AddPage(kSession, ptTableRecord);
        item.Pages.push_back(page->PageNo);
      }
      StoreI32(page->Buffer + kPageOwnerOffset, tableID_);
      FillPage(page->PageData(), pages_.PageDataSize(), key, item.Version, i, count);
      page->Dirty = true;
    }
  }

  void Step(TState& state) {
    const int roll = static_cast<int>(random_() % 100);
    if (state.empty() || roll < 45) {
      TItem item;
      item.Version = 1;
      const int32_t key = nextKey_++;
      WriteItemPages(item, key, 1 + static_cast<int32_t>(random_() % 3));
      state[key] = std::move(item);
      return;
    }
    auto it = state.begin();
    std::advance(it, static_cast<long>(random_() % state.size()));
    if (roll < 80) {
      ++it->second.Version;
      WriteItemPages(it->second, it->first, 1 + static_cast<int32_t>(random_() % 3));
    } else {
      for (int32_t pageNo : it->second.Pages) pages_.RemovePage(kSession, pageNo);
      state.erase(it);
    }
  }

  TKRVDiskDatabase& db_;
  TKRVDiskPageManager& pages_;
  std::mt19937_64 random_;
  TKRVInternalDBTransactedAccessFile meta_{pages_, ptTableMetaData};
  TKRVInternalDBTransactedAccessFile counters_{pages_, ptTableMostUpdated};
  TState committed_;
  int32_t tableID_ = 0;
  // Keys keep growing over rolled-back and failed transactions too: never reused.
  int32_t nextKey_ = 1;
};

// KRV_WORKLOAD=tables runs (and verifies) the table workload of table_workload.h instead.
bool TableWorkload() {
  const char* text = std::getenv("KRV_WORKLOAD");
  return text != nullptr && std::string(text) == "tables";
}

int Run(const std::string& dbName, const std::string& logName, uint64_t seed, int transactions) {
  std::unique_ptr<TKRVFaultyFileSystem> faulty;
  IKRVFileSystem* fs = &LinuxFileSystem();
  bool sync = true;
  if (const char* text = std::getenv("KRV_FAULT"); text != nullptr && *text != '\0') {
    TKRVFaultPlan plan;
    std::string error;
    if (!TKRVFaultPlan::Parse(text, plan, error)) {
      std::fprintf(stderr, "KRV_FAULT: %s\n", error.c_str());
      return 2;
    }
    sync = plan.RealSyncs;
    faulty = std::make_unique<TKRVFaultyFileSystem>(LinuxFileSystem(), plan);
    fs = faulty.get();
  }
  AckLog log(logName, sync);
  try {
    if (TableWorkload()) {
      harness::RunTableWorkload(*fs, dbName, seed, transactions, [&](const std::string& text) { log.Line(text); });
    } else {
      {
        TKRVDiskDatabase creator(*fs);
        creator.CreateDatabase(dbName, {});
      }
      TKRVDiskDatabase db(*fs);
      db.OpenDatabase(dbName, {});
      db.Connect(false);
      Workload work(db, seed);
      work.CreateTable(log);
      work.Run(log, transactions);
      db.Disconnect(0);
    }
  } catch (const EKRVException& e) {
    log.Line("stopped " + std::to_string(e.NativeError()));
    std::printf("stopped: %s\n", e.Message().c_str());
  }
  if (faulty != nullptr) {
    const TKRVFaultCounts c = faulty->Counts();
    std::printf("writes=%" PRId64 " syncs=%" PRId64 " truncates=%" PRId64 "\n", c.Writes, c.Syncs, c.Truncates);
  }
  return 0;
}

// Reaches the workload's item pages from its index, checking each one's bytes.
class WorkloadWalker final : public IKRVTableContentWalker {
 public:
  void Walk(const TKRVTableListEntry& table, const TKRVRawPages& pages,
            const std::function<void(int32_t, uint16_t)>& claim, std::vector<std::string>& problems) override {
    std::vector<uint8_t> content;
    std::vector<int32_t> chain;
    std::string problem;
    if (!ReadRawTransactedFile(pages, table.MetadataPageNo, ptTableMetaData, content, chain, problem) ||
        !DecodeIndex(content, State)) {
      problems.push_back("the item index cannot be read: " + problem);
      return;
    }
    std::vector<uint8_t> bytes;
    for (const auto& [key, item] : State) {
      for (size_t i = 0; i < item.Pages.size(); ++i) {
        const int32_t pageNo = item.Pages[i];
        claim(pageNo, ptTableRecord);
        if (!pages.Read(pageNo, bytes) || LoadI32(bytes.data() + kPageOwnerOffset) != table.TableID ||
            !PageHolds(bytes.data() + kDiskPageHeaderSize, pages.PageSize() - kDiskPageHeaderSize, key, item.Version,
                       static_cast<int32_t>(i), static_cast<int32_t>(item.Pages.size())))
          problems.push_back("item " + std::to_string(key) + " version " + std::to_string(item.Version) + " page " +
                             std::to_string(pageNo) + " does not hold its bytes");
      }
    }
    Walked = true;
  }

  TState State;
  bool Walked = false;
};

// The items as the engine reads them.
bool ReadThroughEngine(TKRVDiskDatabase& db, TState& state, std::string& problem) {
  if (!db.TableList().Exists(kTableName)) {
    state.clear();
    return true;
  }
  const TKRVTableListEntry table = db.GetTableInfo(kTableName);
  TKRVInternalDBTransactedAccessFile meta(db.PageManager(), ptTableMetaData);
  meta.Open(table.MetadataPageNo);
  if (!DecodeIndex(meta.ReadAll(kSession), state)) {
    problem = "the engine reads an index that does not decode";
    return false;
  }
  TKRVDiskPageManager& pages = db.PageManager();
  for (const auto& [key, item] : state) {
    for (size_t i = 0; i < item.Pages.size(); ++i) {
      TKRVPinnedPage page = pages.GetPage(kSession, item.Pages[i], false, ptTableRecord);
      if (!PageHolds(page->PageData(), pages.PageDataSize(), key, item.Version, static_cast<int32_t>(i),
                     static_cast<int32_t>(item.Pages.size()))) {
        problem = "the engine reads wrong bytes for item " + std::to_string(key);
        return false;
      }
    }
  }
  return true;
}

int Verify(const std::string& dbName, const std::string& logName) {
  // What the log allows: the state of the last acknowledged commit, or of a commit that was
  // pending after it.
  std::map<int, uint64_t> pending;
  int lastAck = -1;
  {
    std::ifstream in(logName);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::string what;
      int seq = 0;
      words >> what >> seq;
      if (what == "pending") {
        uint64_t digest = 0;
        words >> digest;
        pending[seq] = digest;
      } else if (what == "ack") {
        lastAck = seq;
      }
    }
  }
  std::vector<uint64_t> allowed;
  for (const auto& [seq, digest] : pending)
    if (seq >= lastAck) allowed.push_back(digest);
  std::vector<std::string> faults;

  bool exists = false;
  LinuxFileSystem().Exists(dbName, exists);
  if (!exists) {
    if (lastAck >= 0) faults.push_back("the database is gone, though commit " + std::to_string(lastAck) + " was acknowledged");
  } else if (TableWorkload()) {
    bool tableExists = false;
    uint64_t digest = 0;
    std::string problem;
    if (!harness::ReadTableDigest(dbName, tableExists, digest, problem)) faults.push_back(problem);
    bool journal = false;
    LinuxFileSystem().Exists(JournalPathFor(dbName), journal);
    if (journal) faults.push_back("a journal is left after a clean close");
    TKRVDiskTableContentWalker walker;
    const TKRVCheckReport report = CheckDatabaseFile(dbName, &walker);
    for (const TKRVCheckFinding& f : report.Findings)
      if (f.Severity == TKRVCheckFinding::TSeverity::Error)
        faults.push_back("checker: page " + std::to_string(f.PageNo) + ": " + f.Text);
    if (faults.empty() && !tableExists && lastAck >= 0) faults.push_back("the table is gone, though commit 0 was acknowledged");
    if (faults.empty() && tableExists) {
      bool found = false;
      for (uint64_t a : allowed) found = found || a == digest;
      if (!found)
        faults.push_back("the rows are neither those of change " + std::to_string(lastAck) + " nor of one pending after it");
    }
  } else {
    TState engineState;
    bool tableExists = false;
    try {
      TKRVDiskDatabase db;
      db.OpenDatabase(dbName, {});
      if (db.RepairNeeded()) faults.push_back("the database opens as needing repair");
      tableExists = db.TableList().Exists(kTableName);
      std::string problem;
      if (!ReadThroughEngine(db, engineState, problem)) faults.push_back(problem);
      db.CloseDatabase();
    } catch (const EKRVException& e) {
      faults.push_back("open or read failed: " + e.Message());
    }
    bool journal = false;
    LinuxFileSystem().Exists(JournalPathFor(dbName), journal);
    if (journal) faults.push_back("a journal is left after a clean close");
    WorkloadWalker walker;
    const TKRVCheckReport report = CheckDatabaseFile(dbName, &walker);
    for (const TKRVCheckFinding& f : report.Findings)
      if (f.Severity == TKRVCheckFinding::TSeverity::Error)
        faults.push_back("checker: page " + std::to_string(f.PageNo) + ": " + f.Text);
    if (faults.empty()) {
      if (tableExists && walker.Walked && Digest(walker.State) != Digest(engineState))
        faults.push_back("the engine and the raw pages disagree");
      if (!tableExists && lastAck >= 0) faults.push_back("the table is gone, though commit 0 was acknowledged");
      if (tableExists) {
        const uint64_t digest = Digest(engineState);
        bool found = false;
        for (uint64_t a : allowed) found = found || a == digest;
        if (!found)
          faults.push_back("the items are neither those of commit " + std::to_string(lastAck) +
                           " nor of a commit pending after it (" + std::to_string(engineState.size()) + " items)");
      }
    }
  }
  if (faults.empty()) {
    std::printf("ok\n");
    return 0;
  }
  for (const std::string& f : faults) std::printf("%s\n", f.c_str());
  return 1;
}

int Hold(const std::string& dbName) {
  try {
    TKRVDiskDatabase db;
    db.OpenDatabase(dbName, {});
    db.Connect(false);
    std::printf("%s\n", db.ReadOnly() ? "reader" : "writer");
    std::fflush(stdout);
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    db.Disconnect(0);
  } catch (const EKRVException& e) {
    std::printf("error %d\n", e.NativeError());
  }
  return 0;
}

}  // namespace
}  // namespace korvel

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "run" && argc == 6)
    return korvel::Run(argv[2], argv[3], std::strtoull(argv[4], nullptr, 10), std::atoi(argv[5]));
  if (mode == "verify" && argc == 4) return korvel::Verify(argv[2], argv[3]);
  if (mode == "hold" && argc == 3) return korvel::Hold(argv[2]);
  std::fprintf(stderr,
               "usage: krv_crash_driver run <db> <ack log> <seed> <transactions>\n"
               "       krv_crash_driver verify <db> <ack log>\n"
               "       krv_crash_driver hold <db>\n");
  return 2;
}
