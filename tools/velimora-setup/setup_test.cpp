// velimora-setup's work over the in-memory database: the demo bank's shape (three grades,
// three subjects each, two topics each, five questions a topic, Turkish letters, a topic
// with a quote, four different answers in 7-bit RTF), and the settings it writes.
#include "tools/velimora-setup/setup.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <set>

#include "engine/access/database.h"
#include "engine/access/engine.h"
#include "engine/access/table.h"
#include "platform/db/blob_fields.h"
#include "platform/db/numeric_fields.h"
#include "platform/db/string_fields.h"
#include "platform/ui/editor_settings.h"
#include "platform/ui/question_table.h"
#include "platform/ui/rtf/rtf_document.h"
#include "platform/ui/rtf/rtf_reader.h"
#include "tools/velimora-setup/demo_questions.h"

namespace velimora_setup {
namespace {

TEST(DemoQuestions, ThreeGradesThreeSubjectsTwoTopicsFiveQuestions) {
  korvel::TKRVEngine engine;
  platform::TComponent owner;
  auto* database = new korvel::TKRVDatabase(&owner);
  database->SetDatabaseName("MEMORY");
  platform::CreateQuestionTable(*database);
  // Ninety questions is three grades times three subjects times two topics times five questions
  // (3*3*2*5).
  EXPECT_EQ(LoadDemoQuestions(*database), 90);

  auto* table = new korvel::TKRVTable(&owner);
  table->SetDatabaseName("MEMORY");
  table->SetTableName("Velimora");
  platform::TQuestionFields f(owner, *table, "T");
  table->Open();
  // Counts questions by grade, then subject, then topic, so the shape can be checked after the
  // scan.
  std::map<std::string, std::map<std::string, std::map<std::string, int>>> bank;
  bool quotedTopic = false, turkishLetters = false;
  for (table->First(); !table->Eof(); table->Next()) {
    ++bank[f.SINIF->AsString()][f.DERS->AsString()][f.KONU->AsString()];
    quotedTopic |= f.KONU->AsString().find('\'') != std::string::npos;
    std::set<std::u16string> answers;
    for (platform::TMemoField* memo : f.Memos()) {
      const std::string rtf = memo->AsString();
      // rfind with position 0 only matches at the start, so this checks that the memo begins with
      // the RTF header.
      ASSERT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
      // Every byte must be below 0x80, so any non-ASCII letter has to be written as an RTF escape.
      for (unsigned char c : rtf) ASSERT_LT(c, 0x80) << rtf;
      const std::u16string text = platform::PlainText(platform::ReadRichText(rtf));
      // The letters are looked for in the parsed plain text, so they can only come from escapes
      // the reader decodes.
      turkishLetters |= text.find_first_of(u"çğıİöşüÇĞÖŞÜ") != std::u16string::npos;
      // The question memo is left out, and the set drops repeated texts, so size four means four
      // distinct answer texts.
      if (memo != f.SORU) answers.insert(text);
    }
    EXPECT_EQ(answers.size(), 4u) << "four different answers, Sira " << f.Sira->AsInteger();
  }
  EXPECT_TRUE(quotedTopic);
  EXPECT_TRUE(turkishLetters);
  ASSERT_EQ(bank.size(), 3u);
  for (const auto& [grade, subjects] : bank) {
    ASSERT_EQ(subjects.size(), 3u) << grade;
    for (const auto& [subject, topics] : subjects) {
      ASSERT_EQ(topics.size(), 2u) << grade << " " << subject;
      for (const auto& [topic, count] : topics) EXPECT_EQ(count, 5) << topic;
    }
  }
}

TEST(SetupSettings, KeepsWhatIsNotChangedAndWritesMode0600) {
  QTemporaryDir dir;
  // The conf subdirectory does not exist in a fresh temporary dir, so the stat below passes only
  // if UpdateSettings creates it.
  const QString path = dir.path() + QStringLiteral("/conf/Dadiriz.conf");
  // The second argument is the database password; leaving the login password unset must leave its
  // hash empty.
  UpdateSettings(path, std::nullopt, std::string("12345678"));
  EXPECT_TRUE(platform::ReadEditorSettings(path).LoginPasswordHash.empty());
  // Setting only the login password must keep the database password written by the first call.
  UpdateSettings(path, std::string("kalem"), std::nullopt);
  const platform::TEditorSettings settings = platform::ReadEditorSettings(path);
  EXPECT_EQ(settings.DatabasePassword, "12345678");
  EXPECT_TRUE(platform::VerifyLoginPassword(settings.LoginPasswordHash, "kalem"));
  struct stat status {};
  ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &status), 0);
  // Masking with 0777 keeps just the permission bits, which must be owner read and write only.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace velimora_setup
