/*
 * Builds and drives the quiz runner's selection form. The constructor lays out the three lists,
 * the timed or untimed choice, the seconds box and the two buttons, and routes the user's picks
 * through HandleEvent to the change handlers. Each Fill method puts a request on the shared query
 * Sorgu_, binds the values held in the hidden labels as parameters, and passes the list and its
 * label to FillList. The fill order matters, because subjects read lblsinif and topics also read
 * lblders. Button1Click reuses the same query for the questions and runs the test screen modally.
 */
#include "apps/quiz/ANA.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>

#include "apps/quiz/TEST.h"
#include "apps/quiz/dxfColorButton.h"
#include "apps/quiz/dxfTimer.h"
#include "apps/quiz/form_parts.h"
#include "apps/quiz/selection_list.h"
#include "apps/quiz/selection_query.h"
#include "apps/quiz/selection_requests.h"
#include "engine/access/database.h"
#include "platform/db/component.h"
#include "platform/db/data_set.h"

namespace velimora {

namespace {

const QColor kMaroon(128, 0, 0);
// Id of the "Süreli" button in sureChoices_; grpSureClick compares checkedId against it.
constexpr int kTimedItem = 0;

QFont BoldFont(int pixelSize) { return PixelFont({}, pixelSize, true); }

// The list is not editable, so its value can only be one of the filled entries. Every list sits at
// x 112 with width 250; only its top comes from the caller.
QComboBox* MakeList(QWidget* parent, const char* name, const QString& hint, int top) {
  auto* list = new QComboBox(parent);
  list->setObjectName(name);
  list->setEditable(false);
  list->setMaxVisibleItems(20);
  list->setFont(BoldFont(16));
  list->setToolTip(hint);
  list->setGeometry(112, top, 250, 28);
  return list;
}

}  // namespace

TfrmGiris::TfrmGiris(std::unique_ptr<TSelectionQuery> query, QWidget* parent)
    : QWidget(parent),
      components_(std::make_unique<platform::TComponent>()),
      Sorgu_(std::move(query)),
      log_(TQuizLog::DefaultFolders()) {
  setObjectName("frmGiris");
  setWindowTitle("BAŞLANGIÇ");
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  resize(365, 324);
  setMinimumSize(270, 50);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(231, 231, 231));
  setPalette(palette);

  // Parented to components_, the database component is freed with it. The query given to the form
  // names the alias "DBVelimora" set here.
  KRVDatabase1_ = new korvel::TKRVDatabase(components_.get());
  KRVDatabase1_->SetName("KRVDatabase1");
  KRVDatabase1_->SetDatabaseFileName("Velimora.eda");
  KRVDatabase1_->SetDatabaseName("DBVelimora");
  KRVDatabase1_->SetSessionName("Default");
  KRVDatabase1_->SetExclusive(false);
  KRVDatabase1_->SetMultiUser(false);
  KRVDatabase1_->SetMaxConnections(500);

  // Each caption sits 8 pixels below the top of its list (64 against 56, and so on).
  const struct {
    const char* name;
    const char* caption;
    int top;
  } kCaptions[] = {{"Label1", "SINIF SEÇİMİ :", 64}, {"Label2", "DERS SEÇİMİ:", 104}, {"Label3", "KONU SEÇİMİ:", 144}};
  for (const auto& caption : kCaptions) {
    MakeLabel(this, caption.name, caption.caption, QRect(8, caption.top, 104, 20), BoldFont(12), kMaroon);
  }
  cbSinif_ = MakeList(this, "cbSinif", "Sınıf düzeyini seçin", 56);
  cbDers_ = MakeList(this, "cbDers", "Dersi seçin", 96);
  cbKonu_ = MakeList(this, "cbKonu", "Konuyu seçin", 136);
  // Only a pick by the user is a change: filling a list selects its first entry too.
  connect(cbSinif_, &QComboBox::activated, this, [this] { HandleEvent([this] { cbSinifChange(); }); });
  connect(cbDers_, &QComboBox::activated, this, [this] { HandleEvent([this] { cbDersChange(); }); });
  connect(cbKonu_, &QComboBox::activated, this, [this] { HandleEvent([this] { cbKonuChange(); }); });

