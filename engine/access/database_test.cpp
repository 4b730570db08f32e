// Sessions and database components: names and their errors, the connect sequence with the
// password retry, creating and repairing files, through a scripted file layer.
//
// ScriptedFiles is a TEST DOUBLE of the database file layer: every file is a small real file
// holding the number of a database kept in memory (tables of memory table data), so that
// renames and deletes of the files take their databases with them, and each file carries
// the answers the test scripts: its password, whether it needs repair, its format version,
// tables whose opening fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "engine/access/access_test_support.h"
#include "engine/access/database_dialogs.h"
#include "engine/core/fileless_database.h"
#include "engine/core/memory_table_data.h"
#include "platform/os/temporary_file.h"

namespace korvel {
namespace {

using testing::EngineTest;
using testing::ErrorCode;
using testing::ErrorText;

// The answers a scripted file gives. An empty Password makes the file unencrypted, and a
// FormatVersion of 3.0 is current, so only tests that change these fields see the old-format or
// repair paths.
struct ScriptedFile {
  std::string Password;
  bool RepairNeeded = false;
  double FormatVersion = 3.0;
  std::set<std::string> FailingTables;
};

// Memory-backed database data whose table opening fails with 40400 for any name in FailingTables,
// while still listing those names. A copy that walks the table list therefore meets them and
// records an error per failing table.
class ScriptedData : public TKRVFilelessDatabaseData {
 public:
  explicit ScriptedData(ScriptedFile& file) : TKRVFilelessDatabaseData("SCRIPTED"), file_(file) {}
  TKRVTableData* OpenTableData(TKRVTableCursor& cursor) override {
    // The throw comes before any table data is added, so a failing name never gains data and fails
    // again on every later open.
    if (file_.FailingTables.count(cursor.TableName()) != 0) throw EKRVException(40400, "damaged table");
    platform::RecursiveLockGuard guard(Lock());
    return &AddTable(std::make_unique<TKRVMemoryTableData>(*this, cursor.TableName()));
  }
  // The stored tables come first and the failing names follow, so GetTablesList on a fresh file
  // with no failing tables returns exactly the created tables.
  void GetTableNames(std::vector<std::string>& names) override {
    TKRVDatabaseData::GetTableNames(names);
    names.insert(names.end(), file_.FailingTables.begin(), file_.FailingTables.end());
  }

 private:
  // A reference into the owning Entry; std::map nodes keep their addresses, so it stays valid as
  // long as the entry does, and test edits to the file reach this data at once.
  ScriptedFile& file_;
};

// Each file on disk holds only an integer id that keys entries_. Renaming a file carries its id
// and so its in-memory database, and replacing a file under a name gives that name a new id and
// empty data.
class ScriptedFiles : public IKRVDiskDatabaseProvider {
 public:
  struct Entry {
    ScriptedFile File;
    std::unique_ptr<ScriptedData> Data;
  };

  // One opened file. It counts its own attached sessions, and its settings are those the caller
  // asked for when it was opened.
  class Handle : public IKRVDiskDatabase {
   public:
    Handle(Entry& entry, TKRVDatabaseFileSettings settings) : entry_(entry), settings_(std::move(settings)) {}
    TKRVDatabaseData& Data() override { return *entry_.Data; }
    void Attach(TKRVBaseSession& session) override {
      // Only local sessions attach here; the cast relies on that.
      auto& local = static_cast<TKRVLocalSession&>(session);
      // The first attach opens the file, which checks the password.
      if (sessions_ == 0 && local.Settings().Password.Password != entry_.File.Password) throw KRVError(30445);
      // The count is raised only after AddSession returns, so a throw from either step leaves the
      // session detached and the count unchanged.
      entry_.Data->AddSession(session);
      ++sessions_;
    }
    void Detach(TKRVBaseSession& session) noexcept override {
      entry_.Data->RemoveSession(session);
      // Assumes each Detach matches an earlier successful Attach.
      --sessions_;
    }
    bool HasSessions() const override { return sessions_ > 0; }
    bool ReadOnly() const override { return settings_.ReadOnly; }
    bool RepairNeeded() const override { return entry_.File.RepairNeeded; }
    double FormatVersion() const override { return entry_.File.FormatVersion; }
    bool Encrypted() const override { return !entry_.File.Password.empty(); }
    // Reports the stored password and a page size of 8192, not the requested 4096 default. The
    // password test checks for 8192, which shows the component reads its settings back from the
    // opened file.
    TKRVDatabaseFileSettings Settings() const override {
      TKRVDatabaseFileSettings opened = settings_;
      opened.Password.Password = entry_.File.Password;
      opened.PageSize = 8192;
      return opened;
    }
    bool RepairMode() const override { return repairMode_; }
    void SetRepairMode(bool repair) override { repairMode_ = repair; }
    // Commits, flushes and locks do nothing and every lock is granted, because all data lives in
    // memory and each test runs in one process.
    void Commit(TKRVBaseSession&, bool) override {}
    void Rollback(TKRVBaseSession&) override {}
    void Flush() override {}
    bool LockTable(TKRVTableData&, TKRVBaseSession&, int, int, int, bool) override { return true; }
    bool UnlockTable(TKRVTableData&, TKRVBaseSession&, int) override { return true; }
    bool LockRecord(TKRVTableData&, TKRVBaseSession&, const TKRVRecordID&, int, int) override { return true; }
    void UnlockRecord(TKRVTableData&, TKRVBaseSession&, const TKRVRecordID&) override {}
    void TruncateFile() override {}

