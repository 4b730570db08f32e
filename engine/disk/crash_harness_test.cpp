// The crash scenarios at a reduced count: the workload driver is stopped, cut short or
// failed at a spread of its writes and syncs, or loses power there, and what it leaves must
// keep every acknowledged commit, whole, and nothing else (see harness/crash_driver.cpp).
// scripts/crash-harness runs every index.
#ifdef KRV_CRASH_DRIVER

#include "engine/disk/crash_test_support.h"

namespace korvel {
namespace {

using testing::TRun;

class CrashHarness : public testing::CrashHarnessTest {};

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
  for (int64_t k : Spread(writes, 6)) images += PowerLoss(k, 5);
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
  int images = 0;
  for (int64_t k : Spread(writes, 3)) images += PowerLoss(k, 3);
  EXPECT_EQ(images, 9);
}

}  // namespace
}  // namespace korvel

#endif
