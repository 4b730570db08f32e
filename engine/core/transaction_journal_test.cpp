// The transaction journal of memory tables: random inserts, updates, deletes and emptyings
// inside a transaction, then a rollback that must give back the table exactly as it was
// (records in their slots, every index in its order, BLOB values, counts), or a commit that
// must keep every change; BLOB blocks are neither leaked nor freed twice either way.
#include <gtest/gtest.h>

#include <random>

#include "engine/common/error_code_test_support.h"
#include "engine/common/memory_manager.h"
#include "engine/core/table_test_support.h"
#include "engine/core/test_session.h"

namespace korvel {
namespace {

using namespace korvel::testing;

enum { kID = 0, kName = 1, kN = 2, kMemo = 3 };

// A test session whose transaction journal the test drives.
class JournalSession : public TestSession {
 public:
  JournalSession() { SetSessionID(0); }
  void Begin() { BeginJournal(); }
  void Keep() { CommitJournal(); }
  void Undo() { RollbackJournal(); }
};

TKRVFieldDefs JournalFields() {
  return MakeFields({{"ID", dtInteger}, {"NAME", dtString, 12}, {"N", dtInteger}, {"MEMO", dtBlob}});
}

TKRVIndexDefs JournalIndexes() {
  TKRVIndexDefs indexes;
  AddIndexDef(indexes, "PK", {"ID"}, true, true);
  // Few distinct names and numbers: equal keys are ordered by record id.
  AddIndexDef(indexes, "BY_NAME", {"NAME"});
  AddIndexDef(indexes, "BY_N", {"-N", "NAME"});
  return indexes;
}

// The state a rollback must restore: everything but the record manager's Version, which
// every change (undone ones too) advances so that cursors notice.
TableState Comparable(TableState state) {
  state.Version = 0;
  return state;
}

class JournalFixture {
 public:
  explicit JournalFixture(uint32_t seed) : rng(seed), table(JournalFields(), JournalIndexes()) {
    table.cursor.SetSession(&session);
  }

  void WriteMemo(const std::string& text) {
    auto stream = table.table->OpenBlobStream(table.cursor, true, false, kMemo);
    stream->Write(text.data(), static_cast<int64_t>(text.size()));
    table.table->WriteBlob(table.cursor, kMemo, *stream);
  }

  void Fill(int32_t n) {
    const TKRVFieldDefs& defs = table.defs();
    static const char* const names[] = {"elma", "armut", "ayva", "erik"};
    SetText(defs, table.cursor.RecordBuffer(), kName, names[rng() % 4]);
    SetInt(defs, table.cursor.RecordBuffer(), kN, n);
    // A new memo value, none (the stored one, if any, goes with the change), or the same.
    const uint32_t memo = rng() % 4;
    if (memo == 0) WriteMemo(std::string(1 + rng() % 300, static_cast<char>('a' + rng() % 26)));
    if (memo == 1) SetFieldNull(table.cursor.RecordBuffer(), kMemo, true);
  }

  std::vector<TKRVRecordID> Live() {
    std::vector<TKRVRecordID> ids;
    table.table->ForEachRecord(0, [&](const TKRVRecordID& id, const uint8_t*) { ids.push_back(id); });
    return ids;
  }

  // One random change: insert (new ID), update (name, number, memo) or delete; now and then
  // the whole table is emptied.
  void RandomChange() {
    const std::vector<TKRVRecordID> live = Live();
    const int dice = static_cast<int>(rng() % 100);
    if (live.empty() || dice < 40) {
      table.Insert([&](uint8_t* r) {
        SetInt(table.defs(), r, kID, nextID++);
        Fill(static_cast<int32_t>(rng() % 5));
      });
    } else if (dice < 70) {
      table.Position(live[rng() % live.size()]);
      Fill(static_cast<int32_t>(rng() % 5));
      ASSERT_TRUE(table.table->UpdateRecord(table.cursor));
    } else if (dice < 98) {
      table.Position(live[rng() % live.size()]);
      ASSERT_TRUE(table.table->DeleteRecord(table.cursor));
    } else {
      table.table->EmptyTable(table.cursor);
    }
  }

