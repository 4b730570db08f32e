/*
 * Builds the question editor window and drives it. Construction makes the data layer first: a
 * database, a table filtered to one topic, one list query shared by all three lists and a data
 * source. It then makes the labels, the three editable lists, five rich edits bound to the table's
 * fields, a navigator and a close button. FormCreate must succeed before the form is shown, since
 * it checks the login word and only then opens the database. Each list's handler refills the next
 * list through Sorgu, and the topic handler sets topic_, which the table's record filter compares
 * against; posting stamps the row from the lists' texts.
 */
#include "apps/editor/Soru.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>

#include <cstdio>

#include "engine/access/database.h"
#include "engine/access/table.h"
#include "engine/common/database_error.h"
#include "engine/sql/query.h"
#include "platform/db/data_source.h"
#include "platform/db/field.h"
#include "platform/db/fields.h"
#include "platform/db/numeric_fields.h"
#include "platform/db/string_fields.h"
#include "platform/text/case_mapping.h"
#include "platform/ui/application.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/db_rich_edit.h"
#include "platform/ui/editor_settings.h"
#include "platform/ui/list_entries.h"
#include "platform/ui/question_table.h"

namespace dadiriz {

namespace {

using platform::TApplication;

// The font is sized in pixels rather than points and is always bold.
QFont BoldFont(const QString& family, int pixels) {
  QFont font(family);
  font.setPixelSize(pixels);
  font.setBold(true);
  return font;
}

// An invalid, default colour keeps the palette's text colour, and a pixel size of 0 or less keeps
// the label's inherited font size.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect geometry, const QColor& colour = {},
                  int pixels = 0) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(geometry);
  QFont font = label->font();
  font.setBold(true);
  if (pixels > 0) font.setPixelSize(pixels);
  label->setFont(font);
  if (colour.isValid()) label->setStyleSheet(QStringLiteral("color: %1").arg(colour.name()));
  return label;
}

// For an editable box this is whatever text is in it, typed or chosen, returned as UTF-8.
std::string Text(const QComboBox& list) { return list.currentText().toStdString(); }

// Empties a list and its edit text without firing its change handler; no entry is selected.
void ClearList(QComboBox& list) {
  const QSignalBlocker blocker(list);
  list.clear();
  list.setCurrentIndex(-1);
  list.setEditText(QString());
}

}  // namespace

QString ReadOnlyDatabaseText(const std::string& fileName) {
  return QStringLiteral("'%1' yalnızca okunabiliyor: sorular gösterilir, ancak değişiklikler kaydedilemez.")
      .arg(QString::fromStdString(fileName));
}

// The data components are built before the controls because BuildControls binds the edits and the
// navigator to DSsoru_. The fixed size fits the absolute geometries used there.
TForm1::TForm1(TEditorOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), components_(std::make_unique<platform::TComponent>()) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("SORU HAZIRLAMA VE İNCELEME                 (Mirel ORVANTI)"));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::WindowMinimizeButtonHint);
  setFixedSize(652, 530);
  BuildData();
  BuildControls();
}

TForm1::~TForm1() {
  // The controls' data links go before the data source and the table they follow.
  const auto children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  // The controls are deleted here, before components_ is reset. Members are destroyed before the
  // QWidget base deletes its children, so otherwise the edits' and navigator's links would outlive
  // DSsoru_ and Tsoru_.
  for (QWidget* child : children) delete child;
  components_.reset();
}

