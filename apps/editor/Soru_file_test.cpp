// The question editor over a real "Velimora.eda" made by velimora-setup --demo in a
// temporary folder, with the login word that velimora-setup wrote into the settings: the
// login, the lists of the demo bank, the filter on the topic that holds a quote, a new
// question typed and written with its Sira on moving away, underline, delete, and a
// restart (the form closed, a new one opened on the same file) that sees every change.
// Then the files a teacher may meet instead: none, an empty, foreign, cut or damaged one,
// and a folder (and file) this user may not write.
#include <QMenu>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include "apps/editor/editor_test_support.h"
#include "engine/access/engine.h"
#include "engine/access/table.h"
#include "platform/db/blob_fields.h"
#include "platform/db/numeric_fields.h"
#include "platform/db/string_fields.h"
#include "platform/ui/db_rich_edit.h"
#include "platform/ui/demo_bank_folder.h"
#include "platform/ui/question_table.h"

namespace dadiriz {
namespace {

using platform::testing::ModalAnswer;

const QString kGrade = QStringLiteral("9. SINIF");
const QString kSubject = QStringLiteral("TÜRKÇE");
const QString kQuotedTopic = QStringLiteral("EŞ ANLAMLI SÖZCÜKLER ('ANLAMDAŞ')");
constexpr int kDemoQuestions = 90;
constexpr int kQuotedTopicQuestions = 15;  // five in each of the three grades

class EditorOverTheDemoFile : public testing::EditorFormTest {
 protected:
  EditorOverTheDemoFile() {
    options_.SettingsPath = folder_.SettingsPath();  // DBvelimora on "Velimora.eda" in the folder
  }
  // The form and its database close before the folder goes.
  ~EditorOverTheDemoFile() override { form_.reset(); }

  void ChooseQuotedTopic() { Choose(kGrade, kSubject, kQuotedTopic); }
  void TriggerMenu(const char* item) { Child<QMenu>("suiPopupMenu1")->findChild<QAction*>(item)->trigger(); }
  // Moves to the question numbered `sira` among the rows the filter shows; false: none.
  bool GoTo(int sira) {
    korvel::TKRVTable& table = form_->Tsoru();
    for (table.First(); !table.Eof(); table.Next())
      if (form_->Fields().Sira->AsInteger() == sira) return true;
    return false;
  }

