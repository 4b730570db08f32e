// The question editor over a real "Velimora.eda" made by velimora-setup --demo in a
// temporary folder, with the login word that velimora-setup wrote into the settings: the
// login, the lists of the demo bank, the filter on the topic that holds a quote, a new
// question typed and written with its Sira on moving away, underline, delete, and a
// restart (the form closed, a new one opened on the same file) that sees every change.
#include <QMenu>

#include <algorithm>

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

  void ChooseQuotedTopic() { Choose(kGrade, kSubject, kQuotedTopic); }
  void TriggerMenu(const char* item) { Child<QMenu>("suiPopupMenu1")->findChild<QAction*>(item)->trigger(); }
  // Moves to the question numbered `sira` among the rows the filter shows; false: none.
  bool GoTo(int sira) {
    korvel::TKRVTable& table = form_->Tsoru();
    for (table.First(); !table.Eof(); table.Next())
      if (form_->Fields().Sira->AsInteger() == sira) return true;
    return false;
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

}  // namespace
}  // namespace dadiriz