void TForm1::BuildData() {
  // Every data component is owned by components_ and dies with it.
  Database1_ = new korvel::TKRVDatabase(components_.get());
  Database1_->SetName("Database1");
  Database1_->SetDatabaseName(options_.DatabaseName);
  // The "MEMORY" alias is given no file name.
  if (options_.DatabaseName != "MEMORY") Database1_->SetDatabaseFileName(options_.DatabaseFileName);
  Database1_->SetExclusive(false);
  Database1_->SetMultiUser(false);
  Database1_->SetMaxConnections(500);
  Database1_->SetSessionName("Default");

  Tsoru_ = new korvel::TKRVTable(components_.get());
  Tsoru_->SetName("Tsoru");
  Tsoru_->SetDatabaseName(options_.DatabaseName);
  Tsoru_->SetTableName(std::string(platform::kQuestionTableName));
  Tsoru_->BeforePost = [this](platform::TDataSet* dataSet) { TsoruBeforePost(dataSet); };
  // The filter compares KONU with topic_ as a plain value. It dereferences fields_, which is set
  // on the next line; no record is read before then because the table is not open.
  Tsoru_->SetOnFilterRecord([this](platform::TDataSet*, bool& accept) { accept = fields_->KONU->AsString() == topic_; });
  fields_ = std::make_unique<platform::TQuestionFields>(*components_, *Tsoru_, "Tsoru");

  Sorgu_ = new korvel::TKRVQuery(components_.get());
  Sorgu_->SetName("Sorgu");
  Sorgu_->SetDatabaseName(options_.DatabaseName);
  Sorgu_->SetReadOnly(false);

  DSsoru_ = new platform::TDataSource(components_.get());
  DSsoru_->SetName("DSsoru");
  // Both the rich edits and the navigator reach Tsoru_ only through this source.
  DSsoru_->SetDataSet(Tsoru_);
}

