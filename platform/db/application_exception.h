// The application's default error display, reached from code that must report an error
// without letting it propagate (a dataset's InternalHandleException, a filter callback
// that failed). The program's user interface installs its display at start; without one
// the message goes to standard error. EAbort, the silent exception, is never shown.
#pragma once

#include <exception>
#include <functional>

namespace platform {

using TExceptionDisplay = std::function<void(const std::exception& error)>;

// Replaces the display; an empty function restores the standard-error fallback.
void SetApplicationExceptionDisplay(TExceptionDisplay display);

// Shows the exception being handled; call it inside a catch block.
void ApplicationHandleException() noexcept;

}  // namespace platform