  // Starts a form whose start-up may show boxes besides the welcome: true when the teacher
  // got in; `messages` receives the texts of the boxes other than the welcome, in order.
  bool StartNoting(QStringList& messages) {
    form_.reset();
    form_ = std::make_unique<TForm1>(options_);
    testing::AnswerLogin(QStringLiteral("kalem"));
    ModalAnswer first(QMessageBox::Ok), second(QMessageBox::Ok), third(QMessageBox::Ok);
    const bool entered = form_->FormCreate();
    if (entered) form_->show();
    for (const ModalAnswer* box : {&first, &second, &third})
      if (!box->Text().isEmpty() && box->Title() != QStringLiteral("Tebrikler")) messages << box->Text();
    return entered;
  }
  std::string FileBytes() const {
    std::ifstream in(folder_.DatabasePath().toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void WriteFile(const std::string& bytes) const {
    std::ofstream(folder_.DatabasePath().toStdString(), std::ios::binary | std::ios::trunc) << bytes;
  }

  platform::testing::DemoBankFolder folder_{VELIMORA_SETUP_BINARY, "kalem"};
};

TEST_F(EditorOverTheDemoFile, AWholeSessionIsWrittenToTheFileAndSeenAfterARestart) {
  ASSERT_TRUE(folder_.Made()) << folder_.Path().toStdString();
  EXPECT_FALSE(Start(QStringLiteral("KALEM"))) << "only the word velimora-setup was given enters";
  ASSERT_TRUE(Start());

  // The lists of the demo bank, in the requests' order.
  EXPECT_EQ(Items("cbSinif"), (QStringList{"10. SINIF", "11. SINIF", "9. SINIF"}));
  Pick("cbSinif", kGrade);
  EXPECT_EQ(Items("cbDers"), (QStringList{"FİZİK", "MATEMATİK", "TÜRKÇE"}));
  Pick("cbDers", kSubject);
  EXPECT_EQ(Items("cbKonu"), (QStringList{kQuotedTopic, QStringLiteral("ZIT ANLAMLI SÖZCÜKLER")}));

  // The quoted topic shows its questions of every grade and nothing else.
  Pick("cbKonu", kQuotedTopic);
  korvel::TKRVTable& table = form_->Tsoru();
  platform::TQuestionFields& f = form_->Fields();
  const std::vector<std::string> topics = Rows(f.KONU);
  EXPECT_EQ(topics.size(), static_cast<size_t>(kQuotedTopicQuestions));
  EXPECT_TRUE(std::all_of(topics.begin(), topics.end(), [](const std::string& k) { return k == kQuotedTopic.toStdString(); }));

  // A new question typed in; moving away writes it with the next Sira and the stamps.
  Click(platform::nbInsert);
  platform::testing::TypeText(Child<platform::TDBRichEdit>("memSoru"), QStringLiteral("\"Yurt\" sözcüğünün eş anlamlısı?"));
  const char* answers[][2] = {{"memA", "ülke"}, {"memB", "şehir"}, {"memC", "köy"}, {"memD", "ırmak"}};
  for (const auto& [edit, text] : answers) platform::testing::TypeText(Child<platform::TDBRichEdit>(edit), QString::fromUtf8(text));
  Click(platform::nbFirst);
  EXPECT_EQ(table.State(), platform::dsBrowse);
  EXPECT_EQ(table.RecordCount(), kQuotedTopicQuestions + 1);
  const int added = kDemoQuestions + 1;
  ASSERT_TRUE(GoTo(added));
  EXPECT_EQ(f.SINIF->AsString(), kGrade.toStdString());
  EXPECT_EQ(f.DERS->AsString(), kSubject.toStdString());
  EXPECT_EQ(f.KONU->AsString(), kQuotedTopic.toStdString());

  // Underline over the whole of answer A, written with the row.
  Child<platform::TDBRichEdit>("memA")->selectAll();
  TriggerMenu("Altizili1");
  EXPECT_EQ(table.State(), platform::dsEdit);
  Click(platform::nbPost);
  EXPECT_NE(f.A->AsString().find("\\ul"), std::string::npos) << f.A->AsString();

  // Delete the topic's first demo question.
  table.First();
  const int deleted = f.Sira->AsInteger();
  ASSERT_NE(deleted, added);
  {
    ModalAnswer confirm(QMessageBox::Ok);
    Click(platform::nbDelete);
    EXPECT_EQ(confirm.Text(), QStringLiteral("Delete record?"));
  }
  EXPECT_EQ(table.RecordCount(), kQuotedTopicQuestions);

  // Restart: the form closed and the engine stopped, as when the program ends; a new engine
  // and a new form on the same file.
  EXPECT_TRUE(form_->close());
  form_.reset();
  engine_.reset();
  engine_ = std::make_unique<korvel::TKRVEngine>();
  ASSERT_TRUE(Start());
  EXPECT_EQ(Items("cbSinif"), (QStringList{"10. SINIF", "11. SINIF", "9. SINIF"}));
  ChooseQuotedTopic();
  EXPECT_EQ(form_->Tsoru().RecordCount(), kQuotedTopicQuestions);
  EXPECT_FALSE(GoTo(deleted));
  ASSERT_TRUE(GoTo(added));
  platform::TQuestionFields& g = form_->Fields();
  EXPECT_EQ(g.SINIF->AsString(), kGrade.toStdString());
  EXPECT_NE(g.A->AsString().find("\\ul"), std::string::npos);
  EXPECT_EQ(Child<platform::TDBRichEdit>("memSoru")->PlainText(), QStringLiteral("\"Yurt\" sözcüğünün eş anlamlısı?"));
  for (const auto& [edit, text] : answers)
    EXPECT_EQ(Child<platform::TDBRichEdit>(edit)->PlainText(), QString::fromUtf8(text)) << edit;
}

// Each file is left as it was found: the editor never writes over what it cannot read, and
// never makes a file that is missing.
TEST_F(EditorOverTheDemoFile, AFileThatIsMissingForeignCutOrDamagedEndsInItsMessage) {
  ASSERT_TRUE(folder_.Made());
  const std::string demo = FileBytes();
  constexpr size_t kPage = 4096;
  // `bytes` with `count` bytes from `at` on overwritten.
  auto overwritten = [&demo](size_t at, size_t count) {
    std::string bytes = demo;
    bytes.replace(at, count, count, '\xA5');
    return bytes;
  };
  struct Case {
    const char* Name;
    std::optional<std::string> Bytes;  // none: no file
    bool Enters;                       // the damage shows only when the rows are read
    const char* Message;
  };
  const Case cases[] = {
      {"missing", std::nullopt, false, "Database1: Database file 'Velimora.eda' does not exist."},
      {"empty", std::string(), false, "Invalid file format. Found signature: ''"},
      {"foreign", std::string("PK\3\4 a zip archive, not a question bank"), false, "Invalid file format"},
      {"cut in half", demo.substr(0, demo.size() / 2), false, "Invalid database format - Native error: 20237."},
      {"damaged directory page", overwritten(4 * kPage, 8 * kPage), false, "Possibly data is corrupted"},
      {"damaged question pages (all after the first record page header)", overwritten(12 * kPage + 2000, demo.size() - 12 * kPage - 2000), true, "is damaged: the checksum of its data does not match"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Bytes) WriteFile(*c.Bytes);
    else std::filesystem::remove(folder_.DatabasePath().toStdString());
    QStringList messages;
    EXPECT_EQ(StartNoting(messages), c.Enters);
    ASSERT_EQ(messages.size(), 1) << messages.join(" | ").toStdString();
    EXPECT_TRUE(messages[0].contains(QString::fromUtf8(c.Message))) << messages[0].toStdString();
    if (c.Enters) {
      EXPECT_EQ(Items("cbSinif"), QStringList()) << "the grade list stays empty";
    }
    form_.reset();
    if (c.Bytes) {
      EXPECT_EQ(FileBytes(), *c.Bytes) << "the file is left as it was";
    } else {
      EXPECT_FALSE(std::filesystem::exists(folder_.DatabasePath().toStdString()));
    }
  }
}

// Takes write access to the folder, and unless `fileWritable` to the database file, away
// from this process while the object lives. Root writes anywhere, so as root the process
// runs as "nobody" meanwhile (the settings file becomes nobody's, the folder readable);
// other users lose the write bits.
class WithoutWriteAccess {
 public:
  WithoutWriteAccess(const platform::testing::DemoBankFolder& folder, bool fileWritable)
      : folder_(folder.Path().toStdString()),
        file_(folder.DatabasePath().toStdString()),
        settings_(folder.SettingsPath().toStdString()) {
    if (::geteuid() == 0) {
      const passwd* nobody = ::getpwnam("nobody");
      const uid_t user = nobody != nullptr ? nobody->pw_uid : 65534;
      const gid_t group = nobody != nullptr ? nobody->pw_gid : 65534;
      ::chmod(folder_.c_str(), 0755);
      ok_ = ::chown(settings_.c_str(), user, group) == 0 &&
            (!fileWritable || ::chown(file_.c_str(), user, group) == 0) && ::setresuid(user, user, 0) == 0;
      asNobody_ = ok_;
    } else {
      ok_ = ::chmod(folder_.c_str(), 0555) == 0 && (fileWritable || ::chmod(file_.c_str(), 0444) == 0);
    }
  }
  ~WithoutWriteAccess() {
    if (asNobody_) {
      // The rest of the run as "nobody" would fail in ways that hide this cause.
      if (::setresuid(0, 0, 0) != 0) std::abort();
      for (const std::string& path : {file_, settings_})
        if (::chown(path.c_str(), 0, 0) != 0) ADD_FAILURE() << "chown back " << path;
    }
    ::chmod(folder_.c_str(), 0755);
    ::chmod(file_.c_str(), 0644);
  }
  WithoutWriteAccess(const WithoutWriteAccess&) = delete;
  WithoutWriteAccess& operator=(const WithoutWriteAccess&) = delete;
  bool Taken() const noexcept { return ok_; }

 private:
  std::string folder_, file_, settings_;
  bool ok_ = false, asNobody_ = false;
};

// In a folder the teacher may not write, a typed question stays in the form whatever they
// do: saving fails with the file's message, and closing asks and stays open when the save
// fails. A file they may not write opens read-only with a warning, and editing is refused.
TEST_F(EditorOverTheDemoFile, WithoutWriteAccessNothingTypedIsLost) {
  ASSERT_TRUE(folder_.Made());
  const std::string demo = FileBytes();
  const QString typed = QStringLiteral("Yeni soru");
  {
    SCOPED_TRACE("the folder cannot be written, the file can");
    WithoutWriteAccess readOnly(folder_, true);
    ASSERT_TRUE(readOnly.Taken());
    QStringList messages;
    ASSERT_TRUE(StartNoting(messages));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
    ChooseQuotedTopic();
    Click(platform::nbInsert);
    platform::testing::TypeText(Child<platform::TDBRichEdit>("memSoru"), typed);
    {
      ModalAnswer refusal(QMessageBox::Ok);
      Click(platform::nbFirst);
      EXPECT_TRUE(refusal.Text().contains(QStringLiteral("Velimora.eda-journal"))) << refusal.Text().toStdString();
      EXPECT_TRUE(refusal.Text().contains(QStringLiteral("Permission denied"))) << refusal.Text().toStdString();
    }
    EXPECT_EQ(form_->Tsoru().State(), platform::dsInsert);
    EXPECT_EQ(Child<platform::TDBRichEdit>("memSoru")->PlainText(), typed);
    {
      ModalAnswer save(QMessageBox::Yes), refusal(QMessageBox::Ok);
      EXPECT_FALSE(form_->close()) << "a save that fails keeps the form open";
      EXPECT_EQ(save.Text(), QStringLiteral("Kaydedilmemiş değişiklikler var. Kaydedilsin mi?"));
      EXPECT_TRUE(refusal.Text().contains(QStringLiteral("Permission denied"))) << refusal.Text().toStdString();
    }
    EXPECT_EQ(Child<platform::TDBRichEdit>("memSoru")->PlainText(), typed);
    {
      ModalAnswer drop(QMessageBox::No);
      EXPECT_TRUE(form_->close());
    }
    form_.reset();
  }
  EXPECT_EQ(FileBytes(), demo) << "nothing half-written";
  {
    SCOPED_TRACE("neither the folder nor the file can be written");
    WithoutWriteAccess readOnly(folder_, false);
    ASSERT_TRUE(readOnly.Taken());
    QStringList messages;
    ASSERT_TRUE(StartNoting(messages));
    EXPECT_EQ(messages, QStringList{ReadOnlyDatabaseText("Velimora.eda")});
    ChooseQuotedTopic();
    EXPECT_EQ(form_->Tsoru().RecordCount(), kQuotedTopicQuestions) << "the questions are shown";
    {
      ModalAnswer refusal(QMessageBox::Ok);
      Click(platform::nbInsert);
      EXPECT_EQ(refusal.Text(), QStringLiteral("Tsoru: Cannot modify a read-only dataset."));
    }
    EXPECT_EQ(form_->Tsoru().State(), platform::dsBrowse);
    EXPECT_TRUE(form_->close()) << "nothing was changed, so closing asks nothing";
    form_.reset();
  }
  EXPECT_EQ(FileBytes(), demo);
}

}  // namespace
}  // namespace dadiriz