void TForm1::BuildControls() {
  // Answer A is green because it holds the correct answer; B to D are red.
  const QColor green(0, 128, 0), red(255, 0, 0);
  MakeLabel(this, "Label8", QStringLiteral("SINIF"), {8, 44, 54, 20});
  MakeLabel(this, "Label9", QStringLiteral("DERS"), {376, 44, 54, 20});
  MakeLabel(this, "Label10", QStringLiteral("KONU"), {8, 78, 54, 20});
  MakeLabel(this, "Label11", QStringLiteral("SORU"), {8, 140, 54, 20});
  MakeLabel(this, "Label12", QStringLiteral("( A )"), {8, 254, 52, 20}, green, 16);
  MakeLabel(this, "Label13", QStringLiteral("( B )"), {8, 318, 52, 20}, red, 16);
  MakeLabel(this, "Label14", QStringLiteral("( C )"), {8, 382, 52, 20}, red, 16);
  MakeLabel(this, "Label15", QStringLiteral("( D )"), {8, 446, 52, 20}, red, 16);
  MakeLabel(this, "Label16", QStringLiteral("DOĞRU CEVAPLARI  ( A )  ŞIKKINA YAZINIZ"), {64, 210, 570, 22}, green);

  struct TListLayout {
    QComboBox** List;
    const char* Name;
    QString Hint;
    QRect Geometry;
    int MaxLength;
    // Called through ConnectTypedCapitals when the teacher types into or picks from this list.
    void (TForm1::*Handler)();
  };
  const TListLayout lists[] = {
      {&cbSinif_, "cbSinif", QStringLiteral("Dadirizı Sınıfa göre filitrele"), {64, 40, 241, 24},
       platform::kSinifSize, &TForm1::cbSinifChange},
      {&cbDers_, "cbDers", QStringLiteral("Dersi Seçin"), {432, 40, 209, 24}, platform::kDersSize,
       &TForm1::cbDersChange},
      {&cbKonu_, "cbKonu", QStringLiteral("Sınf ve Derse göre Konuyu Seçin"), {64, 74, 577, 24},
       platform::kKonuSize, &TForm1::cbKonuChange}};
  for (const TListLayout& layout : lists) {
    auto* list = new QComboBox(this);
    list->setObjectName(QString::fromLatin1(layout.Name));
    list->setEditable(true);
    list->setInsertPolicy(QComboBox::NoInsert);
    list->setMaxVisibleItems(30);
    list->setToolTip(layout.Hint);
    list->setGeometry(layout.Geometry);
    // The length limit comes from the column's size, so typed text always fits the field.
    list->lineEdit()->setMaxLength(layout.MaxLength);
    list->installEventFilter(this);
    // The filter goes on the line edit too, because clicks and focus inside an editable box land
    // on its line edit, not on the box.
    list->lineEdit()->installEventFilter(this);
    *layout.List = list;
    ConnectTypedCapitals(*list, layout.Handler);
  }
  // The subject and topic lists stay disabled until a grade is chosen.
  cbDers_->setEnabled(false);
  cbKonu_->setEnabled(false);

  suiPopupMenu1_ = new QMenu(this);
  suiPopupMenu1_->setObjectName(QStringLiteral("suiPopupMenu1"));
  QAction* underline = suiPopupMenu1_->addAction(QStringLiteral("Altı Çizili"));
  underline->setObjectName(QStringLiteral("Altizili1"));
  connect(underline, &QAction::triggered, this, [this] { TApplication::Guarded([this] { Altizili1Click(); }); });
  QAction* plain = suiPopupMenu1_->addAction(QStringLiteral("Altı Cizgisiz"));
  plain->setObjectName(QStringLiteral("AltCizgisiz1"));
  connect(plain, &QAction::triggered, this, [this] { TApplication::Guarded([this] { AltCizgisiz1Click(); }); });

  const QString hint14 = QStringLiteral(
      "Buraya Kopyala Yapıştır yaparsanız eğer\nKopyaladığınız yazının fontu Times New Roman\n"
      "ve kalınlığı 14 olmalıdır.Aksi durumda Testte problem çıkabilir..");
  QString hint12 = hint14;
  // The answer hint differs from the question hint only in the size it names.
  hint12.replace(QStringLiteral("kalınlığı 14"), QStringLiteral("kalınlığı 12"));
  struct TEditLayout {
    platform::TDBRichEdit** Edit;
    const char* Name;
    const char* Field;
    QRect Geometry;
    int Pixels;
  };
  const TEditLayout edits[] = {{&memSoru_, "memSoru", "SORU", {64, 112, 570, 81}, 19},
                             {&memA_, "memA", "A", {62, 240, 570, 49}, 16},
                             {&memB_, "memB", "B", {62, 304, 570, 49}, 16},
                             {&memC_, "memC", "C", {62, 368, 570, 49}, 16},
                             {&memD_, "memD", "D", {62, 432, 570, 49}, 16}};
  for (const TEditLayout& layout : edits) {
    auto* edit = new platform::TDBRichEdit(this);
    edit->setObjectName(QString::fromLatin1(layout.Name));
    edit->setGeometry(layout.Geometry);
    edit->setFont(BoldFont(QStringLiteral("Times New Roman"), layout.Pixels));
    // The question edit, at 19 pixels, gets the size-14 hint; the answer edits, at 16 pixels, get
    // the size-12 hint.
    edit->setToolTip(layout.Pixels == 19 ? hint14 : hint12);
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    // All five edits share one menu, opened at the click mapped to screen coordinates. Its actions
    // act on every edit's selection, not only this one's.
    connect(edit, &QWidget::customContextMenuRequested, this,
            [this, edit](const QPoint& at) { suiPopupMenu1_->popup(edit->mapToGlobal(at)); });
    edit->SetDataSource(DSsoru_);
    edit->SetDataField(layout.Field);
    *layout.Edit = edit;
  }

  suiDBNavigator1_ = new platform::TDBNavigator(this);
  suiDBNavigator1_->setObjectName(QStringLiteral("suiDBNavigator1"));
  suiDBNavigator1_->setGeometry(64, 488, 520, 41);
  suiDBNavigator1_->SetHints({QStringLiteral("İLK SORU"), QStringLiteral("ÖNCEKİ SORU"), QStringLiteral("SONRAKİ SORU"),
                              QStringLiteral("SON SORU"), QStringLiteral("SORU EKLE"), QStringLiteral("SORU SİL"),
                              QStringLiteral("SORU DÜZENLEME"), QStringLiteral("DEĞİŞİKLİĞİ ONAYLA"),
                              QStringLiteral("DEĞİŞİKLİĞİ İPTAL ET"), QStringLiteral("GÜNCELLE")});
  // The navigator gets ten hints, one for each of its buttons.
  suiDBNavigator1_->SetDataSource(DSsoru_);

  btnKaydet_ = new QToolButton(this);
  btnKaydet_->setObjectName(QStringLiteral("btnKaydet"));
  btnKaydet_->setToolTip(QStringLiteral("KAPAT"));
  btnKaydet_->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  btnKaydet_->setGeometry(602, 490, 40, 38);
  // Despite its name, this button only closes the form, so unsaved work still goes through
  // closeEvent.
  connect(btnKaydet_, &QToolButton::clicked, this, [this] { btnKaydetClick(); });
}