   private:
    Entry& entry_;
    TKRVDatabaseFileSettings settings_;
    int sessions_ = 0;
    bool repairMode_ = false;
  };

  // opens counts engine objects made. The names test expects one Open for two spellings of one
  // path, which shows the session layer shares objects by canonical path.
  std::unique_ptr<IKRVDiskDatabase> Open(const TKRVDatabaseFileSettings& settings) override {
    ++opens;
    return std::make_unique<Handle>(EntryOf(settings.FileName), settings);
  }
  // Every call takes a new id, even for a name that exists. The old entry stays in the map without
  // a file, so a replaced file starts with no tables, and a reference to the old entry differs
  // from the new one.
  void CreateDatabaseFile(const TKRVDatabaseFileSettings& settings) override {
    const int id = next_++;
    entries_[id].File.Password = settings.Password.Password;
    // The data is made after the password is set, and it refers to the map's own File member, not
    // a copy.
    entries_[id].Data = std::make_unique<ScriptedData>(entries_[id].File);
    std::ofstream(settings.FileName, std::ios::trunc) << id;
  }
  // Only the file goes; its entry stays in the map but can no longer be reached by name.
  void DeleteDatabaseFile(const std::string& fileName) override { std::filesystem::remove(fileName); }

  Entry& EntryOf(const std::string& fileName) {
    int id = -1;
    // A missing or unreadable file leaves id at -1. Ids start at 1, so the at call throws
    // std::out_of_range instead of returning an unrelated entry.
    std::ifstream(fileName) >> id;
    return entries_.at(id);
  }

  int opens = 0;

 private:
  std::map<int, Entry> entries_;
  int next_ = 1;
};

// Dialogs that answer from a script and record what they were shown.
class ScriptedDialogs : public IKRVDatabaseDialogs {
 public:
  // The destructor records "wait closed", so the tests see exactly when the component releases the
  // wait window.
  class Wait : public IKRVWaitWindow {
   public:
    explicit Wait(ScriptedDialogs& owner) : owner_(owner) {}
    ~Wait() override { owner_.shown.push_back("wait closed"); }
    bool Progress(int percent) override {
      owner_.shown.push_back("progress " + std::to_string(percent));
      // The user aborts once percent reaches abortAt. With abortAt 1000 every report continues;
      // with 50 the first report of 100 returns false.
      return percent < owner_.abortAt;
    }

   private:
    ScriptedDialogs& owner_;
  };

  // Each call records "password" and takes the next scripted answer. With {"yanlis"} the first
  // call returns the wrong password and the second finds the list empty and answers as Cancel.
  bool AskPassword(std::string& password) override {
    shown.push_back("password");
    if (passwords.empty()) return false;
    password = passwords.front();
    passwords.erase(passwords.begin());
    return true;
  }
  void ShowNotice(std::string_view text) override { shown.push_back("notice: " + std::string(text)); }
  // Every question gets the same answer, yes.
  bool AskYesNo(std::string_view text) override {
    shown.push_back("question: " + std::string(text));
    return yes;
  }
  void ShowWarning(std::string_view text) override { shown.push_back("warning: " + std::string(text)); }
  std::unique_ptr<IKRVWaitWindow> StartWait(std::string_view message) override {
    shown.push_back("wait: " + std::string(message));
    return std::make_unique<Wait>(*this);
  }

