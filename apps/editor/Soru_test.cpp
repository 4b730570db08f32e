// The question editor driven as a teacher uses it, over the question table in the
// in-memory database: the login gate, the chained lists, the exact topic filter (a topic
// with a quote, a topic ending in "*"), typing a new question and seeing it written with
// its Sira and stamps when moving away, underline on all five edits, delete, the questions
// after a restart, and closing with unwritten work. One test pictures the form.
#include "apps/editor/Soru.h"

#include <QComboBox>
#include <QDir>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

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

// Types `word` into the next login box and presses OK (or Cancel when `cancel`).
void AnswerLogin(QString word, bool cancel = false) {
  QTimer::singleShot(0, [word, cancel] {
    auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    if (box == nullptr) return AnswerLogin(word, cancel);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Programa Giriş"));
    EXPECT_EQ(box->labelText(), QStringLiteral("Programa girmek için şifreyi Giriniz:"));
    EXPECT_EQ(box->textEchoMode(), QLineEdit::Password);
    box->setTextValue(word);
    if (cancel) box->reject();
    else box->accept();
  });
}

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

class EditorTest : public ::testing::Test {
 protected:
  EditorTest() : engine_(std::make_unique<korvel::TKRVEngine>()) {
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
    platform::TApplication::Install();
  }
  ~EditorTest() override {
    platform::SetApplicationExceptionDisplay({});
    form_.reset();
    engine_.reset();
  }

  // A new form; true when the login let the teacher in.
  bool Start(const QString& word = QStringLiteral("kalem")) {
    form_.reset();
    TEditorOptions options;
    options.DatabaseName = "MEMORY";
    options.SettingsPath = settingsPath_;
    form_ = std::make_unique<TForm1>(options);
    AnswerLogin(word);
    ModalAnswer welcome(QMessageBox::Ok);
    if (!form_->FormCreate()) return false;
    EXPECT_EQ(welcome.Title(), QStringLiteral("Tebrikler"));
    EXPECT_EQ(welcome.Text(), QStringLiteral("Hoş geldiniz ORVANTI hocam ..!"));
    form_->show();
    return true;
  }

  template <typename T>
  T* Child(const char* name) const {
    T* child = form_->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  QStringList Items(const char* list) const {
    QStringList items;
    auto* box = Child<QComboBox>(list);
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
  }
  // Picks `text` from a list as the user does.
  void Pick(const char* list, const QString& text) {
    auto* box = Child<QComboBox>(list);
    const int index = box->findText(text, Qt::MatchExactly);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
  }
  // Types into a list's edit as the user does.
  void TypeInto(const char* list, const QString& text) {
    auto* box = Child<QComboBox>(list);
    box->lineEdit()->selectAll();
    platform::testing::TypeText(box->lineEdit(), text);
  }
  void Choose(const QString& sinif, const QString& ders, const QString& konu) {
    Pick("cbSinif", sinif);
    Pick("cbDers", ders);
    Pick("cbKonu", konu);
  }
  std::vector<std::string> Rows(platform::TField* field) {
    std::vector<std::string> values;
    korvel::TKRVTable& table = form_->Tsoru();
    for (table.First(); !table.Eof(); table.Next()) values.push_back(field->AsString());
    return values;
  }
  void Click(platform::TNavigateBtn button) { Child<platform::TDBNavigator>("suiDBNavigator1")->BtnClick(button); }

  std::unique_ptr<korvel::TKRVEngine> engine_;
  QTemporaryDir dir_;
  QString settingsPath_;
  std::unique_ptr<TForm1> form_;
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
