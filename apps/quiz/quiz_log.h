// The test log of the quiz runner: one text file a month, "yyyymm.LOG", in a folder "LOG",
// to which every finished test appends one entry.
//
// An entry is the local time as "dd hh:nn:ss", a space, the label padded with spaces to 16
// characters, a space, the text, and CR LF; the text's own lines are separated by CR LF, so
// an entry can span several lines of the file. The text is written as UTF-8.
//
// Where: the folders are tried in the order given (by default "LOG" beside the program file,
// then "LOG" in the user's data folder for the program, because a program installed in a
// system folder cannot write beside itself); the first folder that exists or can be made,
// and in which the file opens for appending, takes the entry.
//
// One moment names both the file and the entry, so an entry written as a month ends lands in
// the file of the month its time stamp shows. The file is opened for appending and the whole
// entry goes out in one write, so entries of two programs appending at once never mix.
//
// A failure never reaches the student: the test screen closes as always. It is reported once
// for each log object, by default as one line on the standard error stream; later failures
// of the same object stay silent.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include "platform/os/clock.h"

namespace velimora {

class TQuizLog {
 public:
  using TFailureReport = std::function<void(const QString& message)>;

  // Folders tried in order.
  explicit TQuizLog(QStringList folders);
  // "LOG" beside the program file, then "LOG" in the user's data folder for the program.
  static QStringList DefaultFolders();

  // Appends one entry at the current local time; answers whether it was written.
  bool Write(const QString& label, const QString& text);

  static QString FileName(const platform::LocalDateTime& time);
  static QByteArray Entry(const platform::LocalDateTime& time, const QString& label, const QString& text);

  // Where the last entry was written ("" before the first or after a failure).
  const QString& LastFile() const { return lastFile_; }
  const QStringList& Folders() const { return folders_; }

  // Called with the first failure's description; standard error when not set.
  TFailureReport OnFailure;

 private:
  void ReportFailure(const QString& message);

  QStringList folders_;
  QString lastFile_;
  bool failureReported_ = false;
};

}  // namespace velimora
