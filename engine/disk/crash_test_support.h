// The crash tests' runs of the workload driver (KRV_CRASH_DRIVER, the path of
// krv_crash_driver, is defined by the test target): a run under a fault plan in a folder of
// its own, the verification of what it left against its ack log, the counts of a run
// without a fault, and scenarios over a spread of write or sync indices.
#pragma once

#ifdef KRV_CRASH_DRIVER

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/disk/disk_test_support.h"

namespace korvel::testing {

// The workload every run makes: its seed and number of changes.
constexpr int kCrashWorkloadChanges = 60;
constexpr const char* kCrashWorkloadSeed = "7";

struct TRun {
  int status = -1;  // exit status, or 128 + signal
  std::string output;
};

inline TRun Shell(const std::string& command) {
  TRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

class CrashHarnessTest : public ::testing::Test {
 protected:
  // Runs the workload in a folder of its own under the fault plan.
  TRun Run(const std::string& plan, const std::string& folder) {
    std::filesystem::create_directories(folder);
    return Shell(workload_ + "KRV_FAULT='" + plan + "' " KRV_CRASH_DRIVER " run " + folder + "/db.eda " + folder + "/ack.log " +
                 kCrashWorkloadSeed + " " + std::to_string(kCrashWorkloadChanges) + " 2>&1");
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
      AfterRun(text, folder);
      const TRun check = Verify(folder + "/db.eda", folder + "/ack.log");
      EXPECT_EQ(check.output, "ok\n") << text << "\n" << run.output;
      if (more) more(run, folder);
      std::filesystem::remove_all(folder);
    }
  }

  // Runs the workload to a loss of power at write `k` and checks each of the `images` disk
  // images it can leave; answers how many were checked.
  int PowerLoss(int64_t k, int images) {
    const std::string folder = dir_.File("power" + std::to_string(k));
    const std::string plan = "op=pwrite,n=" + std::to_string(k) + ",action=powerloss,images=" + std::to_string(images) +
                             ",seed=" + std::to_string(k) + ",out=" + folder + "/images,sync=0";
    Run(plan, folder);
    int checked = 0;
    for (int i = 0; i < images; ++i) {
      const std::string image = folder + "/images/img" + std::to_string(i);
      EXPECT_TRUE(std::filesystem::exists(image)) << plan;
      EXPECT_EQ(Verify(image + "/db.eda", folder + "/ack.log").output, "ok\n") << plan << " image " << i;
      checked += std::filesystem::exists(image) ? 1 : 0;
    }
    std::filesystem::remove_all(folder);
    return checked;
  }

  // What a scenario does with the folder a run left before it is verified (nothing here).
  virtual void AfterRun(const std::string& plan, const std::string& folder) {
    (void)plan;
    (void)folder;
  }

  TestFolder dir_;
  // The environment that chooses the driver's workload ("" for the page workload).
  std::string workload_;
  std::string cleanLog_;
  int serial_ = 0;
};

}  // namespace korvel::testing

#endif
