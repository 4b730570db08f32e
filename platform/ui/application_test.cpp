// The default error display: the "." rule of its text, its caption and icon, EAbort kept
// silent, and Guarded stopping an exception at the handler.
#include "platform/ui/application.h"

#include "platform/db/application_exception.h"
#include "platform/db/db_errors.h"
#include "platform/ui/ui_test_support.h"

namespace platform {
namespace {

TEST(ApplicationErrorText, AddsAFullStopAfterCharactersThatSortAfterIt) {
  struct Case {
    const char* Message;
    const char* Shown;
  };
  const Case cases[] = {
      {"Database password is invalid - Native error: 30445", "Database password is invalid - Native error: 30445."},
      {"Already ends.", "Already ends."},
      {"Ends with a comma,", "Ends with a comma,"},
      {"Türkçe İ", "Türkçe İ."},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TApplication::ErrorText(c.Message), QString::fromUtf8(c.Shown)) << c.Message;
}

TEST(ApplicationErrorDisplay, ShowsTheMessageUnderTheApplicationsTitle) {
  TApplication::SetTitle(QStringLiteral("Soru hazırlama ve İnceleme"));
  TApplication::Install();
  testing::ModalAnswer answer(QMessageBox::Ok);
  TApplication::Guarded([] { throw EConvertError("'x' is not a valid integer value"); });
  EXPECT_EQ(answer.Title(), QStringLiteral("Soru hazırlama ve İnceleme"));
  EXPECT_EQ(answer.Text(), QStringLiteral("'x' is not a valid integer value."));
  SetApplicationExceptionDisplay({});
}

TEST(ApplicationErrorDisplay, AbortIsSilent) {
  int shown = 0;
  SetApplicationExceptionDisplay([&](const std::exception&) { ++shown; });
  TApplication::Guarded([] { Abort(); });
  TApplication::Guarded([] { throw EConvertError("shown"); });
  SetApplicationExceptionDisplay({});
  EXPECT_EQ(shown, 1);
}

}  // namespace
}  // namespace platform
