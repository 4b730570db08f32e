// Dadiriz, the question editor: the engine, the application's error display and the
// engine's dialogs, then the form "Soru" over "Velimora.eda" in the working folder.
#include <QApplication>

#include "apps/editor/Soru.h"
#include "engine/access/database_dialogs.h"
#include "engine/access/engine.h"
#include "engine/sql/sql_services.h"
#include "platform/ui/application.h"
#include "platform/ui/database_dialogs_ui.h"
#include "platform/ui/editor_settings.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Dadiriz"));
  platform::TApplication::SetTitle(QStringLiteral("Soru hazırlama ve İnceleme"));
  platform::TApplication::Install();
  korvel::TKRVEngine engine;
  korvel::RegisterSqlServices();
  platform::TDatabaseDialogs dialogs;
  korvel::SetDatabaseDialogs(&dialogs);

  int result = 0;
  {
    dadiriz::TEditorOptions options;
    options.SettingsPath = platform::DefaultEditorSettingsPath();
    dadiriz::TForm1 form(options);
    if (form.FormCreate()) {
      form.show();
      result = application.exec();
    }
  }
  korvel::SetDatabaseDialogs(nullptr);
  return result;
}
