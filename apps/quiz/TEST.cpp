/*
 * Builds the test screen and runs one round over the selection form's query. The constructor lays
 * out the picture, labels, two countdowns, question and answer boxes, buttons and three hidden
 * holders of text, and routes the timer and button callbacks through HandleEvent. Each
 * non-spontaneous show runs FormShow, which shuffles the answer columns, shows the current row,
 * starts or stops the countdowns and seeds the log text. An answer or a time-out counts right or
 * wrong and calls NextQuestion, which moves the query one row on or, at the row named by lbladet,
 * shows the finished state. questionShown_ rises with every question and with the end, so
 * eventFilter can tie a release to the question its press began on.
 */
#include "apps/quiz/TEST.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

#include <cassert>

#include "apps/quiz/dxfColorButton.h"
#include "apps/quiz/dxfTimer.h"
#include "apps/quiz/form_parts.h"
#include "apps/quiz/test_background.h"
#include "platform/db/data_set.h"
#include "platform/db/field.h"
#include "platform/db/fields.h"
#include "platform/ui/rich_edit.h"

namespace velimora {

namespace {

// Field positions in a question row; the answer columns 5 to 8 reach the boxes through
// choiceOrder_.
constexpr int kQuestionColumn = 4;
constexpr int kRightAnswerColumn = 5;
constexpr QRgb kCountdownColour = qRgb(218, 228, 246);
constexpr QRgb kButtonFace = qRgb(235, 63, 97);
const QColor kSkyBlue(166, 202, 240);
const QColor kMoneyGreen(192, 220, 192);
const QColor kPurple(128, 0, 128);
const QColor kNavy(0, 0, 128);
const char* const kChoiceNames[] = {"reA", "reB", "reC", "reD"};
// Top edge of reA to reD; each box is 50 high, so the tops 56 apart leave 6 pixels between boxes.
constexpr int kChoiceTops[] = {256, 312, 368, 424};
// A countdown of this many seconds or more shows minutes too.
constexpr int kMinuteDigitsFrom = 60;

// Read-only with no context menu, so a box takes clicks without offering to edit; the Base colour
// of the palette is the box's background.
platform::TRichEdit* MakeRichEdit(QWidget* parent, const char* name, const QRect& box, const QColor& background,
                                  const QFont& font, bool framed) {
  auto* edit = new platform::TRichEdit(parent);
  edit->setObjectName(name);
  edit->setGeometry(box);
  edit->SetReadOnly(true);
  edit->setContextMenuPolicy(Qt::NoContextMenu);
  edit->setFont(font);
  if (!framed) edit->setFrameShape(QFrame::NoFrame);
  QPalette palette = edit->palette();
  palette.setColor(QPalette::Base, background);
  edit->setPalette(palette);
  return edit;
}

// Never shown: these hold the right answer, the picked answer and the log lines as text.
platform::TRichEdit* MakeHiddenRichEdit(QWidget* parent, const char* name) {
  auto* edit = new platform::TRichEdit(parent);
  edit->setObjectName(name);
  edit->hide();
  return edit;
}

// Every countdown counts back from 10 seconds as two digits; the selection form and
// FitCountdownFormat change the end and the format later.
TdxfTimer* MakeCountdown(QWidget* parent, const char* name, const QRect& box, TdxfTimerStyle style) {
  auto* timer = new TdxfTimer(parent);
  timer->setObjectName(name);
  timer->setGeometry(box);
  timer->SetEndSec(10);
  timer->SetIncrementStyle(isBack);
  timer->SetDisplayFormat("ss");
  timer->SetDisplayStyle(style);
  timer->SetColor(kCountdownColour);
  timer->SetBorderColor(kCountdownColour);
  return timer;
}

// A counter keeps its number only in its caption, so it is parsed and rewritten; a non-numeric
// caption reads as 0 and becomes "1".
void AddOne(QLabel* counter) { counter->setText(QString::number(counter->text().toInt() + 1)); }

}  // namespace

TfrmTest::TfrmTest(QWidget* owner) : QDialog(owner), shuffle_(std::make_unique<TChoiceShuffle>()) {
  setObjectName("frmTest");
  setWindowTitle("TEST");
  setWindowFlag(Qt::FramelessWindowHint);
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(kTestWindowSize);
  // Centred on the primary screen's free area; with no primary screen Qt's own placement stays.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  const QImage background =
      DrawTestBackground().scaled(kTestWindowSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  Image1_ = new QLabel(this);
  Image1_->setObjectName("Image1");
  Image1_->setGeometry(rect());
  Image1_->setPixmap(QPixmap::fromImage(background));
  Image1_->installEventFilter(this);
  // The mask cuts the colour-keyed parts of the picture away, giving the borderless window its
  // shape.
  setMask(ColourKeyMask(background));

  const QFont info = PixelFont({}, 13, true);
  lblsinif_ = MakeLabel(this, "lblsinif", "lblsinif", QRect(80, 24, 400, 20), info);
  lblders_ = MakeLabel(this, "lblders", "lblders", QRect(80, 48, 400, 20), info);
  lblkonu_ = MakeLabel(this, "lblkonu", "lblkonu", QRect(80, 72, 400, 20), info);
  lbladet_ = MakeLabel(this, "lbladet", "lbladet", QRect(80, 96, 400, 20), info);
  lblSay_ = MakeLabel(this, "lblSay", "1", QRect(520, 78, 64, 42), PixelFont("Arial Black", 29, false), kPurple);
  lblDSay_ = MakeLabel(this, "lblDSay", "0", QRect(800, 24, 52, 36), PixelFont("Arial Black", 24, false));
  lblYSay_ = MakeLabel(this, "lblYSay", "0", QRect(800, 88, 52, 36), PixelFont("Arial Black", 24, false));

  kumsaati_ = MakeCountdown(this, "kumsaati", QRect(596, 10, 85, 121), tsHourGlass);
  kumsaati_->SetBevelInner(bvRaised);
  kumsaati_->OnEndOfTime = [this](TdxfTimer*) { HandleEvent([this] { kumsaatiEndOfTime(); }); };
  saat_ = MakeCountdown(this, "saat", QRect(506, 12, 77, 47), tsText);
  saat_->setFont(PixelFont("Arial Black", 32, true));
  saat_->SetFontColor(kNavy.rgb());

  reSoru_ =
      MakeRichEdit(this, "reSoru", QRect(24, 152, 804, 89), kSkyBlue, PixelFont("Times New Roman", 19, true), true);
  for (int box = 0; box < 4; ++box) {
    choices_[box] = MakeRichEdit(this, kChoiceNames[box], QRect(56, kChoiceTops[box], 776, 50), kMoneyGreen,
                                 PixelFont("Times New Roman", 16, true), false);
    // The filter sits on the viewport, because that is where a rich edit receives its mouse
    // events.
    choices_[box]->viewport()->installEventFilter(this);
  }

  btnTekrar_ = MakeColorButton(this, "btnTekrar", "TEKRARLA", QRect(344, 488, 193, 49), kButtonFace, qRgb(0, 0, 0),
                               PixelFont("Ravie", 21, true));
  btnTekrar_->hide();
  btnTekrar_->OnClick = [this](TdxfColorButton*) { HandleEvent([this] { btnTekrarClick(); }); };
  dxfColorButton1_ = MakeColorButton(this, "dxfColorButton1", "BİTİR", QRect(736, 488, 105, 49), kButtonFace,
                                     qRgb(255, 255, 255), PixelFont({}, 24, true));
  dxfColorButton1_->OnClick = [this](TdxfColorButton*) { HandleEvent([this] { dxfColorButton1Click(); }); };

  memDogru_ = MakeHiddenRichEdit(this, "memDogru");
  memCevap_ = MakeHiddenRichEdit(this, "memCevap");
  reLog_ = MakeHiddenRichEdit(this, "reLog");
}

TfrmTest::~TfrmTest() = default;

void TfrmTest::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Restoring a minimised window is no new show of the form.
  if (!event->spontaneous()) HandleEvent([this] { FormShow(); });
}

bool TfrmTest::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Image1_) {
    // Returning false leaves the press to the label as well; the system move only starts once a
    // native window exists.
    if (event->type() == QEvent::MouseButtonPress && windowHandle() != nullptr) windowHandle()->startSystemMove();
    return false;
  }
  for (int box = 0; box < 4; ++box) {
    if (watched != choices_[box]->viewport()) continue;
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        pressedBox_ = box;
        // The question count at the press, checked again at the release.
        pressedOnQuestion_ = questionShown_;
        break;
      case QEvent::MouseButtonDblClick:
        // Clearing the press means the release that follows a double-click answers nothing.
        pressedBox_ = -1;
        break;
      case QEvent::MouseButtonRelease: {
        // Example: press on reA while question 1 is shown (count 1), a time-out shows question 2
        // (count 2), release: 1 differs from 2, so nothing is answered.
        const bool answers =
            pressedBox_ == box && pressedOnQuestion_ == questionShown_ &&
            choices_[box]->viewport()->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint());
        pressedBox_ = -1;
        if (answers) HandleEvent([this, box] { ChoiceMouseUp(box); });
        break;
      }
      default:
        break;
    }
    // The box still gets every event; the filter only watches.
    return false;
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmTest::FormShow() {
  // The format is fixed before the first digits are shown and the countdowns start.
  FitCountdownFormat();
  ShuffleChoices();
  ShowQuestion();
  if (Timed()) {
    kumsaati_->Start();
    saat_->Start();
  } else {
    kumsaati_->Stop();
    saat_->Stop();
  }
  memDogru_->Clear();
  LoadRightAnswer();
  reLog_->SetLines({"  " + lblsinif_->text() + " / " + lblders_->text() + " / " + lblkonu_->text()});
  // Without a question there is nothing to answer (and no last question to reach).
  if (Questions().IsEmpty()) ShowFinished();
}

