// SPDX-License-Identifier: GPL-3.0-or-later
// TForm1's side of writing the log to a file: the Log page's requests, the lines that say where
// the log goes and why it stopped, and the message box of a disk that fails. The lines
// themselves reach the file from AppendLog.
#include <QDir>
#include <string>
#include <string_view>
#include <utility>

#include "window/LogFile.h"
#include "window/LogList.h"
#include "window/LogPage.h"
#include "window/LogText.h"
#include "window/Main.h"

namespace window {

void TForm1::ConnectLogFile() {
  connect(logFile_.get(), &LogFile::Failed, this, &TForm1::LogFileFailed);
  connect(TabSheet1, &LogPage::LogToFileAsked, this, &TForm1::StartLogFile);
  connect(TabSheet1, &LogPage::StopLogToFileAsked, this, &TForm1::StopLogFile);
}

void TForm1::StartLogFile(const QString& path, bool withEarlierLines) {
  StopLogFile();
  std::string earlier;
  if (withEarlierLines) {
    ListBox1->WriteRows(
        0, ListBox1->Count() - 1,
        [&earlier](std::string_view piece) {
          earlier += piece;
          return true;
        },
        loglines::Stamp::kDateTime);
  }
  logFile_->Start(path.toStdString(), std::move(earlier));
  TabSheet1->ShowLogFile(path);
  // The first line of the file from now on, so that it says where the session's part begins.
  AppendLog(LogText(tr("Logging to %1").arg(QDir::toNativeSeparators(path))));
}

void TForm1::StopLogFile() {
  if (!logFile_->Logging()) {
    return;
  }
  // Its last line, so that a file that ends without it was cut short.
  AppendLog(LogText(tr("Stopped logging to %1")
                        .arg(QDir::toNativeSeparators(QString::fromStdString(logFile_->Path())))));
  logFile_->Stop();
  TabSheet1->ShowLogFile({});
}

bool TForm1::LoggingToFile() const {
  return logFile_->Logging();
}

void TForm1::LogFileFailed(const QString& why) {
  if (!logFile_->Logging()) {
    TabSheet1->ShowLogFile({});
  }
  AppendLog(LogText(tr("Logging to file stopped: %1").arg(why)));
  showMessage_(tr("Logging to file stopped"), why);
}

}  // namespace window