  grpSure_ = new QGroupBox(this);
  grpSure_->setObjectName("grpSure");
  grpSure_->setGeometry(176, 184, 185, 44);
  auto* choices = new QHBoxLayout(grpSure_);
  sureChoices_ = new QButtonGroup(grpSure_);
  const char* const kItems[] = {"Süreli", "Süresiz"};
  // The loop index becomes the button id, so checkedId returns 0 for "Süreli" and 1 for "Süresiz".
  for (int item = 0; item < 2; ++item) {
    auto* radio = new QRadioButton(QString::fromUtf8(kItems[item]), grpSure_);
    radio->setObjectName(item == kTimedItem ? "grpSure_Sureli" : "grpSure_Suresiz");
    choices->addWidget(radio);
    sureChoices_->addButton(radio, item);
  }
  // Timed is the starting choice, so the seconds box is shown at first.
  sureChoices_->button(kTimedItem)->setChecked(true);
  connect(sureChoices_, &QButtonGroup::idClicked, this, [this] { HandleEvent([this] { grpSureClick(); }); });

  sure_ = new QSpinBox(this);
  sure_->setObjectName("sure");
  // Together with the two-character limit below, only values from 5 to 99 can be entered.
  sure_->setRange(5, 99);
  sure_->setSingleStep(1);
  sure_->setValue(10);
  sure_->findChild<QLineEdit*>()->setMaxLength(2);
  sure_->setFont(BoldFont(27));
  SetTextColour(sure_, kMaroon);
  sure_->setToolTip("Test Süresini Ayarlayın..");
  sure_->setGeometry(112, 190, 57, 40);

  Button1_ = MakeColorButton(this, "Button1", "TESTE BAŞLA", QRect(112, 248, 241, 65), qRgb(255, 0, 0),
                             qRgb(255, 255, 0), BoldFont(19));
  // The button stays hidden until ApplyStartButtonRule finds a value in all three lists.
  Button1_->hide();
  Button1_->OnClick = [this](TdxfColorButton*) { HandleEvent([this] { Button1Click(); }); };
  dxfColorButton1_ = MakeColorButton(this, "dxfColorButton1", "ÇIK", QRect(16, 264, 49, 49), qRgb(0, 0, 0),
                                     qRgb(255, 255, 255), font());
  dxfColorButton1_->OnClick = [this](TdxfColorButton*) { close(); };

  // The hidden labels hold the current choice; the Fill methods and Button1Click read them as
  // parameter values.
  lblsinif_ = MakeLabel(this, "lblsinif", "lblsinif", QRect(), font());
  lblders_ = MakeLabel(this, "lblders", "lblders", QRect(), font());
  lblkonu_ = MakeLabel(this, "lblkonu", "lblkonu", QRect(), font());
  lbladet_ = MakeLabel(this, "lbladet", "lbladet", QRect(), font());
  for (QLabel* hidden : {lblsinif_, lblders_, lblkonu_, lbladet_}) hidden->hide();
}

// The test screen is freed first because it may still point at the query's rows. The query then
// goes before the database component that components_ frees. If the QPointer is already null, the
// delete does nothing.
TfrmGiris::~TfrmGiris() {
  delete frmTest_;
  Sorgu_.reset();
}

void TfrmGiris::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous show events from the window system do not refill the lists. Only show calls made
  // by code trigger FormShow, that is the first show and the one after each test.
  if (!event->spontaneous()) HandleEvent([this] { FormShow(); });
}

void TfrmGiris::FormShow() {
  FillGrades();
  FillSubjects();
  FillTopics();
  ApplyStartButtonRule();
}

