// Database files through the access layer: a file created, filled through the table
// component, closed and read back by a new connection; a second process that opens the
// file while this one holds it reads it read-only; the schema changes of a cursor.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/access/access_test_support.h"
#include "engine/access/file_database.h"
#include "engine/disk/disk_test_support.h"
#include "engine/disk/faulty_file_system.h"
#include "engine/disk/structure_checker.h"
#include "engine/disk/table_content_walker.h"

extern char** environ;

namespace korvel {
namespace {

using testing::QuestionFieldObjects;

// One question as the test writes and expects it.
struct Question {
  std::string Sinif, Konu, Soru, A;
};

class FileDatabase : public testing::EngineTest {
 protected:
  FileDatabase()
      : folder_(std::filesystem::temp_directory_path() / ("krv_files_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(folder_);
  }
  ~FileDatabase() override {
    owner_.reset();
    std::filesystem::remove_all(folder_);
  }

  std::string Path(const std::string& name) const { return (folder_ / name).string(); }

  TKRVDatabase& Database(const std::string& fileName, const std::string& alias) {
    auto* database = new TKRVDatabase(&Owner());
    database->SetDatabaseName(alias);
    database->SetDatabaseFileName(fileName);
    return *database;
  }

  // A new file holding an empty question table, made through a cursor of a local session.
  void CreateQuestionFile(const std::string& path) {
    Database(path, "Creator").CreateDatabase();
    TKRVDatabaseFileSettings settings;
    settings.FileName = path;
    TKRVLocalSession session;
    session.SetDatabaseName("Creator");
    session.SetSettings(settings);
    session.SetConnected(true);
    TKRVLocalCursor cursor(session);
    testing::DefineQuestionTable(cursor);
    cursor.CreateTable();
  }

  // The question table of a file through a table component with the editor's fields.
  TKRVTable& QuestionTable(const std::string& alias, std::unique_ptr<QuestionFieldObjects>& fields) {
    auto* table = new TKRVTable(&Owner());
    table->SetDatabaseName(alias);
    table->SetTableName("Velimora");
    fields = std::make_unique<QuestionFieldObjects>(Owner(), *table);
    return *table;
  }

  // A new question file, its database component "Yazici" connected and its question table
  // open in `table`.
  TKRVDatabase& NewWriter(const std::string& path, std::unique_ptr<QuestionFieldObjects>& fields, TKRVTable*& table) {
    CreateQuestionFile(path);
    TKRVDatabase& database = Database(path, "Yazici");
    database.Open();
    table = &QuestionTable("Yazici", fields);
    table->Open();
    return database;
  }

  static std::vector<Question> ReadAll(TKRVTable& table, QuestionFieldObjects& fields) {
    std::vector<Question> rows;
    for (table.First(); !table.Eof(); table.Next())
      rows.push_back({fields.SINIF->AsString(), fields.KONU->AsString(), fields.Memos[0]->AsString(),
                      fields.Memos[1]->AsString()});
    return rows;
  }

  std::filesystem::path folder_;
  TKRVDiskTableContentWalker walker_;
};

bool operator==(const Question& a, const Question& b) {
  return a.Sinif == b.Sinif && a.Konu == b.Konu && a.Soru == b.Soru && a.A == b.A;
}

TEST_F(FileDatabase, QuestionsWrittenThroughTheTableComeBackAfterReopening) {
  const std::string path = Path("Velimora.eda");
  CreateQuestionFile(path);
  // Values that fit a shared BLOB page, one that needs pages of its own, one that ends
  // exactly where a page would be full, and empty ones.
  const std::string large(20000, 'x');
  std::vector<Question> expected = {{"5. SINIF", "Kesirler", "{\\rtf1 Soru 1}", "{\\rtf1 A}"},
                                    {"6. SINIF", "Ondalık sayılar", large, ""},
                                    {"7. SINIF", "Oran", std::string(4031, 'k'), std::string(4032, 'l')}};
  {
    TKRVDatabase& database = Database(path, "Yazici");
    database.Open();
    EXPECT_FALSE(database.ReadOnly());
    std::unique_ptr<QuestionFieldObjects> fields;
    TKRVTable& table = QuestionTable("Yazici", fields);
    table.Open();
    for (const Question& q : expected) {
      table.Append();
      fields->SINIF->SetAsString(q.Sinif);
      fields->KONU->SetAsString(q.Konu);
      fields->Memos[0]->SetAsString(q.Soru);
      if (!q.A.empty()) fields->Memos[1]->SetAsString(q.A);
      table.Post();
    }
    EXPECT_EQ(ReadAll(table, *fields), expected);
    // An edit that replaces a large value by a small one, and a delete.
    table.First();
    table.Next();
    table.Edit();
    fields->Memos[0]->SetAsString("{\\rtf1 kısa}");
    table.Post();
    expected[1].Soru = "{\\rtf1 kısa}";
    table.First();
    table.Delete();
    expected.erase(expected.begin());
    database.Close();
  }
  const TKRVCheckReport report = CheckDatabaseFile(path, &walker_);
  EXPECT_TRUE(report.Ok()) << ::testing::PrintToString(report.Lines());
  EXPECT_EQ(report.UsedPages, report.ReachedPages);

  TKRVDatabase& reader = Database(path, "Okuyucu");
  reader.Open();
  std::unique_ptr<QuestionFieldObjects> fields;
  TKRVTable& table = QuestionTable("Okuyucu", fields);
  table.Open();
  EXPECT_EQ(table.RecordCount(), 2);
  EXPECT_EQ(ReadAll(table, *fields), expected);
  // Sira goes on from the file's counter.
  table.Append();
  fields->KONU->SetAsString("Yeni");
  table.Post();
  EXPECT_EQ(fields->Sira->AsInteger(), 4);
}

TEST_F(FileDatabase, ARolledBackTransactionLeavesRowsAndCountersAsTheyWere) {
  const std::string path = Path("Velimora.eda");
  std::unique_ptr<QuestionFieldObjects> fields;
  TKRVTable* open = nullptr;
  TKRVDatabase& database = NewWriter(path, fields, open);
  TKRVTable& table = *open;
  auto add = [&](const std::string& konu, const std::string& soru) {
    table.Append();
    fields->KONU->SetAsString(konu);
    fields->Memos[0]->SetAsString(soru);
    table.Post();
  };
  add("Kalan", "{\\rtf1 kalır}");
  database.StartTransaction();
  add("Geri alınan", std::string(9000, 'g'));
  add("Geri alınan 2", "kısa");
  table.First();
  table.Edit();
  fields->Memos[0]->SetAsString("değişti");
  table.Post();
  EXPECT_EQ(table.RecordCount(), 3);
  database.Rollback();
  table.Refresh();
  EXPECT_EQ(table.RecordCount(), 1);
  EXPECT_EQ(ReadAll(table, *fields), (std::vector<Question>{{"", "Kalan", "{\\rtf1 kalır}", ""}}));
  // The counters came back with the rows: the next Sira follows the kept row.
  add("Sonra", "x");
  EXPECT_EQ(fields->Sira->AsInteger(), 2);
  database.Close();
  const TKRVCheckReport report = CheckDatabaseFile(path, &walker_);
  EXPECT_TRUE(report.Ok()) << ::testing::PrintToString(report.Lines());
  EXPECT_EQ(report.UsedPages, report.ReachedPages);
}

// Run by the test below as a second process: opens the file the parent holds, expects it
// read-only, and reads the rows the parent committed.
TEST_F(FileDatabase, DISABLED_SecondProcessReadsTheFileReadOnly) {
  const char* path = std::getenv("KRV_SECOND_OPENER_FILE");
  ASSERT_NE(path, nullptr);
  TKRVDatabase& database = Database(path, "Ikinci");
  database.Open();
  EXPECT_TRUE(database.ReadOnly());
  std::unique_ptr<QuestionFieldObjects> fields;
  TKRVTable& table = QuestionTable("Ikinci", fields);
  table.Open();
  const std::vector<Question> rows = ReadAll(table, *fields);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].Konu, "İkinci");
  EXPECT_NE(testing::ErrorText([&] {
              table.Append();
              fields->KONU->SetAsString("Yazılamaz");
              table.Post();
            }),
            "");
}

TEST_F(FileDatabase, ASecondProcessOpensAHeldFileReadOnlyAndSeesItsRows) {
  const std::string path = Path("Velimora.eda");
  std::unique_ptr<QuestionFieldObjects> fields;
  TKRVTable* open = nullptr;
  NewWriter(path, fields, open);
  TKRVTable& table = *open;
  for (const char* konu : {"Birinci", "İkinci"}) {
    table.Append();
    fields->KONU->SetAsString(konu);
    table.Post();
  }
  const std::string filter = "--gtest_filter=FileDatabase.DISABLED_SecondProcessReadsTheFileReadOnly";
  std::vector<std::string> args = {"/proc/self/exe", filter, "--gtest_also_run_disabled_tests"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ASSERT_EQ(::setenv("KRV_SECOND_OPENER_FILE", path.c_str(), 1), 0);
  pid_t child = 0;
  ASSERT_EQ(::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), environ), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The writer goes on writing after the reader left.
  table.Append();
  fields->KONU->SetAsString("Üçüncü");
  table.Post();
  EXPECT_EQ(table.RecordCount(), 3);
}

TEST_F(FileDatabase, ADatabaseComponentCanLeaveTheCommitSyncsOut) {
  const std::string path = Path("Velimora.eda");
  CreateQuestionFile(path);
  IKRVDiskDatabaseProvider* standard = engine_->DiskDatabaseProvider();
  for (const bool synchronous : {true, false}) {
    SCOPED_TRACE(synchronous ? "synchronous" : "without syncs");
    TKRVFaultyFileSystem counting(LinuxFileSystem(), testing::FaultPlan("op=fdatasync,n=999999999,action=eio"));
    TKRVFileDatabaseProvider provider(counting);
    engine_->SetDiskDatabaseProvider(&provider);
    const std::string alias = synchronous ? "Senkron" : "Serbest";
    TKRVDatabase& database = Database(path, alias);
    EXPECT_TRUE(database.Synchronous()) << "commits sync unless asked not to";
    database.SetSynchronous(synchronous);
    database.Open();
    std::unique_ptr<QuestionFieldObjects> fields;
    TKRVTable& table = QuestionTable(alias, fields);
    table.Open();
    const int64_t before = counting.Counts().Syncs;
    table.Append();
    fields->SINIF->SetAsString(alias);
    table.Post();
    const int64_t syncs = counting.Counts().Syncs - before;
    if (synchronous)
      EXPECT_GE(syncs, 3);
    else
      EXPECT_EQ(syncs, 0);
    database.Close();
    engine_->SetDiskDatabaseProvider(standard);
  }
  TKRVDatabase& reader = Database(path, "Okuyucu");
  reader.Open();
  std::unique_ptr<QuestionFieldObjects> fields;
  TKRVTable& table = QuestionTable("Okuyucu", fields);
  table.Open();
  std::vector<std::string> grades;
  for (table.First(); !table.Eof(); table.Next()) grades.push_back(fields->SINIF->AsString());
  EXPECT_EQ(grades, (std::vector<std::string>{"Senkron", "Serbest"})) << "both commits reached the file";
}

}  // namespace
}  // namespace korvel
