// The question editor driven as a teacher uses it, over the question table in the
// in-memory database: the login gate, the chained lists, the exact topic filter (a topic
// with a quote, a topic ending in "*"), typing a new question and seeing it written with
// its Sira and stamps when moving away, underline on all five edits, delete, the questions
// after a restart, and closing with unwritten work. One test pictures the form.
#include "apps/editor/Soru.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "apps/editor/editor_test_support.h"
#include "engine/access/table.h"
#include "engine/sql/query.h"
#include "platform/db/blob_fields.h"
#include "platform/db/numeric_fields.h"
#include "platform/db/string_fields.h"
#include "platform/db/application_exception.h"
#include "platform/ui/application.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/db_rich_edit.h"
#include "platform/ui/editor_settings.h"
#include "platform/ui/rtf/rtf_document.h"
#include "platform/ui/rtf/rtf_reader.h"
#include "platform/ui/ui_test_support.h"

namespace dadiriz {
namespace {

using platform::testing::ModalAnswer;
using testing::AnswerLogin;

struct Question {
  const char* Sinif;
  const char* Ders;
  const char* Konu;
  const char* Soru;
};

const Question kQuestions[] = {
    {"9", "TARİH", "OSMANLI'NIN KURULUŞU", "{\\rtf1 Kurucu kimdir?\\par}"},
    {"9", "TARİH", "OSMANLI'NIN KURULUŞU", "{\\rtf1 Başkent neresidir?\\par}"},
    {"9", "TARİH", "CUMHURİYET", "{\\rtf1\\ansi\\ansicpg1254 Hangi y\\'fdl?\\par}"},
    {"9", "FİZİK", "KÜMELER", "{\\rtf1 Küme nedir?\\par}"},
    {"9", "FİZİK", "KÜMELER VE İŞLEMLER", "{\\rtf1 Birleşim?\\par}"},
    {"10", "TARİH", "OSMANLI'NIN KURULUŞU", "{\\rtf1 Onuncu sınıf sorusu\\par}"},
    {"İLK", "ÇEVRE", "ŞEHİR", "{\\rtf1 Şehir?\\par}"},
    // The same grade in other letter case: the grade list shows one of the two spellings.
    {"ilk", "ÇEVRE", "KÖY", "{\\rtf1 Köy?\\par}"},
};

class EditorTest : public testing::EditorFormTest {
 protected:
  EditorTest() {
    platform::TComponent owner;
    auto* database = new korvel::TKRVDatabase(&owner);
    database->SetDatabaseName("MEMORY");
    platform::CreateQuestionTable(*database);
    auto* table = new korvel::TKRVTable(&owner);
    table->SetDatabaseName("MEMORY");
    table->SetTableName("Velimora");
    platform::TQuestionFields fields(owner, *table, "T");
    table->Open();
    for (const Question& q : kQuestions) {
      table->Append();
      fields.SINIF->SetAsString(q.Sinif);
      fields.DERS->SetAsString(q.Ders);
      fields.KONU->SetAsString(q.Konu);
      fields.SORU->SetAsString(q.Soru);
      table->Post();
    }
    settingsPath_ = dir_.path() + QStringLiteral("/Dadiriz.conf");
    platform::WriteEditorSettings(settingsPath_, {platform::HashLoginPassword("kalem"), ""});
    options_.DatabaseName = "MEMORY";
    options_.SettingsPath = settingsPath_;
  }

