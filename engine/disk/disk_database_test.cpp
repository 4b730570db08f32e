#include "engine/disk/disk_database.h"

#include <gtest/gtest.h>

#include "engine/common/error_code_test_support.h"
#include "engine/common/little_endian.h"
#include "engine/disk/disk_test_support.h"
#include "engine/disk/structure_checker.h"

namespace korvel {
namespace {

using testing::ErrorCode;
using testing::TestFolder;

TEST(DiskDatabase, Smoke) {
  TestFolder dir;
  const std::string name = dir.File("a.eda");
  {
    TKRVDiskDatabase db;
    db.CreateDatabase(name, {});
  }
  TKRVDiskDatabase db;
  db.SetLockRetry(testing::kTestLockTries, testing::kTestLockPauseMs);
  db.OpenDatabase(name, {});
  EXPECT_EQ(db.Connect(false), 0);
  EXPECT_TRUE(db.HoldsAllSlots());
  EXPECT_EQ(db.SlotCount(), 500);
  db.AddTable({"Velimora", db.GetNextTableID(), 10, 11, 12});
  db.Commit(kSystemSessionID, false);
  EXPECT_EQ(db.TableNames(), std::vector<std::string>{"Velimora"});
  db.Disconnect(0);
  EXPECT_FALSE(db.IsOpen());
  db.OpenDatabase(name, {});
  EXPECT_EQ(db.GetTableInfo("VELIMORA").TableID, 1);
  db.CloseDatabase();
  for (const auto& l : CheckDatabaseFile(name).Lines()) std::printf("%s\n", l.c_str());
}

}  // namespace
}  // namespace korvel
