#include "engine/core/memory_record_manager.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/common/error_code_test_support.h"
#include "engine/common/little_endian.h"

namespace korvel {
namespace {

using testing::ErrorCode;

constexpr int32_t kSize = 8;

struct Records {
  TKRVMemoryRecordManager manager{kSize, 1000};

  TKRVRecordID Insert(int32_t value) {
    uint8_t buffer[kSize] = {};
    StoreI32(buffer, value);
    TKRVRecordID id;
    EXPECT_TRUE(manager.InsertRecord(0, buffer, id));
    return id;
  }
  bool Delete(int32_t slot) {
    TKRVRecordID id{slot, 0};
    return manager.DeleteRecord(0, id);
  }
  TKRVRecordRequest Request(TKRVGetRecordMode mode, int32_t slot, bool bof = false, bool eof = false) {
    static uint8_t buffer[kSize];
    TKRVRecordRequest r;
    r.Mode = mode;
    r.RecordID = TKRVRecordID{slot, 0};
    r.AtBOF = bof;
    r.AtEOF = eof;
    r.Buffer = buffer;
    manager.GetRecord(0, r);
    return r;
  }
};

TEST(MemoryRecordManager, SlotsGrowByAtLeastTheStepAndThenDouble) {
  Records r;
  EXPECT_EQ(ErrorCode([] { TKRVMemoryRecordManager zero(0); }), 10011);
  std::vector<int32_t> capacities;
  for (int i = 0; i < 4001; ++i) {
    r.Insert(i);
    if (capacities.empty() || capacities.back() != r.manager.Capacity()) capacities.push_back(r.manager.Capacity());
  }
  // 1001 records grow the block twice (1000, then 2000 slots); afterwards it doubles.
  EXPECT_EQ(capacities, (std::vector<int32_t>{1000, 2000, 4000, 8000}));
  EXPECT_EQ(r.manager.RecordCount(), 4001);
}

TEST(MemoryRecordManager, WhereNewRecordsGo) {
  // Live slots 0..4 in each case; `reusable` says whether a freed slot may be taken again.
  const struct {
    const char* name;
    int deleteSlot;
    bool reusable;
    int32_t expectedSlot;
  } cases[] = {
      {"a freed middle slot stays free without the owner's leave", 2, false, 5},
      {"a freed middle slot is taken again when no cursor sees it", 2, true, 2},
      {"a freed top slot is taken again", 4, false, 4},
  };
  for (const auto& c : cases) {
    Records r;
    for (int i = 0; i < 5; ++i) r.Insert(i);
    if (c.reusable) r.manager.SetSlotReusable([](int32_t) { return true; });
    ASSERT_TRUE(r.Delete(c.deleteSlot)) << c.name;
    EXPECT_EQ(r.Insert(99).Number, c.expectedSlot) << c.name;
    EXPECT_EQ(r.manager.RecordCount(), 5) << c.name;
  }
  // A slot a cursor stands on is skipped for the next free one.
  Records r;
  for (int i = 0; i < 5; ++i) r.Insert(i);
  r.manager.SetSlotReusable([](int32_t slot) { return slot != 1; });
  r.Delete(1);
  r.Delete(3);
  EXPECT_EQ(r.Insert(7).Number, 3);
  EXPECT_EQ(r.Insert(8).Number, 5);
  // Emptying starts again at slot 0.
  r.manager.Clear(0);
  EXPECT_EQ(r.Insert(1).Number, 0);
}

TEST(MemoryRecordManager, RecordNumbersCountLiveSlots) {
  Records r;
  for (int i = 0; i < 5; ++i) r.Insert(i);
  EXPECT_TRUE(r.manager.NoDeletions());
  EXPECT_EQ(r.manager.SlotOfNumber(3), 2);
  r.Delete(1);
  r.Delete(2);
  EXPECT_FALSE(r.manager.NoDeletions());
  EXPECT_EQ(r.manager.SlotOfNumber(3), 4);
  EXPECT_EQ(r.manager.NumberOfSlot(3), 2);
  EXPECT_EQ(r.manager.NumberOfSlot(2), -1);
  EXPECT_EQ(r.manager.SlotOfNumber(4), -1);
  EXPECT_EQ(r.manager.SlotOfNumber(0), -1);
  // Numbers beyond one word of free bits.
  Records big;
  for (int i = 0; i < 300; ++i) big.Insert(i);
  for (int slot = 0; slot < 300; slot += 3) big.Delete(slot);
  EXPECT_EQ(big.manager.RecordCount(), 200);
  for (int64_t n = 1; n <= 200; ++n) ASSERT_EQ(big.manager.NumberOfSlot(big.manager.SlotOfNumber(n)), n);
  EXPECT_EQ(big.manager.SlotOfNumber(200), 299);
  EXPECT_EQ(big.manager.GetApproximateRecNo(0, TKRVRecordID{298, 0}), 199);
}

TEST(MemoryRecordManager, NavigationResults) {
  Records r;
  EXPECT_EQ(r.Request(grmNext, 0, true).Result, grrEOF);  // empty
  for (int i = 0; i < 5; ++i) r.Insert(i * 10);
  r.Delete(0);
  r.Delete(2);
  const struct {
    const char* name;
    TKRVGetRecordMode mode;
    int32_t slot;
    bool bof, eof;
    int result;
    int32_t found;
  } cases[] = {
      {"prior from BOF", grmPrior, 0, true, false, grrBOF, -1},
      {"next from BOF takes MinSlot", grmNext, 0, true, false, grrOK, 1},
      {"next from EOF", grmNext, 0, false, true, grrEOF, -1},
      {"prior from EOF takes MaxSlot", grmPrior, 0, false, true, grrOK, 4},
      {"current of a freed slot", grmCurrent, 2, false, false, grrError, -1},
      {"next skips a freed slot", grmNext, 1, false, false, grrOK, 3},
      {"prior skips a freed slot", grmPrior, 3, false, false, grrOK, 1},
      {"next past MaxSlot", grmNext, 4, false, false, grrEOF, -1},
      {"prior below MinSlot", grmPrior, 1, false, false, grrBOF, -1},
  };
  for (const auto& c : cases) {
    const TKRVRecordRequest q = r.Request(c.mode, c.slot, c.bof, c.eof);
    EXPECT_EQ(q.Result, c.result) << c.name;
    if (c.found >= 0) {
      EXPECT_EQ(q.RecordID.Number, c.found) << c.name;
      EXPECT_EQ(LoadI32(q.Buffer), c.found * 10) << c.name;
    }
  }
}

TEST(MemoryRecordManager, ChangesOfFreedSlotsAreRefused) {
  Records r;
  for (int i = 0; i < 3; ++i) r.Insert(i);
  r.Delete(1);
  const int32_t version = r.manager.Version();
  uint8_t buffer[kSize] = {};
  // A freed slot between MinSlot and MaxSlot holds no record: neither update nor delete.
  EXPECT_FALSE(r.manager.UpdateRecord(0, buffer, TKRVRecordID{1, 0}));
  EXPECT_FALSE(r.Delete(1));
  EXPECT_FALSE(r.manager.UpdateRecord(0, buffer, TKRVRecordID{7, 0}));
  EXPECT_EQ(r.manager.Version(), version);
  // Deleting MaxSlot answers the new MaxSlot.
  TKRVRecordID top{2, 0};
  ASSERT_TRUE(r.manager.DeleteRecord(0, top));
  EXPECT_EQ(top.Number, 0);
  EXPECT_EQ(r.manager.MaxSlot(), 0);
}

TEST(MemoryRecordManager, UndoInsertPutsEverythingBack) {
  Records r;
  for (int i = 0; i < 4; ++i) r.Insert(i);
  r.manager.SetSlotReusable([](int32_t) { return true; });
  r.Delete(0);
  const int32_t version = r.manager.Version();
  const TKRVRecordID id = r.Insert(5);
  EXPECT_EQ(id.Number, 0);
  EXPECT_EQ(r.manager.MinSlot(), 0);
  r.manager.UndoInsert(0, id);
  EXPECT_EQ(r.manager.Version(), version);
  EXPECT_EQ(r.manager.RecordCount(), 3);
  EXPECT_EQ(r.manager.MinSlot(), 1);
  EXPECT_FALSE(r.manager.IsLive(0));
  EXPECT_EQ(r.Insert(6).Number, 0);
}

}  // namespace
}  // namespace korvel
