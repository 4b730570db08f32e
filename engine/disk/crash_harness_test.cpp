// The crash scenarios at a reduced count: the workload driver is stopped, cut short or
// failed at a spread of its writes and syncs, or loses power there, and what it leaves must
// keep every acknowledged commit, whole, and nothing else (see harness/crash_driver.cpp).
// scripts/crash-harness runs every index.
#ifdef KRV_CRASH_DRIVER

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/disk/disk_test_support.h"

namespace korvel {
namespace {

using testing::TestFolder;

constexpr int kTransactions = 60;
constexpr const char* kSeed = "7";

struct TRun {
  int status = -1;  // exit status, or 128 + signal
  std::string output;
};

TRun Shell(const std::string& command) {
  TRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

class CrashHarness : public ::testing::Test {
 protected:
  // Runs the workload in a folder of its own under the fault plan.
  TRun Run(const std::string& plan, const std::string& folder) {
    std::filesystem::create_directories(folder);
    return Shell(workload_ + "KRV_FAULT='" + plan + "' " KRV_CRASH_DRIVER " run " + folder + "/db.eda " + folder + "/ack.log " +
                 kSeed + " " + std::to_string(kTransactions) + " 2>&1");
  }
  TRun Verify(const std::string& database, const std::string& log) {
    return Shell(workload_ + KRV_CRASH_DRIVER " verify " + database + " " + log + " 2>&1");
  }
  std::string Log(const std::string& folder) {
    std::ifstream in(folder + "/ack.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The counts of a run without a fault.
  void Count(int64_t& writes, int64_t& syncs) {
    const TRun run = Run("op=pwrite,n=999999999,action=eio,sync=0", dir_.File("count"));
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_EQ(std::sscanf(run.output.c_str(), "writes=%" SCNd64 " syncs=%" SCNd64, &writes, &syncs), 2) << run.output;
    cleanLog_ = Log(dir_.File("count"));
  }
  // `count` indices from `first` to `last`, evenly spread.
  static std::vector<int64_t> Spread(int64_t first, int64_t last, int count) {
    std::vector<int64_t> indices;
    for (int i = 0; i < count; ++i) indices.push_back(first + (last - first) * i / (count - 1));
    return indices;
  }
  static std::vector<int64_t> Spread(int64_t last, int count) { return Spread(1, last, count); }
  // Runs the plan (with "%" replaced by each index) and checks what is left.
  void Scenario(const std::string& plan, const std::vector<int64_t>& indices, const std::function<void(const TRun&, const std::string&)>& more = {}) {
    for (int64_t k : indices) {
      std::string text = plan;
      text.replace(text.find('%'), 1, std::to_string(k));
      const std::string folder = dir_.File("run" + std::to_string(serial_++));
      const TRun run = Run(text + ",sync=0", folder);
      const TRun check = Verify(folder + "/db.eda", folder + "/ack.log");
      EXPECT_EQ(check.output, "ok\n") << text << "\n" << run.output;
      if (more) more(run, folder);
      std::filesystem::remove_all(folder);
    }
  }

  TestFolder dir_;
  // The environment that chooses the driver's workload ("" for the page workload).
  std::string workload_;
  std::string cleanLog_;
  int serial_ = 0;
};

TEST_F(CrashHarness, AProcessKilledAtAnyWriteOrSyncLosesNoAcknowledgedCommit) {
  int64_t writes = 0, syncs = 0;
  Count(writes, syncs);
  ASSERT_GT(writes, 500);
  Scenario("op=pwrite,n=%,action=kill_before", Spread(writes, 24));
  Scenario("op=pwrite,n=%,action=kill_after", Spread(writes, 12));
  Scenario("op=fdatasync,n=%,action=kill_before", Spread(syncs, 8));
  Scenario("op=fdatasync,n=%,action=kill_after", Spread(syncs, 8));
}

TEST_F(CrashHarness, ATornWriteLosesNoAcknowledgedCommit) {
  int64_t writes = 0, syncs = 0;
  Count(writes, syncs);
  // Cut at the page prefix, a sector, a file block inside the page, and one byte short.
  for (const char* cut : {"380", "512", "3716", "4095"})
    Scenario(std::string("op=pwrite,n=%,action=torn:") + cut, Spread(writes, 5));
}

TEST_F(CrashHarness, ShortAndInterruptedCallsAreRepeatedUntilDone) {
  int64_t writes = 0, syncs = 0;
  Count(writes, syncs);
  auto everythingCommitted = [&](const TRun&, const std::string& folder) {
    EXPECT_EQ(Log(folder), cleanLog_) << "a short or interrupted call changed what was committed";
  };
  Scenario("op=pwrite,n=%,action=short:100", Spread(writes, 4), everythingCommitted);
  Scenario("op=pwrite,n=%,action=eintr", Spread(writes, 3), everythingCommitted);
  Scenario("op=fdatasync,n=%,action=eintr", Spread(syncs, 3), everythingCommitted);
}

TEST_F(CrashHarness, FailedWritesAndSyncsLoseNothingAndTheProcessGoesOn) {
  int64_t writes = 0, syncs = 0;
  Count(writes, syncs);
  auto wentOn = [&](const TRun& run, const std::string& folder) {
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(Log(folder).find("failed"), std::string::npos) << "the fault met a commit or a change";
  };
  // The first writes and syncs create the database; these faults meet the workload.
  Scenario("op=pwrite,n=%,action=eio", Spread(40, writes - 40, 5), wentOn);
  Scenario("op=pwrite,n=%,action=enospc", Spread(40, writes - 40, 5), wentOn);
  Scenario("op=fdatasync,n=%,action=eio", Spread(15, syncs - 10, 4), wentOn);
  Scenario("op=ftruncate,n=%,action=enospc", {1, 2}, {});
}

TEST_F(CrashHarness, EveryImageAPowerLossCanLeaveHoldsTheAcknowledgedCommits) {
  int64_t writes = 0, syncs = 0;
  Count(writes, syncs);
  int images = 0;
  for (int64_t k : Spread(writes, 6)) {
    const std::string folder = dir_.File("power" + std::to_string(k));
    const std::string plan = "op=pwrite,n=" + std::to_string(k) + ",action=powerloss,images=5,seed=" +
                             std::to_string(k) + ",out=" + folder + "/images,sync=0";
    Run(plan, folder);
    for (int i = 0; i < 5; ++i) {
      const std::string image = folder + "/images/img" + std::to_string(i);
      ASSERT_TRUE(std::filesystem::exists(image)) << plan;
      EXPECT_EQ(Verify(image + "/db.eda", folder + "/ack.log").output, "ok\n") << plan << " image " << i;
      ++images;
    }
    std::filesystem::remove_all(folder);
  }
  EXPECT_EQ(images, 30);
}

TEST_F(CrashHarness, RowsChangedThroughTheTableLayerSurviveKillsTornWritesAndPowerLoss) {
  workload_ = "KRV_WORKLOAD=tables ";
  int64_t writes = 0, syncs = 0;
  Count(writes, syncs);
  ASSERT_GT(writes, 300);
  Scenario("op=pwrite,n=%,action=kill_before", Spread(writes, 10));
  Scenario("op=fdatasync,n=%,action=kill_after", Spread(syncs, 5));
  Scenario("op=pwrite,n=%,action=torn:3716", Spread(writes, 5));
  Scenario("op=pwrite,n=%,action=eio", Spread(40, writes - 40, 3));
  for (int64_t k : Spread(writes, 3)) {
    const std::string folder = dir_.File("tablepower" + std::to_string(k));
    Run("op=pwrite,n=" + std::to_string(k) + ",action=powerloss,images=3,seed=" + std::to_string(k) + ",out=" + folder +
            "/images,sync=0",
        folder);
    for (int i = 0; i < 3; ++i) {
      const std::string image = folder + "/images/img" + std::to_string(i);
      EXPECT_EQ(Verify(image + "/db.eda", folder + "/ack.log").output, "ok\n") << k << " image " << i;
    }
    std::filesystem::remove_all(folder);
  }
}

}  // namespace
}  // namespace korvel

#endif
