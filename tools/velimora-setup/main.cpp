// velimora-setup: makes "Velimora.eda" with the question table in the working folder,
// optionally with the demo questions, and writes the question editor's settings.
//
//   velimora-setup [--demo] [--force] [--file NAME]   create the database (an existing
//                                                     file only with --force)
//   velimora-setup --login-password                   set the editor's login word only
//   velimora-setup --database-password                set the database password only
//   --settings PATH                                   another settings file
//
// Words are read from the terminal without echo (twice, to catch typing errors), or one
// line each from standard input when it is not a terminal; never from the command line,
// where other users could see them.
#include <QCoreApplication>
#include <QFileInfo>

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "engine/access/database.h"
#include "engine/access/engine.h"
#include "platform/ui/editor_settings.h"
#include "platform/ui/question_table.h"
#include "tools/velimora-setup/setup.h"

namespace {

const char* const kUsage =
    "usage: velimora-setup [--demo] [--force] [--file NAME] [--login-password] [--database-password]\n"
    "                      [--settings PATH]\n"
    "  --demo               load the demo questions into the new database\n"
    "  --force              replace an existing database file (its questions are lost)\n"
    "  --file NAME          the database file (default Velimora.eda in the working folder)\n"
    "  --login-password     set the question editor's login word\n"
    "  --database-password  set the database password the editor uses\n"
    "  --settings PATH      the editor's settings file (default ~/.config/Dadiriz/Dadiriz.conf)\n"
    "With only --login-password and/or --database-password the database is left alone.\n";

std::string ReadLine(const char* prompt, bool terminal) {
  if (terminal) std::fprintf(stderr, "%s", prompt);
  termios saved{};
  if (terminal) {
    tcgetattr(STDIN_FILENO, &saved);
    termios silent = saved;
    silent.c_lflag &= static_cast<tcflag_t>(~ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
  }
  std::string line;
  std::getline(std::cin, line);
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fprintf(stderr, "\n");
  }
  return line;
}

// A word typed twice on a terminal (once from a pipe); nullopt when it is empty or the two
// differ.
std::optional<std::string> AskWord(const char* what) {
  const bool terminal = isatty(STDIN_FILENO) != 0;
  const std::string prompt = std::string(what) + ": ";
  std::string word = ReadLine(prompt.c_str(), terminal);
  if (word.empty()) {
    std::fprintf(stderr, "velimora-setup: an empty %s is not accepted\n", what);
    return std::nullopt;
  }
  if (terminal && ReadLine((std::string(what) + " (again): ").c_str(), true) != word) {
    std::fprintf(stderr, "velimora-setup: the two %s entries differ\n", what);
    return std::nullopt;
  }
  return word;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("velimora-setup"));
  bool demo = false, force = false, setLogin = false, setDatabasePassword = false;
  std::string fileName(platform::kQuestionDatabaseFileName);
  QString settingsPath = platform::DefaultEditorSettingsPath();
  const QStringList arguments = QCoreApplication::arguments();
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    if (a == QLatin1String("--demo")) demo = true;
    else if (a == QLatin1String("--force")) force = true;
    else if (a == QLatin1String("--login-password")) setLogin = true;
    else if (a == QLatin1String("--database-password")) setDatabasePassword = true;
    else if (a == QLatin1String("--file") && i + 1 < arguments.size()) fileName = arguments[++i].toStdString();
    else if (a == QLatin1String("--settings") && i + 1 < arguments.size()) settingsPath = arguments[++i];
    else {
      std::fputs(kUsage, a == QLatin1String("--help") ? stdout : stderr);
      return a == QLatin1String("--help") ? 0 : 2;
    }
  }
  const bool settingsOnly = (setLogin || setDatabasePassword) && !demo && !force;

  try {
    std::optional<std::string> login, databasePassword;
    if (setDatabasePassword && !(databasePassword = AskWord("database password"))) return 1;
    if (!settingsOnly) {
      korvel::TKRVEngine engine;
      korvel::TKRVDatabase database;
      database.SetDatabaseName("VelimoraSetup");
      database.SetDatabaseFileName(fileName);
      const platform::TEditorSettings settings = platform::ReadEditorSettings(settingsPath);
      database.SetPassword(databasePassword.value_or(settings.DatabasePassword));
      velimora_setup::CreateQuestionDatabase(database, force);
      std::printf("%s: created with the question table\n", fileName.c_str());
      if (demo) std::printf("%s: %d demo questions loaded\n", fileName.c_str(), velimora_setup::LoadDemoQuestions(database));
      database.Close();
      if (!setLogin && settings.LoginPasswordHash.empty() && isatty(STDIN_FILENO)) setLogin = true;
    }
    if (setLogin && !(login = AskWord("login word of the question editor"))) return 1;
    velimora_setup::UpdateSettings(settingsPath, login, databasePassword);
    std::printf("%s: settings written (mode 0600)%s\n", settingsPath.toLocal8Bit().constData(),
                platform::ReadEditorSettings(settingsPath).LoginPasswordHash.empty()
                    ? "; no login word yet: run velimora-setup --login-password"
                    : "");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "velimora-setup: %s\n", error.what());
    return 1;
  }
  return 0;
}
