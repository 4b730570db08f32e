/*
 * Tests TQuizLog with the clock replaced by the fixture's now_, so each test chooses the moment
 * its entries are stamped with. Every file lands under a temporary folder. The tests cover the
 * entry format and the change of monthly file, the fallback through the folders, and the default
 * folder list.
 */
#include "apps/quiz/quiz_log.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace velimora {
namespace {

class QuizLog : public ::testing::Test {
 protected:
  QuizLog() {
    // Every platform::Now() call reads now_, so assigning to now_ between writes moves the clock.
    platform::SetNowSourceForTests([this] { return now_; });
  }
  // Passes an empty source when the fixture ends, so later tests do not read this fixture's now_.
  ~QuizLog() override { platform::SetNowSourceForTests({}); }

  QString Path(const QString& relative) const { return QDir(root_.path()).filePath(relative); }
  QString Read(const QString& relative) const {
    QFile file(Path(relative));
    // A missing file reads as "<missing>", so a file that was never written fails the comparison
    // with a visible value.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString("<missing>");
  }
  // A plain file where a folder would have to be: no folder can be made there, not even by
  // the superuser.
  QString Blocked() const {
    QFile file(Path("file"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // mkpath cannot make this folder because "file" is a plain file.
    return Path("file/LOG");
  }

  QTemporaryDir root_;
  // The last second of a year: the first write goes to 202612.LOG and writes after the change of
  // year go to 202701.LOG.
  platform::LocalDateTime now_{2026, 12, 31, 23, 59, 59, 999};
};

TEST_F(QuizLog, OneEntryOfSeveralLinesPerTestInTheMonthsFile) {
  TQuizLog log({Path("app/LOG")});
  // The text carries its own CR LF breaks and non-ASCII letters, which must come back unchanged
  // from the UTF-8 file.
  ASSERT_TRUE(log.Write("Test : ", "  8. SINIF / Türkçe / Fiiller\r\n* Soru\r\nBİTTİ"));
  now_ = {2027, 1, 1, 0, 0, 3, 0};
  ASSERT_TRUE(log.Write("Test : ", "  9. SINIF"));
  now_ = {2027, 1, 2, 7, 8, 9, 0};
  ASSERT_TRUE(log.Write("Test : ", "  10. SINIF"));
  // The seven-character label is padded to sixteen characters and followed by one more space
  // before the text.
  EXPECT_EQ(Read("app/LOG/202612.LOG"),
            "31 23:59:59 Test :             8. SINIF / Türkçe / Fiiller\r\n* Soru\r\nBİTTİ\r\n");
  EXPECT_EQ(Read("app/LOG/202701.LOG"),
            "01 00:00:03 Test :             9. SINIF\r\n"
            "02 07:08:09 Test :             10. SINIF\r\n");
  // LastFile names the file of the latest write, the January file.
  EXPECT_EQ(log.LastFile(), Path("app/LOG/202701.LOG"));
}

TEST_F(QuizLog, TakesTheFirstFolderThatCanHoldIt) {
  struct Case {
    const char* name;
    bool firstBlocked, secondBlocked;
    const char* writtenTo;  // nullptr: nowhere
  };
  const Case cases[] = {
      {"beside the program", false, false, "first/LOG"},
      {"the program's folder refuses", true, false, "second/LOG"},
      {"no folder takes it", true, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty root, so a blocking "file" from an earlier case does not
    // remain.
    QDir(root_.path()).removeRecursively();
    QDir().mkpath(root_.path());
    const QString first = c.firstBlocked ? Blocked() : Path("first/LOG");
    const QString second = c.secondBlocked ? Blocked() : Path("second/LOG");
    TQuizLog log({first, second});
    QStringList reports;
    log.OnFailure = [&](const QString& message) { reports << message; };
    // Two writes per case: a working folder must take both entries, and a failing log must fail
    // twice without a second report.
    EXPECT_EQ(log.Write("Test : ", "x"), c.writtenTo != nullptr);
    EXPECT_EQ(log.Write("Test : ", "y"), c.writtenTo != nullptr);
    if (c.writtenTo != nullptr) {
      EXPECT_EQ(Read(QString(c.writtenTo) + "/202612.LOG"),
                "31 23:59:59 Test :           x\r\n31 23:59:59 Test :           y\r\n");
      EXPECT_TRUE(reports.isEmpty());
    } else {
      // Both writes fail, but failureReported_ lets only the first failure through.
      ASSERT_EQ(reports.size(), 1) << "a failure is reported once";
      // The report names the first folder, because problems collects the reason for every folder
      // tried.
      EXPECT_TRUE(reports[0].contains(first)) << reports[0].toStdString();
    }
  }
}

TEST_F(QuizLog, TheDefaultFoldersBeginBesideTheProgram) {
  const QStringList folders = TQuizLog::DefaultFolders();
  ASSERT_GE(folders.size(), 1);
  // Only the first folder is checked; a second one is present only when the platform gives a
  // writable data location.
  EXPECT_EQ(folders[0], QDir(QCoreApplication::applicationDirPath()).filePath("LOG"));
}

}  // namespace
}  // namespace velimora
