// Test support for the programs over a real database file: a new temporary folder in which
// velimora-setup has made "Velimora.eda" with the demo question bank, and in which the
// process works while the object lives, since both programs open "Velimora.eda" in their
// working folder. With a login word, velimora-setup also writes the editor's settings file
// into the folder with that word (read from a pipe, as a teacher's script would give it).
//
// The set-up program's path comes from the test's build (its target file); its output goes
// to "setup.log" in the folder. Nothing is written outside the folder: HOME and
// XDG_CONFIG_HOME point into it while the program runs. The destructor returns to the
// previous working folder and removes the folder with everything in it.
#pragma once

#include <QString>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace platform::testing {

class DemoBankFolder {
 public:
  DemoBankFolder(const std::string& setupBinary, const std::string& loginWord = {})
      : previous_(std::filesystem::current_path()) {
    if (!folder_.isValid()) return;
    const std::string dir = folder_.path().toStdString();
    std::string command = "cd '" + dir + "' && ";
    if (!loginWord.empty()) command += "printf '%s\\n' '" + loginWord + "' | ";
    command += "HOME='" + dir + "' XDG_CONFIG_HOME='" + dir + "' '" + setupBinary + "' --demo --settings '" +
               SettingsPath().toStdString() + "'";
    if (!loginWord.empty()) command += " --login-password";
    command += " > setup.log 2>&1";
    status_ = std::system(command.c_str());
    std::filesystem::current_path(dir);
  }
  ~DemoBankFolder() { std::filesystem::current_path(previous_); }
  DemoBankFolder(const DemoBankFolder&) = delete;
  DemoBankFolder& operator=(const DemoBankFolder&) = delete;

  // Whether velimora-setup succeeded (the folder's "setup.log" says why not).
  bool Made() const noexcept { return folder_.isValid() && status_ == 0; }
  QString Path() const { return folder_.path(); }
  QString SettingsPath() const { return folder_.filePath(QStringLiteral("Dadiriz.conf")); }
  QString DatabasePath() const { return folder_.filePath(QStringLiteral("Velimora.eda")); }

 private:
  std::filesystem::path previous_;
  QTemporaryDir folder_;  // removed after the destructor has left it
  int status_ = -1;
};

}  // namespace platform::testing