  QTemporaryDir dir_;
  QString settingsPath_;
};

TEST_F(EditorTest, OnlyTheExactLoginWordEnters) {
  struct Case {
    const char* Word;
    bool Enters;
  };
  const Case cases[] = {{"kalem", true}, {"KALEM", false}, {"", false}, {"kalem1", false}};
  for (const Case& c : cases) EXPECT_EQ(Start(QString::fromUtf8(c.Word)), c.Enters) << c.Word;

  form_ = std::make_unique<TForm1>(TEditorOptions{"MEMORY", "", settingsPath_});
  AnswerLogin(QStringLiteral("kalem"), true);
  EXPECT_FALSE(form_->FormCreate()) << "cancel gives an empty answer";
}

TEST_F(EditorTest, AMissingLoginWordLetsNobodyInAndSaysHowToSetIt) {
  // An empty setting, then no settings file at all: an empty answer must not enter.
  for (bool fileExists : {true, false}) {
    if (fileExists) platform::WriteEditorSettings(settingsPath_, {"", "x"});
    else QFile::remove(settingsPath_);
    form_ = std::make_unique<TForm1>(TEditorOptions{"MEMORY", "", settingsPath_});
    ModalAnswer refusal(QMessageBox::Ok);
    EXPECT_FALSE(form_->FormCreate()) << fileExists;
    EXPECT_TRUE(refusal.Text().contains(QStringLiteral("velimora-setup --login-password"))) << refusal.Text().toStdString();
  }
}

TEST_F(EditorTest, ListsFillInChainAndTypedTextTurnsToCapitals) {
  ASSERT_TRUE(Start());
  // In the request's order; "İLK" follows its lower-case spelling there and, equal to it
  // ignoring case, is not added again.
  EXPECT_EQ(Items("cbSinif"), (QStringList{"10", "9", "ilk"}));
  EXPECT_EQ(Child<QComboBox>("cbSinif")->currentIndex(), -1) << "no entry is selected";
  EXPECT_FALSE(Child<QComboBox>("cbDers")->isEnabled());
  Pick("cbSinif", "9");
  EXPECT_EQ(Items("cbDers"), (QStringList{"FİZİK", "TARİH"}));
  EXPECT_TRUE(Items("cbKonu").isEmpty());
  Pick("cbDers", "TARİH");
  EXPECT_EQ(Items("cbKonu"), (QStringList{"CUMHURİYET", "OSMANLI'NIN KURULUŞU"}));
  Pick("cbSinif", "10");
  EXPECT_EQ(Items("cbDers"), (QStringList{"TARİH"}));
  EXPECT_TRUE(Items("cbKonu").isEmpty()) << "a grade change empties the topics";

  TypeInto("cbDers", QStringLiteral("fizik ışık"));
  EXPECT_EQ(Child<QComboBox>("cbDers")->currentText(), QStringLiteral("FİZİK IŞIK"));

  // The lists come from the query component "Sorgu", closed once a list is filled; what the
  // teacher types only ever reaches it as a parameter value, never as request text.
  const QString typed = QStringLiteral("9' OR '1'='1");
  TypeInto("cbSinif", typed);
  EXPECT_TRUE(Items("cbDers").isEmpty());
  korvel::TKRVQuery& sorgu = form_->Sorgu();
  EXPECT_EQ(sorgu.Name(), "Sorgu");
  EXPECT_FALSE(sorgu.Active());
  ASSERT_EQ(sorgu.Params().Count(), 1);
  EXPECT_EQ(sorgu.Params()[0].AsString(), typed.toStdString());
  EXPECT_EQ(sorgu.SQL().Text().find("OR"), std::string::npos) << sorgu.SQL().Text();
  TypeInto("cbSinif", QStringLiteral("9"));
  EXPECT_EQ(Items("cbDers"), (QStringList{"FİZİK", "TARİH"}));
}

TEST_F(EditorTest, TheTopicFilterMatchesExactlyWhateverTheTopicHolds) {
  ASSERT_TRUE(Start());
  struct Case {
    const char* Sinif;
    const char* Ders;
    const char* Konu;
    std::vector<std::string> Questions;
  };
  const Case cases[] = {
      // A quote in the topic; the same topic under grade 10 shows too (the filter is the topic's).
      {"9", "TARİH", "OSMANLI'NIN KURULUŞU",
       {"{\\rtf1 Kurucu kimdir?\\par}", "{\\rtf1 Başkent neresidir?\\par}", "{\\rtf1 Onuncu sınıf sorusu\\par}"}},
      {"9", "FİZİK", "KÜMELER", {"{\\rtf1 Küme nedir?\\par}"}},
      // A typed topic ending in "*" is a new topic, not a prefix of the others.
      {"9", "FİZİK", "KÜMELER*", {}},
      {"9", "FİZİK", "KÜMELER' OR '1'='1", {}},
  };
  for (const Case& c : cases) {
    Pick("cbSinif", QString::fromUtf8(c.Sinif));
    Pick("cbDers", QString::fromUtf8(c.Ders));
    TypeInto("cbKonu", QString::fromUtf8(c.Konu));
    EXPECT_EQ(Rows(form_->Fields().SORU), c.Questions) << c.Konu;
  }
}

TEST_F(EditorTest, ANewQuestionIsTypedWrittenOnMovingAwayAndSeenAfterARestart) {
  ASSERT_TRUE(Start());
  Choose("9", "FİZİK", "KÜMELER");
  Click(platform::nbInsert);
  auto* soru = Child<platform::TDBRichEdit>("memSoru");
  platform::testing::TypeText(soru, QStringLiteral("Boş küme kaç elemanlıdır?"));
  platform::testing::TypeText(Child<platform::TDBRichEdit>("memA"), QStringLiteral("Sıfır"));
  platform::testing::TypeText(Child<platform::TDBRichEdit>("memB"), QStringLiteral("Bir"));
  Click(platform::nbFirst);  // moving away writes the row
  korvel::TKRVTable& table = form_->Tsoru();
  EXPECT_EQ(table.State(), platform::dsBrowse);
  ASSERT_EQ(table.RecordCount(), 2);
  table.Last();
  platform::TQuestionFields& f = form_->Fields();
  EXPECT_EQ(f.Sira->AsInteger(), 9);
  EXPECT_EQ(f.SINIF->AsString(), "9");
  EXPECT_EQ(f.DERS->AsString(), "FİZİK");
  EXPECT_EQ(f.KONU->AsString(), "KÜMELER");
  EXPECT_NE(f.SORU->AsString().find("Bo\\'fe k\\'fcme ka\\'e7 elemanl\\'fdd\\'fdr?"), std::string::npos)
      << f.SORU->AsString();

  // Underline over the whole answer A: all five edits take it, and it is written.
  Child<platform::TDBRichEdit>("memA")->selectAll();
  Child<QMenu>("suiPopupMenu1")->findChild<QAction*>("Altizili1")->trigger();
  EXPECT_EQ(table.State(), platform::dsEdit);
  Click(platform::nbPost);
  EXPECT_NE(f.A->AsString().find("\\ul"), std::string::npos) << f.A->AsString();

  // Delete the first question of the topic.
  table.First();
  const int deleted = f.Sira->AsInteger();
  {
    ModalAnswer confirm(QMessageBox::Ok);
    Click(platform::nbDelete);
  }
  EXPECT_EQ(table.RecordCount(), 1);

  // A restart sees every change.
  ASSERT_TRUE(Start());
  Choose("9", "FİZİK", "KÜMELER");
  korvel::TKRVTable& again = form_->Tsoru();
  ASSERT_EQ(again.RecordCount(), 1);
  platform::TQuestionFields& g = form_->Fields();
  EXPECT_NE(g.Sira->AsInteger(), deleted);
  EXPECT_EQ(g.Sira->AsInteger(), 9);
  EXPECT_NE(g.A->AsString().find("\\ul"), std::string::npos);
  EXPECT_EQ(Child<platform::TDBRichEdit>("memA")->PlainText(), QStringLiteral("Sıfır"));
}

TEST_F(EditorTest, ChangingTheListsNeverMovesAnEditedQuestion) {
  ASSERT_TRUE(Start());
  Choose("9", "TARİH", "CUMHURİYET");
  Child<platform::TDBRichEdit>("memSoru")->moveCursor(QTextCursor::Start);
  platform::testing::TypeText(Child<platform::TDBRichEdit>("memSoru"), QStringLiteral("ek "));
  ASSERT_EQ(form_->Tsoru().State(), platform::dsEdit);
  // Entering the topic list writes the edit under the topic it was made in.
  Child<QComboBox>("cbKonu")->setFocus();
  QFocusEvent entering(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(Child<QComboBox>("cbKonu")->lineEdit(), &entering);
  Pick("cbKonu", QStringLiteral("OSMANLI'NIN KURULUŞU"));
  Pick("cbKonu", QStringLiteral("CUMHURİYET"));
  std::vector<std::string> rows = Rows(form_->Fields().SORU);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(platform::PlainText(platform::ReadRichText(rows[0])), u"ek Hangi yıl?") << rows[0];

  // With the topic emptied, a post is refused and the row stays in edit.
  platform::testing::TypeText(Child<platform::TDBRichEdit>("memSoru"), QStringLiteral("x"));
  Child<QComboBox>("cbKonu")->setEditText(QString());
  ModalAnswer refusal(QMessageBox::Ok);
  Click(platform::nbPost);
  EXPECT_EQ(refusal.Text(), QStringLiteral("SINIF, DERS ve KONU boş olamaz."));
  EXPECT_EQ(form_->Tsoru().State(), platform::dsEdit);
}

// The topic filter shows a topic's rows of every grade; a row of another grade that is
// edited and posted takes the grade, subject and topic the lists show.
TEST_F(EditorTest, APostedRowOfAnotherGradeTakesTheGradeShown) {
  ASSERT_TRUE(Start());
  Choose("9", "TARİH", "OSMANLI'NIN KURULUŞU");
  korvel::TKRVTable& table = form_->Tsoru();
  platform::TQuestionFields& f = form_->Fields();
  for (table.First(); !table.Eof() && f.SINIF->AsString() != "10";) table.Next();
  ASSERT_FALSE(table.Eof());
  const int sira = f.Sira->AsInteger();
  platform::testing::TypeText(Child<platform::TDBRichEdit>("memSoru"), QStringLiteral("!"));
  Click(platform::nbPost);
  EXPECT_EQ(table.State(), platform::dsBrowse);
  EXPECT_EQ(f.Sira->AsInteger(), sira);
  EXPECT_EQ(f.SINIF->AsString(), "9");
  EXPECT_EQ(f.DERS->AsString(), "TARİH");
}

TEST_F(EditorTest, ClosingWithUnwrittenWorkAsks) {
  ASSERT_TRUE(Start());
  Choose("9", "TARİH", "CUMHURİYET");
  platform::testing::TypeText(Child<platform::TDBRichEdit>("memA"), QStringLiteral("1923"));
  {
    ModalAnswer stay(QMessageBox::Cancel);
    EXPECT_FALSE(form_->close());
    EXPECT_EQ(stay.Text(), QStringLiteral("Kaydedilmemiş değişiklikler var. Kaydedilsin mi?"));
  }
  EXPECT_TRUE(form_->isVisible());
  {
    ModalAnswer save(QMessageBox::Yes);
    Child<QToolButton>("btnKaydet")->click();
  }
  EXPECT_FALSE(form_->isVisible());
  ASSERT_TRUE(Start());
  Choose("9", "TARİH", "CUMHURİYET");
  EXPECT_EQ(Child<platform::TDBRichEdit>("memA")->PlainText(), QStringLiteral("1923"));
  // Nothing changed: closing asks nothing.
  EXPECT_TRUE(form_->close());
}

TEST_F(EditorTest, UnderlineBeforeATopicIsChosenIsTheClosedDatasetError) {
  ASSERT_TRUE(Start());
  ModalAnswer error(QMessageBox::Ok);
  Child<QMenu>("suiPopupMenu1")->findChild<QAction*>("Altizili1")->trigger();
  EXPECT_TRUE(error.Text().contains(QStringLiteral("Cannot perform this operation on a closed dataset")))
      << error.Text().toStdString();
}

TEST_F(EditorTest, TheFormIsPictured) {
  ASSERT_TRUE(Start());
  Choose("9", "TARİH", "OSMANLI'NIN KURULUŞU");
  auto* form = form_.get();
  EXPECT_EQ(form->size(), QSize(652, 530));
  EXPECT_EQ(form->windowTitle(), QStringLiteral("SORU HAZIRLAMA VE İNCELEME                 (Mirel ORVANTI)"));
  const char* names[] = {"cbSinif", "cbDers", "cbKonu", "memSoru", "memA", "memB", "memC", "memD",
                         "suiDBNavigator1", "btnKaydet", "Label16"};
  for (const char* name : names) EXPECT_NE(form->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
  const QImage picture = form->grab().toImage();
  // The question edit shows the first question's text, so its area is not a blank fill.
  const QRect soru = Child<QWidget>("memSoru")->geometry();
  QSet<QRgb> colours;
  for (int y = soru.top(); y < soru.bottom(); y += 2)
    for (int x = soru.left(); x < soru.right(); x += 2) colours.insert(picture.pixel(x, y));
  EXPECT_GT(colours.size(), 2);
  QDir().mkpath(QStringLiteral(KORVEL_SCREENSHOT_DIR));
  EXPECT_TRUE(picture.save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/Dadiriz.png")));
}

}  // namespace
}  // namespace dadiriz