  std::vector<std::string> passwords;
  std::vector<std::string> shown;
  bool yes = false;
  int abortAt = 1000;
};

class DatabaseComponent : public EngineTest {
 protected:
  // The folder is named after the process id, so test processes that run at the same time get
  // separate folders.
  DatabaseComponent() : folder_(std::filesystem::temp_directory_path() / ("krv_access_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(folder_);
    engine_->SetDiskDatabaseProvider(&files);
    // The provider and the dialogs are registered before any component can open a file or show a
    // dialog.
    SetDatabaseDialogs(&dialogs);
  }
  ~DatabaseComponent() override {
    // The dialogs are unregistered first, so no component released after this point reaches this
    // fixture's dialogs. Files are removed last, after the owner and the components made under it
    // are gone.
    SetDatabaseDialogs(nullptr);
    owner_.reset();
    std::filesystem::remove_all(folder_);
  }

  std::string Path(const std::string& name) const { return (folder_ / name).string(); }

  // The component is owned by Owner() and is never deleted here. Its name "Db" is the prefix of
  // the error texts the tests compare.
  TKRVDatabase& Database(const std::string& fileName, const std::string& alias = "DBVelimora") {
    auto* database = new TKRVDatabase(&Owner());
    database->SetName("Db");
    database->SetDatabaseName(alias);
    database->SetDatabaseFileName(fileName);
    return *database;
  }

  // A file with a question table holding `rows` questions.
  std::string QuestionFile(const std::string& name, int rows, const std::string& password = "") {
    // The file is created straight through the provider, and a bare local session then defines and
    // fills its question table. The session and cursor go away on return, but the rows stay in the
    // entry's memory data.
    const std::string path = Path(name);
    TKRVDatabaseFileSettings settings;
    settings.FileName = path;
    settings.Password.Password = password;
    files.CreateDatabaseFile(settings);
    TKRVLocalSession session;
    session.SetDatabaseName("X");
    session.SetSettings(settings);
    session.SetConnected(true);
    TKRVLocalCursor cursor(session);
    testing::DefineQuestionTable(cursor);
    cursor.CreateTable();
    cursor.OpenTable();
    for (int i = 0; i < rows; ++i) {
      cursor.InitRecord(cursor.RecordBuffer(), true);
      // Field 3 gets "Konu 0", "Konu 1", and so on; Post returns 0 when the row is stored.
      testing::SetText(cursor.TableFieldDefs(), cursor.RecordBuffer(), 3, "Konu " + std::to_string(i));
      EXPECT_EQ(cursor.Post(true), 0);
    }
    return path;
  }

  std::filesystem::path folder_;
  ScriptedFiles files;
  ScriptedDialogs dialogs;
};

TEST_F(DatabaseComponent, NamesAndTheirErrors) {
  const std::string file = QuestionFile("a.eda", 1);
  TKRVSessionList& sessions = Sessions();
  EXPECT_EQ(&sessions.GetSession(""), &sessions.DefaultSession());
  EXPECT_EQ(sessions.DefaultSession().SessionName(), "Default");
  // Session names are matched case-insensitively, and the empty name also means the default
  // session.
  EXPECT_EQ(&sessions.GetSession("default"), &sessions.DefaultSession());
  EXPECT_EQ(ErrorCode([&] { sessions.GetSession("Yok"); }), 20002);

  TKRVDatabase& first = Database(file);
  EXPECT_EQ(first.CurrentVersion(), "5.10 ");
  first.Open();
  // An alias that differs only in case is a duplicate, and the failed open leaves the second
  // component closed.
  TKRVDatabase& second = Database(file, "dbvelimora");
  EXPECT_EQ(ErrorText([&] { second.Open(); }), "Db: Duplicate database name 'dbvelimora'");
  EXPECT_FALSE(second.Connected());
  first.Close();
  // With shared handles both components use one local session, so closing the first also
  // disconnects the second.
  first.SetHandleShared(true);
  second.SetHandleShared(true);
  first.Open();
  second.Open();
  EXPECT_EQ(second.LocalSession(), first.LocalSession());
  EXPECT_EQ(ErrorText([&] { first.SetExclusive(true); }), "Db: Cannot perform this operation on an open database");
  EXPECT_EQ(ErrorText([&] { first.StartTransaction(); first.StartTransaction(); }), "Db: Database already in transaction");
  first.Rollback();
  // After the rollback no transaction is active, so Commit fails with 20229.
  EXPECT_EQ(ErrorCode([&] { first.Commit(); }), 20229);
  first.Close();
  EXPECT_FALSE(second.Connected());
  EXPECT_EQ(ErrorText([&] { first.StartTransaction(); }), "Db: Cannot perform this operation on a closed database");

  TKRVDatabase& unnamed = Database(file, "");
  EXPECT_EQ(ErrorText([&] { unnamed.Open(); }), "Db: Database name missing");
  TKRVDatabase& missing = Database(Path("none.eda"), "Missing");
  EXPECT_EQ(ErrorText([&] { missing.Open(); }), "Db: Database file '" + Path("none.eda") + "' does not exist");
  EXPECT_FALSE(missing.Connected());

  // Two spellings of one file share one engine object.
  TKRVDatabase& other = Database(folder_.string() + "/./a.eda", "Other");
  const int opensBefore = files.opens;
  first.Open();
  other.Open();
  EXPECT_EQ(TKRVEngine::Instance().DiskDatabaseCount(), 1);
  EXPECT_EQ(files.opens, opensBefore + 1);
}

// Opening a dataset connects the component its alias names. A name that no component has gets a
// temporary, silent component, which the session drops when it closes.
TEST_F(DatabaseComponent, ADatasetOpensItsDatabaseAndTheSessionMakesOneWhenNoneIsNamed) {
  const std::string file = QuestionFile("b.eda", 2);
  TKRVDatabase& database = Database(file);
  TKRVTable& table = MemoryTable("Velimora");
  table.SetDatabaseName("DBVelimora");
  table.Open();
  EXPECT_TRUE(database.Connected());
  EXPECT_EQ(table.RecordCount(), 2);
  EXPECT_TRUE(table.Exists());
  // Close with open datasets closes them first.
  database.Close();
  EXPECT_FALSE(table.Active());

  // A name no component has: the session makes a temporary one, freed when it stops.
  TKRVTable& memory = MemoryTable("Velimora");
  CreateMemoryTable("Velimora", testing::QuestionFields());
  memory.SetDatabaseName("MEMORY");
  memory.Open();
  TKRVDatabase* made = Sessions().DefaultSession().FindDatabase("MEMORY");
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->Temporary());
  EXPECT_TRUE(made->SilentMode());
  memory.Close();
  Sessions().DefaultSession().Close();
  EXPECT_EQ(Sessions().DefaultSession().FindDatabase("MEMORY"), nullptr);