void TForm1::ConnectTypedCapitals(QComboBox& list, void (TForm1::*handler)()) {
  QLineEdit* edit = list.lineEdit();
  // Only textEdited, the teacher's own typing, is upper-cased. The setText call below does not
  // emit textEdited, so there is no loop. Example: with "KALEM" and the cursor at 2, typing "x"
  // gives "KAxLEM" with the cursor at 3. setText moves it to 6, so it is put back to 3.
  connect(edit, &QLineEdit::textEdited, this, [this, edit, handler](const QString& typed) {
    const QString upper = QString::fromStdU16String(platform::UpperTurkish(typed.toStdU16String()));
    if (upper != typed) {
      const int at = edit->cursorPosition();
      edit->setText(upper);
      edit->setCursorPosition(at);
    }
    TApplication::Guarded([this, handler] { (this->*handler)(); });
  });
  // activated fires on choosing an entry from the popup, even the one already shown.
  connect(&list, &QComboBox::activated, this,
          [this, handler](int) { TApplication::Guarded([this, handler] { (this->*handler)(); }); });
}

// The steps run in this order: read the settings, refuse if no word is set, ask for the word,
// welcome, open the database, then warn if it is read-only. Any failure returns false before the
// database is touched.
bool TForm1::FormCreate() {
  platform::TEditorSettings settings;
  try {
    settings = platform::ReadEditorSettings(options_.SettingsPath);
  } catch (const std::exception& error) {
    TApplication::ShowException(error);
    return false;
  }
  if (settings.LoginPasswordHash.empty()) {
    const QString help = platform::LoginPasswordHelp();
    // The help goes both to stderr and to a box.
    std::fprintf(stderr, "%s\n", help.toLocal8Bit().constData());
    QMessageBox::critical(nullptr, QStringLiteral("Programa Giriş"), help);
    return false;
  }
  bool ok = false;
  const QString answer =
      QInputDialog::getText(nullptr, QStringLiteral("Programa Giriş"), QStringLiteral("Programa girmek için şifreyi Giriniz:"),
                            QLineEdit::Password, QString(), &ok);
  // A cancelled dialog is checked as an empty answer.
  if (!platform::VerifyLoginPassword(settings.LoginPasswordHash, ok ? answer.toStdString() : std::string()))
    return false;
  QMessageBox::information(nullptr, QStringLiteral("Tebrikler"), QStringLiteral("Hoş geldiniz ORVANTI hocam ..!"));
  try {
    // The password must be set before Open.
    Database1_->SetPassword(settings.DatabasePassword);
    Database1_->Open();
  } catch (const std::exception& error) {
    TApplication::ShowException(error);
    return false;
  }
  // A file this user may not write opens read-only: the questions can be read, but edits
  // are refused, so the teacher is told before typing anything.
  if (Database1_->ReadOnly())
    QMessageBox::warning(nullptr, TApplication::Title(), ReadOnlyDatabaseText(options_.DatabaseFileName));
  return true;
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous shows come from the window system, such as a restore from minimized; they do not
  // refill the grade list.
  if (!event->spontaneous()) TApplication::Guarded([this] { FormShow(); });
}

void TForm1::FormShow() { FillList(*cbSinif_, {"Select distinct SINIF from Velimora", "order by SINIF"}, {}); }

void TForm1::FillList(QComboBox& list, std::initializer_list<const char*> lines,
                      std::initializer_list<std::string> values) {
  // The query must be closed before its SQL and parameters change, because it is reused for every
  // list.
  Sorgu_->Close();
  Sorgu_->SQL().Clear();
  for (const char* line : lines) Sorgu_->SQL().Add(line);
  int position = 0;
  // Parameters are bound by position, so `values` must follow the parameters' first appearance in
  // `lines`.
  for (const std::string& value : values) Sorgu_->Params()[position++].SetAsString(value);
  Sorgu_->Open();
  // The blocker stops the box's signals while it is refilled.
  const QSignalBlocker blocker(list);
  list.clear();
  for (Sorgu_->First(); !Sorgu_->Eof(); Sorgu_->Next()) {
    const QString value = QString::fromStdString(Sorgu_->Fields()[0]->AsString());
    // A row that differs only in letter case from an earlier one is skipped, so the first in ORDER
    // BY order wins.
    if (platform::FindEntryIgnoringCase(list, value) < 0) list.addItem(value);
  }
  // The query is closed so that the next request starts from a closed query.
  Sorgu_->Close();
  // A combo box selects its first entry when it gains one: no entry is selected.
  list.setCurrentIndex(-1);
  list.setEditText(QString());
}

