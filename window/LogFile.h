// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The log written to a file as it grows: each line, as it arrives, as its local date and time
// (ISO 8601, to the millisecond, with the offset from UTC), a tab, the line as the log shows it in
// UTF-8 and "\n" (loglines/Export.h), appended to the operator's file by a FileWriter, so that the
// window never waits on the disk. What the file held before stays; a disk that fails stops the
// logging and says why.

#include <QObject>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

#include "loglines/TimeOfDay.h"
#include "window/FileWriter.h"

namespace window {

class LogFile : public QObject {
  Q_OBJECT

 public:
  // `makeFile` makes the file the writer writes through, once.
  explicit LogFile(const FileWriter::FileMaker& makeFile = [] {
    return std::make_unique<record::RecordingFile>();
  });

  // Starts writing to the end of `path` (made if there is none), `earlier` first: lines already
  // in the log, as LogList::WriteRows gives them with loglines::Stamp::kDateTime. A file being
  // written is closed first.
  void Start(const std::string& path, std::string earlier = {});
  // One line of the log (one byte a character, as the log list takes it) that arrived at
  // `arrived` (milliseconds since 1970 UTC); a line of bytes sent to the box when `sent`, written
  // with its mark. Ignored while not logging.
  void Add(std::string_view line, std::int64_t arrived, bool sent = false);
  // Stops; the lines handed over reach the file shortly after, without waiting for them here.
  void Stop();

  bool Logging() const { return writer_.IsOpen(); }
  const std::string& Path() const { return writer_.Path(); }

 signals:
  // Writing failed: the logging has stopped (if it was this file that failed). `why` names the
  // file and the reason.
  void Failed(const QString& why);

 private:
  loglines::TimeOfDay time_;
  FileWriter writer_;
};

}  // namespace window