void TfrmTest::ChoiceMouseUp(int box) {
  memCevap_->Clear();
  memCevap_->SetLines(choices_[box]->Lines());
  // Only the plain text is compared: formatting is ignored, while letter case and a trailing blank
  // make an answer wrong.
  if (memCevap_->PlainText() != memDogru_->PlainText()) {
    CountWrong();
  } else {
    AddOne(lblDSay_);
  }
  NextQuestion();
}

void TfrmTest::kumsaatiEndOfTime() {
  // A time-out counts and logs exactly like a wrong answer.
  CountWrong();
  NextQuestion();
}

void TfrmTest::btnTekrarClick() {
  // The query goes back to its first row; the boxes hidden by ShowFinished are shown again.
  Questions().First();
  lblSay_->setText("1");
  lblDSay_->setText("0");
  lblYSay_->setText("0");
  for (platform::TRichEdit* choice : choices_) choice->show();
  ShuffleChoices();
  ShowQuestion();
  memDogru_->Clear();
  LoadRightAnswer();
  RestartCountdowns();
  btnTekrar_->hide();
  AppendLogLine("TEKRAR " + QString(58, u'-') + " ");
}

void TfrmTest::dxfColorButton1Click() {
  // reLog_ holds the selection line, each wrong question and the repeat marks; it reaches the log
  // only here.
  AppendLogLine("BİTTİ  " + QString(58, u'-') + " ");
  WriteLog("Test : ", reLog_->PlainText());
  close();
}

