// The engine's dialogs, as the programs show them (the access layer asks for them through
// korvel::IKRVDatabaseDialogs, which TDatabaseDialogs implements):
//
// TKRVPassDialog  caption "Database authentication", a label "Password:", an edit that
//                 shows "*" for each typed character, "OK" (the default button) and
//                 "Cancel"; centred on the screen, the edit empty when it opens.
// TfrmWait        the wait window of long operations: caption "Please Wait...", a message,
//                 a progress bar 0..100, "Abort" and "Background Mode", on top of the other
//                 windows. It appears only when the operation still runs 500 ms after it
//                 started and is at most half done. "Abort" makes the next progress report
//                 answer false; "Background Mode" hides it and minimises the program's
//                 windows, and it comes back when one of them is restored.
// Notices, questions and warnings are message boxes captioned with the application's title.
//
// Long operations run on the user-interface thread, so every progress report lets Qt
// handle its events: that is when "Abort" can be pressed.
#pragma once

#include <QDialog>

#include <chrono>
#include <functional>
#include <memory>

#include "engine/access/database_dialogs.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace platform {

class TKRVPassDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TKRVPassDialog(QWidget* parent = nullptr);
  QLineEdit* Edit() const noexcept { return edit_; }

 private:
  QLineEdit* edit_;
};

class TfrmWait : public QDialog {
  Q_OBJECT

 public:
  using TClock = std::function<std::chrono::steady_clock::time_point()>;

  // `clock` tells the time (steady_clock::now unless a test gives its own).
  explicit TfrmWait(const QString& message, TClock clock = {});
  ~TfrmWait() override;

  // Records the progress, shows the window when its time has come and handles pending
  // events; false once "Abort" was pressed.
  bool Progress(int percentDone);
  bool Aborted() const noexcept { return aborted_; }
  bool InBackground() const noexcept { return background_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void GoToBackground();

  TClock clock_;
  std::chrono::steady_clock::time_point started_;
  QLabel* message_;
  QProgressBar* bar_;
  QPushButton* abort_;
  QPushButton* backgroundButton_;
  bool aborted_ = false;
  bool background_ = false;
};

class TDatabaseDialogs : public korvel::IKRVDatabaseDialogs {
 public:
  bool AskPassword(std::string& password) override;
  void ShowNotice(std::string_view text) override;
  bool AskYesNo(std::string_view text) override;
  void ShowWarning(std::string_view text) override;
  std::unique_ptr<korvel::IKRVWaitWindow> StartWait(std::string_view message) override;
};

}  // namespace platform
