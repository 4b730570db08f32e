/*
 * Appends one time-stamped entry per call to a monthly log file, trying the folders in turn. Write
 * reads the clock once and builds both the entry bytes (Entry) and the file name (FileName) from
 * that one moment. It then walks folders_: the first folder that can be made and whose file opens
 * takes the entry. A write or close failure there ends the call and is not retried in later
 * folders. Failures go through ReportFailure, where failureReported_ lets only the first one of
 * each object reach OnFailure or standard error.
 */
#include "apps/quiz/quiz_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace velimora {

namespace {

// leftJustified pads but does not cut, so a label longer than this keeps its full length and
// pushes the text right.
constexpr int kLabelWidth = 16;

// For example, 7 gives "07"; a value of 100 or more keeps all its digits.
QString TwoDigits(int value) { return QString::number(value).rightJustified(2, u'0'); }

// Writes all of `bytes`; answers 0 or the errno of the failure.
int WriteAll(int descriptor, const QByteArray& bytes) {
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(descriptor, data, static_cast<size_t>(left));
    if (written < 0) {
      // An interrupted write that took no bytes is simply tried again.
      if (errno == EINTR) continue;
      return errno;
    }
    // Zero progress counts as an I/O error, so the loop cannot spin forever.
    if (written == 0) return EIO;
    // After a partial write, only the rest of the bytes is written again.
    data += written;
    left -= written;
  }
  return 0;
}

}  // namespace

TQuizLog::TQuizLog(QStringList folders) : folders_(std::move(folders)) {}

QStringList TQuizLog::DefaultFolders() {
  QStringList folders{QDir(QCoreApplication::applicationDirPath()).filePath("LOG")};
  const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
  if (!data.isEmpty()) folders << QDir(data).filePath("LOG");
  return folders;
}

QString TQuizLog::FileName(const platform::LocalDateTime& time) {
  // The year is padded to four digits and the month to two, so December 2026 gives "202612.LOG".
  return QString::number(time.year).rightJustified(4, u'0') + TwoDigits(time.month) + ".LOG";
}

QByteArray TQuizLog::Entry(const platform::LocalDateTime& time, const QString& label, const QString& text) {
  const QString stamp =
      TwoDigits(time.day) + ' ' + TwoDigits(time.hour) + ':' + TwoDigits(time.minute) + ':' + TwoDigits(time.second);
  // The text is copied as it stands, so its own CR LF breaks stay inside the entry, and only one
  // CR LF is added at the end.
  return (stamp + ' ' + label.leftJustified(kLabelWidth) + ' ' + text + "\r\n").toUtf8();
}

bool TQuizLog::Write(const QString& label, const QString& text) {
  // Cleared first, so a call that fails leaves LastFile empty.
  lastFile_.clear();
  // This single clock reading names both the file and the entry, so an entry never lands in a file
  // of a different month.
  const platform::LocalDateTime now = platform::Now();
  const QByteArray entry = Entry(now, label, text);
  QString problems;
  for (const QString& folder : folders_) {
    // mkpath also succeeds for a folder that already exists; a folder that cannot be made is noted
    // and the next one is tried.
    if (!QDir().mkpath(folder)) {
      problems += "; " + folder + ": the folder cannot be made";
      continue;
    }
    const QString path = QDir(folder).filePath(FileName(now));
    // With O_APPEND each write goes to the current end of the file; the mode 0644 applies only
    // when the file is created.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (descriptor < 0) {
      problems += "; " + path + ": " + QString::fromLocal8Bit(std::strerror(errno));
      continue;
    }
    const int writeError = WriteAll(descriptor, entry);
    // The descriptor is closed whatever the write answered, and a failing close counts as a
    // failure too.
    const int closeError = ::close(descriptor) == 0 ? 0 : errno;
    if (writeError != 0 || closeError != 0) {
      // When both steps fail, the write error is the one described.
      ReportFailure("the test log could not be written to " + path + ": " +
                    QString::fromLocal8Bit(std::strerror(writeError != 0 ? writeError : closeError)));
      return false;
    }
    lastFile_ = path;
    return true;
  }
  // problems holds one "; folder: reason" part for each folder tried, in order.
  ReportFailure("no folder takes the test log" + problems);
  return false;
}

void TQuizLog::ReportFailure(const QString& message) {
  // Once a failure has been reported, later ones from this object are dropped.
  if (failureReported_) return;
  failureReported_ = true;
  if (OnFailure) {
    OnFailure(message);
  } else {
    std::fprintf(stderr, "Velimora: %s\n", message.toLocal8Bit().constData());
  }
}

}  // namespace velimora