void TfrmTest::ShuffleChoices() { choiceOrder_ = shuffle_->Next(); }

void TfrmTest::ShowQuestion() {
  const platform::TFields& fields = Questions().Fields();
  reSoru_->LoadRichText(fields[kQuestionColumn]->AsString());
  // choiceOrder_ holds the columns 5 to 8 in shuffled order; with {7, 5, 8, 6}, column 5, the
  // right answer, appears in reB.
  for (int box = 0; box < 4; ++box) choices_[box]->LoadRichText(fields[choiceOrder_[box]]->AsString());
  // Any press begun on the previous question no longer matches.
  ++questionShown_;
}

void TfrmTest::NextQuestion() {
  platform::TDataSet& questions = Questions();
  // RecNo counts rows from 1: with lbladet "3" the answer to row 3 ends the round, and the query
  // stays on that row.
  if (questions.RecNo() == lbladet_->text().toInt()) {
    ShowFinished();
    return;
  }
  questions.Next();
  ShuffleChoices();
  ShowQuestion();
  RestartCountdowns();
  lblSay_->setText(QString::number(questions.RecNo()));
  memCevap_->Clear();
  memDogru_->Clear();
  LoadRightAnswer();
}

void TfrmTest::ShowFinished() {
  reSoru_->SetLines({"Dadiriz Tamamlandı..."});
  for (platform::TRichEdit* choice : choices_) {
    choice->Clear();
    choice->hide();
  }
  kumsaati_->Stop();
  saat_->Stop();
  btnTekrar_->show();
  // The end counts as a shown question too, so a press held from before it cannot answer.
  ++questionShown_;
}

void TfrmTest::WriteLog(const QString& label, const QString& text) {
  if (log_ == nullptr) {
    // A log of its own is made at the first write, and only when none was set.
    if (!ownLog_) ownLog_ = std::make_unique<TQuizLog>(TQuizLog::DefaultFolders());
    log_ = ownLog_.get();
  }
  log_->Write(label, text);
}

void TfrmTest::CountWrong() {
  AddOne(lblYSay_);
  // The question is read before NextQuestion replaces it, so callers must count a wrong answer
  // before moving on.
  AppendLogLine("* " + reSoru_->PlainText());
}

void TfrmTest::LoadRightAnswer() { memDogru_->LoadRichText(Questions().Fields()[kRightAnswerColumn]->AsString()); }

void TfrmTest::RestartCountdowns() {
  if (Timed()) {
    kumsaati_->Reset();
    kumsaati_->Start();
    saat_->Reset();
    saat_->Start();
  } else {
    kumsaati_->Stop();
    saat_->Stop();
  }
}

void TfrmTest::FitCountdownFormat() {
  // Two digits of seconds alone would show 99 as "39"; from 60 on, 60 shows as "01:00", in a
  // smaller font for the longer text.
  if (saat_->TotalSeconds() < kMinuteDigitsFrom) return;
  saat_->SetDisplayFormat("nn:ss");
  saat_->setFont(PixelFont("Arial Black", 20, true));
}

void TfrmTest::AppendLogLine(const QString& line) { reLog_->SetLines(reLog_->Lines() << line); }

// Only saat's end seconds decide; kumsaati's own end is not consulted.
bool TfrmTest::Timed() const { return saat_->EndSec() != 0; }

platform::TDataSet& TfrmTest::Questions() const {
  // The assert checks only in debug builds.
  assert(query_ != nullptr && "the selection form hands its query over before the show");
  return *query_;
}

}  // namespace velimora
