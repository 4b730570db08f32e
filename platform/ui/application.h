// The application object of the two programs: its title, and the default error display
// that every error no handler caught ends in.
//
// The display is a message box with the application's title as caption, the stop icon and
// an "OK" button; the text is the error's message, with "." added when its last character
// sorts after "." (so "... - Native error: 30445" shows as "... - Native error: 30445.").
// EAbort is never shown. Install() routes the datasets' and the engine's reports
// (platform::ApplicationHandleException) to it.
//
// Exceptions must not unwind through Qt's event loop: every slot and event handler of the
// programs runs its work through Guarded, which shows what it throws and ends the handler
// there.
#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <string_view>

class QWidget;

namespace platform {

class TApplication {
 public:
  // The title is kept here, not as the application's display name, which the window
  // system would append to every window caption.
  static QString Title();
  static void SetTitle(const QString& title);

  // The text the display shows for a message.
  static QString ErrorText(std::string_view message);

  // Shows the error in the message box (modal, over the active window).
  static void ShowException(const std::exception& error);

  // Makes ShowException the display of platform::ApplicationHandleException.
  static void Install();

  // Runs `work`; what it throws is shown by the display and goes no further.
  static void Guarded(const std::function<void()>& work) noexcept;
};

}  // namespace platform