  TKRVTable& absent = MemoryTable("Yok");
  absent.SetDatabaseName("DBVelimora");
  // Exists answers false for a missing table instead of raising an error.
  EXPECT_FALSE(absent.Exists());
}

// A form sets the alias before the session's name: the component is still the one its
// datasets find, not a temporary one without a file.
TEST_F(DatabaseComponent, ADatasetFindsTheComponentWhateverOrderItsNamesAreSetIn) {
  const std::string file = QuestionFile("order.eda", 3);
  TKRVDatabase& database = Database(file);
  database.SetSessionName("Default");
  TKRVTable& table = MemoryTable("Velimora");
  table.SetDatabaseName("DBVelimora");
  table.Open();
  EXPECT_TRUE(database.Connected());
  EXPECT_EQ(table.RecordCount(), 3);
  EXPECT_EQ(Sessions().DefaultSession().FindDatabase("DBVelimora"), &database);
}

TEST_F(DatabaseComponent, AWrongPasswordAsksAgainUntilRightOrCancelled) {
  const std::string file = QuestionFile("secret.eda", 1, "gizli");
  struct Case {
    const char* name;
    std::vector<std::string> answers;
    bool silent;
    bool handler;
    bool opens;
    std::vector<std::string> shown;
  };
  // In the first case, opening without a password fails, then "yanlis" fails, then "gizli" opens:
  // two dialogs. With no handler and SilentMode off, each 30445 shows the dialog again, until a
  // right answer or Cancel. With OnPassword set, the event supplies passwords and no dialog
  // appears.
  const std::vector<Case> cases = {
      {"the dialog, then the right password", {"yanlis", "gizli"}, false, false, true, {"password", "password"}},
      {"the dialog cancelled", {"yanlis"}, false, false, false, {"password", "password"}},
      {"silent: no dialog", {"gizli"}, true, false, false, {}},
      {"the event decides", {"gizli"}, false, true, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.shown.clear();
    dialogs.passwords = c.answers;
    TKRVDatabase database;
    database.SetDatabaseName("Secret");
    database.SetDatabaseFileName(file);
    database.SetSilentMode(c.silent);
    int asked = 0;
    if (c.handler)
      database.OnPassword = [&](platform::TObject*, bool& goOn) {
        database.SetPassword(++asked == 1 ? "yanlis" : "gizli");
        goOn = true;
      };
    const int code = ErrorCode([&] { database.Open(); });
    EXPECT_EQ(database.Connected(), c.opens);
    EXPECT_EQ(code, c.opens ? 0 : 30445);
    EXPECT_EQ(dialogs.shown, c.shown);
    if (c.opens) {
      EXPECT_EQ(database.PageSize(), 8192);
    }
  }
  // A second component of the process with another password: 20298.
  TKRVDatabase right;
  right.SetDatabaseName("Right");
  right.SetDatabaseFileName(file);
  right.SetPassword("gizli");
  right.Open();
  TKRVLocalSession wrong;
  wrong.SetDatabaseName("Wrong");
  TKRVDatabaseFileSettings settings;
  settings.FileName = file;
  settings.Password.Password = "baska";
  wrong.SetSettings(settings);
  EXPECT_EQ(ErrorCode([&] { wrong.SetConnected(true); }), 20298);
  EXPECT_FALSE(wrong.IsConnected());
}

// Without replacement, creating over an existing file fails with 40400 and keeps its table. With
// replacement it still fails with 20092 while another component has the file open. After the close
// it empties the file, because CreateDatabaseFile gives the name a new id.
TEST_F(DatabaseComponent, CreatingNeverDestroysAnExistingFileUnlessAsked) {
  const std::string file = QuestionFile("c.eda", 3);
  TKRVDatabase& database = Database(file);
  EXPECT_EQ(ErrorCode([&] { database.CreateDatabase(); }), 40400);
  database.Open();
  EXPECT_EQ(ErrorText([&] { database.CreateDatabase(); }), "Db: Cannot perform this operation on an open database");
  TKRVDatabase& second = Database(file, "Second");
  EXPECT_EQ(ErrorCode([&] { second.CreateDatabase(true); }), 20092);
  database.Close();
  EXPECT_EQ(database.GetTablesList(), std::vector<std::string>{"Velimora"});
  database.CreateDatabase(true);
  EXPECT_TRUE(database.GetTablesList().empty());
  const std::string fresh = Path("new.eda");
  TKRVDatabase& made = Database(fresh, "New");
  made.CreateDatabase();
  EXPECT_TRUE(std::filesystem::exists(fresh));
  made.DeleteDatabase();
  EXPECT_FALSE(std::filesystem::exists(fresh));
}

// The not-closed-cleanly path: the question, the repair with progress, and the original
// kept until a complete copy replaces it.
TEST_F(DatabaseComponent, RepairFlows) {
  struct Case {
    const char* name;
    bool answerYes;
    bool failingTable;
    int abortAt;
    bool replaced;
    std::vector<std::string> shown;
  };
  const std::string question = "question: Database file was not correctly closed last time. Do you want to repair it?";
  const std::vector<Case> cases = {
      {"declined", false, false, 1000, false, {question}},
      {"repaired", true, false, 1000, true, {question, "wait: Repairing Database...", "progress 100", "progress 100", "wait closed"}},
      {"aborted", true, false, 50, false, {question, "wait: Repairing Database...", "progress 100", "wait closed", "warning: Unknown error"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = QuestionFile("r" + std::to_string(++n) + ".eda", 4);
    ScriptedFiles::Entry& original = files.EntryOf(file);
    original.File.RepairNeeded = true;
    dialogs.shown.clear();
    dialogs.yes = c.answerYes;
    dialogs.abortAt = c.abortAt;
    TKRVDatabase database;
    database.SetDatabaseName("R" + std::to_string(n));
    database.SetDatabaseFileName(file);
    database.Open();
    EXPECT_TRUE(database.Connected());
    EXPECT_EQ(dialogs.shown, c.shown);
    // A changed entry address shows that another file now holds the name.
    EXPECT_EQ(&files.EntryOf(file) != &original, c.replaced);
    EXPECT_EQ(std::filesystem::exists(file + ".bak"), c.replaced);
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
    TKRVTable table;
    table.SetDatabaseName(database.DatabaseName());
    table.SetTableName("Velimora");
    table.Open();
    EXPECT_EQ(table.RecordCount(), 4);
    table.Close();
    database.Close();
  }
}

// RepairDatabase fires each repair event once and reports progress 50, 100, 100. It returns the
// errors, including one for the failing table "Bozuk", and asks a single question. Only "Yes" lets
// the incomplete copy replace the original; "No" starts the returned text with the kept-original
// notice. The rows and their Sira values survive either way.
TEST_F(DatabaseComponent, ACopyWithErrorsReplacesTheOriginalOnlyWhenTheUserAgrees) {
  for (bool agree : {false, true}) {
    SCOPED_TRACE(agree);
    const std::string file = QuestionFile(agree ? "e2.eda" : "e1.eda", 2);
    ScriptedFiles::Entry& original = files.EntryOf(file);
    original.File.FailingTables.insert("Bozuk");
    dialogs.shown.clear();
    dialogs.yes = agree;
    TKRVDatabase database;
    database.SetDatabaseName(agree ? "E2" : "E1");
    database.SetDatabaseFileName(file);
    int before = 0, after = 0;
    std::vector<int> progress;
    database.BeforeRepair = [&](platform::TObject*) { ++before; };
    database.AfterRepair = [&](platform::TObject*) { ++after; };
    database.OnRepairProgress = [&](platform::TObject*, int percent, bool& goOn) {
      progress.push_back(percent);
      goOn = true;
    };
    const std::string errors = database.RepairDatabase();
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(progress, (std::vector<int>{50, 100, 100}));
    EXPECT_NE(errors.find("Error copying table \"Bozuk\": damaged table"), std::string::npos);
    EXPECT_EQ(&files.EntryOf(file) != &original, agree);
    EXPECT_EQ(std::filesystem::exists(file + ".bak"), agree);
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
    if (!agree) {
      EXPECT_EQ(errors.rfind("The repaired copy of '" + file + "' is incomplete; the original file is kept.", 0), 0u);
    }
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].rfind("question: Some tables or rows could not be copied", 0), 0u);
    // The repaired copy keeps the rows and the Sira values.
    TKRVTable table;
    table.SetDatabaseName(database.DatabaseName());
    table.SetTableName("Velimora");
    table.Open();
    EXPECT_EQ(table.RecordCount(), 2);
    table.Last();
    EXPECT_EQ(table.FieldByName("Sira")->AsInteger(), 2);
    table.Close();
    database.Close();
  }
}

// Format 2.5 is below the current 2.99, so the file is announced with a notice instead of the
// repair question. It is then converted, and the original is kept as ".bak".
TEST_F(DatabaseComponent, AFileOfAnOldFormatIsAnnouncedAndConverted) {
  const std::string file = QuestionFile("old.eda", 1);
  files.EntryOf(file).File.RepairNeeded = true;
  files.EntryOf(file).File.FormatVersion = 2.5;
  TKRVDatabase& database = Database(file);
  database.Open();
  ASSERT_FALSE(dialogs.shown.empty());
  EXPECT_EQ(dialogs.shown[0].rfind("notice: Database file you are opening is of old format.", 0), 0u);
  EXPECT_TRUE(std::filesystem::exists(file + ".bak"));
}

}  // namespace
}  // namespace korvel
