#include "platform/ui/application.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/db/application_exception.h"

namespace platform {

namespace {

QString& TitleText() {
  static QString title;
  return title;
}

}  // namespace

QString TApplication::Title() { return TitleText(); }

void TApplication::SetTitle(const QString& title) { TitleText() = title; }

QString TApplication::ErrorText(std::string_view message) {
  QString text = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
  if (!text.isEmpty() && text.back() > QLatin1Char('.')) text += QLatin1Char('.');
  return text;
}

void TApplication::ShowException(const std::exception& error) {
  QMessageBox box(QMessageBox::Critical, Title(), ErrorText(error.what()), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.setObjectName(QStringLiteral("ApplicationErrorDisplay"));
  box.exec();
}

void TApplication::Install() { SetApplicationExceptionDisplay(&TApplication::ShowException); }

void TApplication::Guarded(const std::function<void()>& work) noexcept {
  try {
    work();
  } catch (...) {
    ApplicationHandleException();
  }
}

}  // namespace platform
