// The dialogs a database component shows: the password dialog (caption "Database
// authentication", a label "Password:", an edit that shows "*" for each character, "OK"
// and "Cancel", centred on the screen, the edit empty at start), the notice and the
// question of opening a file that needs converting or repairing, a warning, and the wait
// window of long operations (caption "Please Wait...", a message, a progress bar 0..100,
// "Abort" and "Background Mode"; shown only when the operation still runs after 500 ms
// and is at most half done).
//
// They are the user interface's: the programs register their implementation at start-up.
// Without one, and always in a component's SilentMode, no dialog is shown and every
// question is answered no.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace korvel {

class IKRVWaitWindow {
 public:
  virtual ~IKRVWaitWindow() = default;
  // Reports how far the operation is (0..100); false when the user asked to abort.
  virtual bool Progress(int percentDone) = 0;
};

class IKRVDatabaseDialogs {
 public:
  virtual ~IKRVDatabaseDialogs() = default;
  // The password dialog: true with the edit's text on "OK", false on "Cancel".
  virtual bool AskPassword(std::string& password) = 0;
  // A message with an "OK" button.
  virtual void ShowNotice(std::string_view text) = 0;
  // A question with "Yes" and "No": true for "Yes".
  virtual bool AskYesNo(std::string_view text) = 0;
  // A warning with an "OK" button.
  virtual void ShowWarning(std::string_view text) = 0;
  // Starts the wait window with a message; it closes when the returned object goes.
  virtual std::unique_ptr<IKRVWaitWindow> StartWait(std::string_view message) = 0;
};

// The registered dialogs (not owned), or nullptr.
void SetDatabaseDialogs(IKRVDatabaseDialogs* dialogs) noexcept;
IKRVDatabaseDialogs* DatabaseDialogs() noexcept;

}  // namespace korvel