  std::mt19937 rng;
  JournalSession session;
  MemoryFixture table;
  int32_t nextID = 1;
};

TEST(TransactionJournal, RollbackRestoresRecordsIndexesAndBlobsExactly) {
  TKRVMemoryManager& memory = TKRVMemoryManager::Instance();
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    const int64_t blocksAtStart = memory.AllocatedBlocks();
    {
      JournalFixture fx(seed);
      // A table with history: freed slots below the highest one, BLOB values, equal keys.
      for (int i = 0; i < 60; ++i) fx.RandomChange();
      const TableState before = CaptureState(*fx.table.table, fx.table.cursor);
      fx.session.Begin();
      for (int i = 0; i < 150; ++i) {
        fx.RandomChange();
        if (::testing::Test::HasFatalFailure()) return;
      }
      EXPECT_NE(Comparable(CaptureState(*fx.table.table, fx.table.cursor)), Comparable(before));
      fx.session.Undo();
      EXPECT_EQ(Comparable(CaptureState(*fx.table.table, fx.table.cursor)), Comparable(before));
      EXPECT_EQ(fx.session.TransactionJournal(), nullptr);
      fx.table.table->IndexManager().CheckIntegrity(0);
      // The restored table takes changes as before.
      for (int i = 0; i < 30; ++i) fx.RandomChange();
      fx.table.table->IndexManager().CheckIntegrity(0);
    }
    EXPECT_EQ(memory.AllocatedBlocks(), blocksAtStart);
  }
}

TEST(TransactionJournal, CommitKeepsEveryChangeAndFreesWhatTheJournalHeld) {
  TKRVMemoryManager& memory = TKRVMemoryManager::Instance();
  for (uint32_t seed = 21; seed <= 26; ++seed) {
    SCOPED_TRACE(seed);
    const int64_t blocksAtStart = memory.AllocatedBlocks();
    {
      JournalFixture fx(seed);
      for (int i = 0; i < 40; ++i) fx.RandomChange();
      fx.session.Begin();
      for (int i = 0; i < 100; ++i) fx.RandomChange();
      const TableState changed = CaptureState(*fx.table.table, fx.table.cursor);
      fx.session.Keep();
      EXPECT_EQ(CaptureState(*fx.table.table, fx.table.cursor), changed);
      // A rollback of a later transaction goes back to the committed state only.
      fx.session.Begin();
      for (int i = 0; i < 50; ++i) fx.RandomChange();
      fx.session.Undo();
      EXPECT_EQ(Comparable(CaptureState(*fx.table.table, fx.table.cursor)), Comparable(changed));
    }
    EXPECT_EQ(memory.AllocatedBlocks(), blocksAtStart);
  }
}

TEST(TransactionJournal, ATableThatGoesAwayLeavesTheJournal) {
  TKRVMemoryManager& memory = TKRVMemoryManager::Instance();
  const int64_t blocksAtStart = memory.AllocatedBlocks();
  JournalSession session;
  {
    JournalFixture fx(7);
    for (int i = 0; i < 20; ++i) fx.RandomChange();
    // The fixture's session is not the one under test here: changes go to `session`.
    fx.table.cursor.SetSession(&session);
    session.Begin();
    for (int i = 0; i < 40; ++i) fx.RandomChange();
    ASSERT_GT(session.TransactionJournal()->EntryCount(), 0u);
    fx.table.cursor.Close();
  }
  // The table (and its database) are gone: their entries and the blocks they held too.
  EXPECT_EQ(session.TransactionJournal()->EntryCount(), 0u);
  session.Undo();
  EXPECT_EQ(memory.AllocatedBlocks(), blocksAtStart);
}

TEST(TransactionJournal, ChangesOutsideATransactionAreNotJournaled) {
  JournalFixture fx(3);
  fx.RandomChange();
  EXPECT_EQ(fx.session.TransactionJournal(), nullptr);
  fx.session.Begin();
  fx.RandomChange();
  fx.RandomChange();
  EXPECT_GE(fx.session.TransactionJournal()->EntryCount(), 1u);
  fx.session.Keep();
  EXPECT_EQ(fx.session.TransactionJournal(), nullptr);
}

}  // namespace
}  // namespace korvel
