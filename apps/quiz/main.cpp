// Velimora, the quiz runner: the application titled "MIREL ORVANTI" with its default error
// display, the engine started, and the selection form as the main window; the program ends
// when that form closes. The question bank is "Velimora.eda" in the current folder.
#include <QApplication>
#include <QMessageBox>
#include <QStringDecoder>

#include <exception>
#include <memory>

#include "apps/quiz/ANA.h"
#include "apps/quiz/sorgu_query.h"
#include "engine/access/engine.h"
#include "engine/sql/sql_services.h"
#include "platform/db/application_exception.h"
#include "platform/text/code_page_1254.h"

namespace {

const char kTitle[] = "MIREL ORVANTI";

// Engine messages are code page 1254 text; everything else is UTF-8.
QString MessageText(const char* what) {
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString text = utf8(QByteArrayView(what));
  if (utf8.hasError()) text = QString::fromStdString(platform::Cp1254ToUtf8(what));
  // As the platform's display did: a full stop after a message that does not end in one.
  if (!text.isEmpty() && text.back().unicode() > u'.') text += '.';
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QCoreApplication::setApplicationName("Velimora");
  platform::SetApplicationExceptionDisplay([](const std::exception& error) {
    QMessageBox::critical(QApplication::activeWindow(), QString::fromUtf8(kTitle), MessageText(error.what()));
  });

  korvel::TKRVEngine engine;
  korvel::RegisterSqlServices();

  velimora::TfrmGiris frmGiris(std::make_unique<velimora::TSorguQuery>("DBVelimora"));
  frmGiris.show();
  return application.exec();
}