void TForm1::cbSinifChange() {
  cbDers_->setEnabled(true);
  cbKonu_->setEnabled(true);
  // The topics are emptied, but topic_ is unchanged, so the table keeps showing the previous topic
  // until a new one is chosen.
  ClearList(*cbKonu_);
  FillList(*cbDers_, {"Select distinct DERS from Velimora", "Where Sinif=:list1", "order by DERS"}, {Text(*cbSinif_)});
}

void TForm1::cbDersChange() {
  cbKonu_->setEnabled(true);
  FillList(*cbKonu_, {"Select distinct KONU from Velimora", "Where (SINIF=:list1) AND (DERS=:list2)", "order by KONU"},
           {Text(*cbSinif_), Text(*cbDers_)});
}

void TForm1::cbKonuChange() {
  // The table is opened on the first topic chosen.
  if (!Tsoru_->Active()) Tsoru_->Open();
  // Switching the filter off and back on makes the table apply it again with the new topic_.
  Tsoru_->SetFiltered(false);
  topic_ = Text(*cbKonu_);
  Tsoru_->SetFiltered(true);
}

void TForm1::TsoruBeforePost(platform::TDataSet*) {
  const std::string sinif = Text(*cbSinif_), ders = Text(*cbDers_), konu = Text(*cbKonu_);
  // Throwing here stops the post and leaves the row in edit or insert mode.
  if (sinif.empty() || ders.empty() || konu.empty())
    throw platform::EDatabaseError("SINIF, DERS ve KONU boş olamaz.");
  fields_->SINIF->SetAsString(sinif);
  fields_->DERS->SetAsString(ders);
  fields_->KONU->SetAsString(konu);
}

void TForm1::Underline(bool on) {
  if (Tsoru_->Active() && Tsoru_->IsEmpty()) return;  // Edit would insert a blank question
  // Edit puts the row in edit mode so the formatting change is written when the row is posted.
  Tsoru_->Edit();
  for (platform::TDBRichEdit* edit : {memSoru_, memA_, memB_, memC_, memD_}) edit->SetSelectionUnderline(on);
}

void TForm1::Altizili1Click() { Underline(true); }

void TForm1::AltCizgisiz1Click() { Underline(false); }

void TForm1::btnKaydetClick() { close(); }

bool TForm1::HasUnpostedWork() const {
  // Only a row in edit or insert mode can hold unwritten work.
  if (Tsoru_->State() != platform::dsEdit && Tsoru_->State() != platform::dsInsert) return false;
  if (Tsoru_->Modified()) return true;
  // A rich edit may be modified while its text has not yet reached the field, so each edit is
  // checked too.
  for (const platform::TDBRichEdit* edit : {memSoru_, memA_, memB_, memC_, memD_})
    if (edit->Modified()) return true;
  return false;
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (!HasUnpostedWork()) {
    event->accept();
    return;
  }
  const auto answer = QMessageBox::question(this, TApplication::Title(),
                                            QStringLiteral("Kaydedilmemiş değişiklikler var. Kaydedilsin mi?"),
                                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  // No closes even if Cancel throws. Yes closes only if Post returns, so a refused post keeps the
  // form open with the typed text.
  bool closing = answer == QMessageBox::No;
  TApplication::Guarded([&] {
    if (answer == QMessageBox::Yes) {
      Tsoru_->Post();
      closing = true;
    } else if (answer == QMessageBox::No) {
      Tsoru_->Cancel();
    }
  });
  // Cancel in the question leaves closing false, so the close is ignored.
  if (closing) event->accept();
  else event->ignore();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // Entering a list writes a pending edit under the lists' present values first.
  // Focus that comes back when a window or message box closes is not the teacher entering
  // the list (and a refused post would otherwise be retried after each of its messages).
  const bool entering =
      event->type() == QEvent::MouseButtonPress ||
      (event->type() == QEvent::FocusIn &&
       static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason &&
       static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason);
  if (entering) {
    // CheckBrowseMode writes any pending edit while the lists still hold the values it was made
    // with.
    if (Tsoru_->Active()) TApplication::Guarded([this] { Tsoru_->CheckBrowseMode(); });
  }
  // The event is not consumed, so the list still receives the click or focus.
  return QWidget::eventFilter(watched, event);
}

}  // namespace dadiriz
