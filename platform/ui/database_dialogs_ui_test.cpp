// The engine's dialogs: the password dialog's look and answers, and the wait window's
// appearance rule (after 500 ms, at most half done) with an injected clock, "Abort" and
// "Background Mode".
#include "platform/ui/database_dialogs_ui.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "platform/ui/ui_test_support.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

// Answers the next password dialog with `text`, or cancels it when `ok` is false.
void AnswerPasswordDialog(QString text, bool ok) {
  QTimer::singleShot(0, [text, ok] {
    auto* dialog = qobject_cast<TKRVPassDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return AnswerPasswordDialog(text, ok);
    QTest::keyClicks(dialog->Edit(), text);
    dialog->findChild<QPushButton*>(ok ? QStringLiteral("OKBtn") : QStringLiteral("CancelBtn"))->click();
  });
}

TEST(PassDialog, LooksAsTheEngineDescribesIt) {
  TKRVPassDialog dialog;
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Database authentication"));
  EXPECT_EQ(dialog.Edit()->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(dialog.Edit()->text().isEmpty());
  auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("OKBtn"));
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->text(), QStringLiteral("OK"));
  EXPECT_TRUE(ok->isDefault());
  EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("CancelBtn"))->text(), QStringLiteral("Cancel"));
}

TEST(PassDialog, OkGivesTheTypedWordAndCancelGivesNo) {
  TDatabaseDialogs dialogs;
  std::string password = "unchanged";
  AnswerPasswordDialog(QStringLiteral("12345678"), true);
  EXPECT_TRUE(dialogs.AskPassword(password));
  EXPECT_EQ(password, "12345678");
  AnswerPasswordDialog(QStringLiteral("typed"), false);
  EXPECT_FALSE(dialogs.AskPassword(password));
  EXPECT_EQ(password, "12345678");
}

TEST(WaitWindow, AppearsOnlyAfterHalfASecondWhileAtMostHalfDone) {
  auto now = std::chrono::steady_clock::time_point{};
  TfrmWait wait(QStringLiteral("Repairing Database..."), [&] { return now; });
  EXPECT_EQ(wait.windowTitle(), QStringLiteral("Please Wait..."));
  struct Step {
    std::chrono::milliseconds At;
    int Percent;
    bool Visible;
  };
  const Step steps[] = {{0ms, 0, false}, {499ms, 10, false}, {500ms, 60, false}, {600ms, 50, true}, {700ms, 90, true}};
  for (const Step& step : steps) {
    now = std::chrono::steady_clock::time_point{} + step.At;
    EXPECT_TRUE(wait.Progress(step.Percent));
    EXPECT_EQ(wait.isVisible(), step.Visible) << step.At.count() << " ms, " << step.Percent << " %";
  }
}

TEST(WaitWindow, AbortMakesTheNextReportFalseAndBackgroundHidesIt) {
  auto now = std::chrono::steady_clock::time_point{};
  QWidget mainWindow;
  mainWindow.show();
  TfrmWait wait(QString(), [&] { return now; });
  now += 1s;
  ASSERT_TRUE(wait.Progress(0));
  wait.findChild<QPushButton*>(QStringLiteral("btnBackground"))->click();
  EXPECT_TRUE(wait.InBackground());
  EXPECT_FALSE(wait.isVisible());
  EXPECT_TRUE(mainWindow.windowState() & Qt::WindowMinimized);
  mainWindow.showNormal();
  EXPECT_FALSE(wait.InBackground());
  EXPECT_TRUE(wait.isVisible());
  wait.findChild<QPushButton*>(QStringLiteral("btnAbort"))->click();
  EXPECT_FALSE(wait.Progress(10));
}

}  // namespace
}  // namespace platform
