/*
 * Keeps one process-wide display function behind a mutex and hands it the exception being handled,
 * or prints that exception's what() to standard error when no display is set.
 */
#include "platform/db/application_exception.h"

#include <cstdio>
#include <mutex>

#include "platform/db/db_errors.h"

namespace platform {

namespace {

std::mutex& DisplayLock() {
  static std::mutex lock;
  return lock;
}

TExceptionDisplay& Display() {
  static TExceptionDisplay display;
  return display;
}

}  // namespace

void SetApplicationExceptionDisplay(TExceptionDisplay display) {
  std::lock_guard<std::mutex> guard(DisplayLock());
  Display() = std::move(display);
}

void ApplicationHandleException() noexcept {
  // A bare throw with no active exception would call std::terminate, so there is nothing to do.
  if (!std::current_exception()) return;
  TExceptionDisplay display;
  {
    std::lock_guard<std::mutex> guard(DisplayLock());
    // Copied under the lock so the display runs unlocked and may itself call
    // SetApplicationExceptionDisplay without deadlock.
    display = Display();
  }
  try {
    throw;
  } catch (const EAbort&) {
  } catch (const std::exception& error) {
    try {
      if (display) {
        display(error);
      } else {
        std::fprintf(stderr, "%s\n", error.what());
      }
    } catch (...) {
      // A display that fails has nowhere left to report to.
    }
  } catch (...) {
  }
}

}  // namespace platform