// Topics are emptied first, so if refilling the subjects fails, no topic of the old grade is left
// on screen.
void TfrmGiris::cbSinifChange() {
  cbKonu_->clear();
  lblsinif_->setText(cbSinif_->currentText());
  FillSubjects();
  FillTopics();
  ApplyStartButtonRule();
}

void TfrmGiris::cbDersChange() {
  lblders_->setText(cbDers_->currentText());
  FillTopics();
  ApplyStartButtonRule();
}

void TfrmGiris::cbKonuChange() {
  lblkonu_->setText(cbKonu_->currentText());
  ApplyStartButtonRule();
}

void TfrmGiris::grpSureClick() { sure_->setVisible(sureChoices_->checkedId() == kTimedItem); }

void TfrmGiris::FillGrades() {
  Sorgu_->SetRequest(GradesRequest());
  Sorgu_->Rows().Open();
  FillList(*cbSinif_, Sorgu_->Rows(), *lblsinif_);
}

void TfrmGiris::FillSubjects() {
  Sorgu_->SetRequest(SubjectsRequest());
  Sorgu_->SetStringParam(kGradeParam, lblsinif_->text());
  Sorgu_->Rows().Open();
  FillList(*cbDers_, Sorgu_->Rows(), *lblders_);
}

void TfrmGiris::FillTopics() {
  Sorgu_->SetRequest(TopicsRequest());
  Sorgu_->SetStringParam(kGradeParam, lblsinif_->text());
  Sorgu_->SetStringParam(kSubjectParam, lblders_->text());
  Sorgu_->Rows().Open();
  FillList(*cbKonu_, Sorgu_->Rows(), *lblkonu_);
}

// For example, grade "9", subject "TARİH" and an empty topic hide the button.
void TfrmGiris::ApplyStartButtonRule() {
  Button1_->setVisible(!cbSinif_->currentText().isEmpty() && !cbDers_->currentText().isEmpty() &&
                       !cbKonu_->currentText().isEmpty());
}

void TfrmGiris::Button1Click() {
  // The test screen is created lazily. After each test it is deleted, and the QPointer then reads
  // null, so the next test gets a new screen.
  if (frmTest_.isNull()) frmTest_ = new TfrmTest(this);
  Sorgu_->SetRequest(QuestionsRequest());
  Sorgu_->SetStringParam(kGradeParam, lblsinif_->text());
  Sorgu_->SetStringParam(kSubjectParam, lblders_->text());
  Sorgu_->SetStringParam(kTopicParam, lblkonu_->text());
  platform::TDataSet& questions = Sorgu_->Rows();
  questions.Open();
  lbladet_->setText(QString::number(questions.RecordCount()));
  // A topic can lose its questions while the lists show it (another program edits the
  // table): a test without questions is never started.
  if (questions.RecordCount() == 0) {
    questions.Close();
    return;
  }
  frmTest_->lblsinif()->setText(lblsinif_->text());
  frmTest_->lblders()->setText(lblders_->text());
  frmTest_->lblkonu()->setText(lblkonu_->text());
  frmTest_->lbladet()->setText(lbladet_->text());
  // isHidden reflects the explicit hide done by grpSureClick, so an untimed choice sets only
  // saat's end, to 0, and leaves kumsaati unchanged.
  if (!sure_->isHidden()) {
    frmTest_->kumsaati()->SetEndSec(sure_->value());
    frmTest_->saat()->SetEndSec(sure_->value());
  } else {
    frmTest_->saat()->SetEndSec(0);
  }
  // The test screen receives a pointer to Sorgu_'s open rows, so the query must not be given
  // another request until exec returns.
  frmTest_->SetQuestions(&questions);
  frmTest_->SetLog(&log_);
  hide();
  frmTest_->exec();
  // The closed test screen has asked to be freed; free it now, so that the next test starts
  // from a new one.
  delete frmTest_.data();
  // This show is not spontaneous, so FormShow refills all three lists from the table.
  show();
}

}  // namespace velimora
