// The repair after a crash, at a reduced count: the table workload of the crash driver is
// killed before or after a spread of its writes and syncs, the file it leaves is repaired as
// the programs repair it (krv_repair: every table copied, the original kept as "<file>.bak",
// the copy renamed into place), and the repaired file must pass the structural checker and
// hold every acknowledged commit, whole, and nothing else. scripts/crash-harness (C9) runs
// every index.
#if defined(KRV_CRASH_DRIVER) && defined(KRV_REPAIR)

#include <filesystem>

#include "engine/disk/crash_test_support.h"

namespace korvel {
namespace {

class CrashRepair : public testing::CrashHarnessTest {
 protected:
  CrashRepair() { workload_ = "KRV_WORKLOAD=tables "; }

  void AfterRun(const std::string& plan, const std::string& folder) override {
    // A process killed while it created the file leaves no file (creating is atomic).
    if (!std::filesystem::exists(folder + "/db.eda")) return;
    const testing::TRun repair = testing::Shell(KRV_REPAIR " " + folder + "/db.eda 2>&1");
    EXPECT_EQ(repair.output, "repaired\n") << plan;
    EXPECT_TRUE(std::filesystem::exists(folder + "/db.eda.bak")) << plan << ": the original is kept";
    EXPECT_FALSE(std::filesystem::exists(folder + "/db.eda.tmp")) << plan;
    ++repaired_;
  }

  int repaired_ = 0;
};

TEST_F(CrashRepair, AFileRepairedAfterAKillHoldsEveryAcknowledgedCommit) {
  int64_t writes = 0, syncs = 0;
  Count(writes, syncs);
  ASSERT_GT(writes, 300);
  Scenario("op=pwrite,n=%,action=kill_before", Spread(writes, 6));
  Scenario("op=pwrite,n=%,action=kill_after", Spread(writes, 4));
  Scenario("op=fdatasync,n=%,action=kill_after", Spread(syncs, 4));
  EXPECT_GE(repaired_, 11) << "only the kills at the first write or sync find no file yet";
}

}  // namespace
}  // namespace korvel

#endif
