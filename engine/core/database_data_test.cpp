#include "engine/core/database_data.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/common/error_code_test_support.h"
#include "engine/common/memory_manager.h"
#include "engine/core/built_in_databases.h"
#include "engine/core/table_test_support.h"
#include "engine/core/test_session.h"
#include "platform/text/collation.h"

namespace korvel {
namespace {

using namespace korvel::testing;

TEST(BuiltInDatabases, OneOfEachWhileTheEngineRuns) {
  const int before = TKRVDatabaseList::Instance().Count();
  {
    TKRVBuiltInDatabases engine;
    EXPECT_EQ(TKRVDatabaseList::Instance().Find("MEMORY"), &engine.Memory());
    EXPECT_EQ(TKRVDatabaseList::Instance().Find("TEMP"), &engine.Temporary());
    EXPECT_EQ(TKRVDatabaseList::Instance().Count(), before + 2);
    EXPECT_THROW(TKRVBuiltInDatabases second, std::logic_error);
  }
  EXPECT_EQ(TKRVDatabaseList::Instance().Find("MEMORY"), nullptr);
  EXPECT_EQ(TKRVDatabaseList::Instance().Count(), before);
}

TEST(BuiltInDatabases, TheFirstDatabaseFixesTheCollation) {
  platform::UnfixCollationLocaleForTests();
  platform::SetCollationLocale("tr_TR");
  TKRVMemoryDatabaseData memory;
  EXPECT_TRUE(platform::CollationLocaleFixed());
  EXPECT_EQ(ErrorCode([] { platform::SetCollationLocale("en_US"); }), 40019);
  EXPECT_EQ(platform::CollationLocale(), "tr_TR");
}

TEST(BuiltInDatabases, SessionsTablesAndObjectIDs) {
  TKRVMemoryDatabaseData memory;
  testing::TestSession session;
  session.SetSessionID(7);
  memory.AddSession(session);
  EXPECT_EQ(session.SessionID(), 0);
  EXPECT_TRUE(memory.HasSessions());
  memory.RemoveSession(session);
  EXPECT_FALSE(memory.HasSessions());

  EXPECT_EQ(memory.NextObjectID(), 1);
  EXPECT_EQ(memory.NextObjectID(), 2);
  TableCursor cursor("Sorular");
  TKRVTableData* table = memory.GetTableData(cursor);
  table->CreateTable(cursor, MakeFields({{"SINIF", dtString, 40}}), TKRVIndexDefs(), TKRVConstraintDefs());
  // Every definition took an object id from the database.
  EXPECT_EQ(table->FieldDefs().GetItem(0).ObjectID(), 3);
  // The same table for any spelling of its name.
  TableCursor other("SORULAR");
  EXPECT_EQ(memory.GetTableData(other), table);
  EXPECT_TRUE(memory.TableExists("sorular"));
  std::vector<std::string> names;
  memory.GetTableNames(names);
  EXPECT_EQ(names, std::vector<std::string>{"Sorular"});
}

TEST(BuiltInDatabases, DestroyingADatabaseFreesItsTables) {
  TKRVMemoryManager& memoryManager = TKRVMemoryManager::Instance();
  const int64_t blocks = memoryManager.AllocatedBlocks();
  {
    TKRVMemoryDatabaseData memory;
    TableCursor cursor;
    TKRVTableData* table = memory.GetTableData(cursor);
    TKRVIndexDefs indexes;
    AddIndexDef(indexes, "BY_N", {"N"});
    table->CreateTable(cursor, MakeFields({{"N", dtInteger}}), indexes, TKRVConstraintDefs());
    cursor.Open(*table);
    for (int i = 0; i < 1000; ++i) {
      cursor.NewRecord();
      SetInt(table->FieldDefs(), cursor.RecordBuffer(), 0, i);
      ASSERT_TRUE(table->InsertRecord(cursor));
    }
    cursor.Close();
    cursor.buffer.Reset();
  }
  EXPECT_EQ(memoryManager.AllocatedBlocks(), blocks);
}

}  // namespace
}  // namespace korvel
