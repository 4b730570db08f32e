#include "platform/ui/database_dialogs_ui.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/ui/application.h"

namespace platform {

namespace {

using namespace std::chrono_literals;

constexpr auto kWaitDelay = 500ms;
constexpr int kWaitMaxPercent = 50;

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void CentreOnScreen(QWidget& window) {
  window.adjustSize();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
  }
}

class TWaitWindow : public korvel::IKRVWaitWindow {
 public:
  explicit TWaitWindow(const QString& message) : window_(message) {}
  bool Progress(int percentDone) override { return window_.Progress(percentDone); }

 private:
  TfrmWait window_;
};

}  // namespace

TKRVPassDialog::TKRVPassDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TKRVPassDialog"));
  setWindowTitle(QStringLiteral("Database authentication"));
  auto* label = new QLabel(QStringLiteral("Password:"), this);
  edit_ = new QLineEdit(this);
  edit_->setObjectName(QStringLiteral("Password"));
  edit_->setEchoMode(QLineEdit::Password);
  edit_->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
  label->setBuddy(edit_);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("OKBtn"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("CancelBtn"));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(edit_);
  layout->addLayout(buttons);
  CentreOnScreen(*this);
}

TfrmWait::TfrmWait(const QString& message, TClock clock)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint),
      clock_(clock ? std::move(clock) : TClock([] { return std::chrono::steady_clock::now(); })),
      started_(clock_()) {
  setObjectName(QStringLiteral("frmWait"));
  setWindowTitle(QStringLiteral("Please Wait..."));
  message_ = new QLabel(message.isEmpty() ? QStringLiteral("Wait...") : message, this);
  message_->setObjectName(QStringLiteral("lblMessage"));
  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("ProgressBar"));
  bar_->setRange(0, 100);
  abort_ = new QPushButton(QStringLiteral("Abort"), this);
  abort_->setObjectName(QStringLiteral("btnAbort"));
  backgroundButton_ = new QPushButton(QStringLiteral("Background Mode"), this);
  backgroundButton_->setObjectName(QStringLiteral("btnBackground"));
  connect(abort_, &QPushButton::clicked, this, [this] { aborted_ = true; });
  connect(backgroundButton_, &QPushButton::clicked, this, [this] { GoToBackground(); });
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(abort_);
  buttons->addWidget(backgroundButton_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(message_);
  layout->addWidget(bar_);
  layout->addLayout(buttons);
  CentreOnScreen(*this);
}

TfrmWait::~TfrmWait() {
  for (QWidget* window : QApplication::topLevelWidgets()) window->removeEventFilter(this);
}

bool TfrmWait::Progress(int percentDone) {
  bar_->setValue(std::clamp(percentDone, 0, 100));
  if (!isVisible() && !background_ && percentDone <= kWaitMaxPercent && clock_() - started_ >= kWaitDelay) show();
  QCoreApplication::processEvents();
  return !aborted_;
}

void TfrmWait::GoToBackground() {
  background_ = true;
  hide();
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window == this || !window->isVisible()) continue;
    window->installEventFilter(this);
    window->showMinimized();
  }
}

bool TfrmWait::eventFilter(QObject* watched, QEvent* event) {
  if (background_ && event->type() == QEvent::WindowStateChange) {
    auto* window = qobject_cast<QWidget*>(watched);
    if (window != nullptr && !(window->windowState() & Qt::WindowMinimized)) {
      background_ = false;
      show();
    }
  }
  return QDialog::eventFilter(watched, event);
}

bool TDatabaseDialogs::AskPassword(std::string& password) {
  TKRVPassDialog dialog(QApplication::activeWindow());
  if (dialog.exec() != QDialog::Accepted) return false;
  password = dialog.Edit()->text().toStdString();
  return true;
}

void TDatabaseDialogs::ShowNotice(std::string_view text) {
  QMessageBox::information(QApplication::activeWindow(), TApplication::Title(), FromUtf8(text));
}

bool TDatabaseDialogs::AskYesNo(std::string_view text) {
  return QMessageBox::question(QApplication::activeWindow(), TApplication::Title(), FromUtf8(text),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void TDatabaseDialogs::ShowWarning(std::string_view text) {
  QMessageBox::warning(QApplication::activeWindow(), TApplication::Title(), FromUtf8(text));
}

std::unique_ptr<korvel::IKRVWaitWindow> TDatabaseDialogs::StartWait(std::string_view message) {
  return std::make_unique<TWaitWindow>(FromUtf8(message));
}

}  // namespace platform
