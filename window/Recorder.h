// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The window's recorder: it takes one row per accepted frame on the window's thread and hands
// them to a FileWriter, which writes them to the operator's file on a thread of its own. A disk
// that fails stops the recording and says why; what was written before stays in the file, whole
// rows only. It knows nothing of the window: the window hands it each frame's inputs and shows
// what it reports.

#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <string>

#include "device/FrameInputs.h"
#include "window/FileWriter.h"

namespace window {

class Recorder : public QObject {
  Q_OBJECT

 public:
  using FileMaker = FileWriter::FileMaker;

  // `makeFile` makes the file the writer writes through, once.
  explicit Recorder(const FileMaker& makeFile = [] {
    return std::make_unique<record::RecordingFile>();
  });

  // Starts a recording to `path` (made or emptied on the writer's thread); a recording that runs
  // is stopped first. Its elapsed time counts from now.
  void Start(const std::string& path);
  // One row, stamped with the wall clock and the time since Start. Ignored while not recording.
  void Add(const device::FrameInputs& frame);
  // Stops the recording; its rows go to the file shortly after, without waiting for them here.
  void Stop();

  bool Recording() const { return writer_.IsOpen(); }
  // Rows handed over since the last Start.
  std::int64_t Rows() const { return rows_; }
  // Since the last Start.
  std::chrono::milliseconds Elapsed() const;
  // The bytes of the last Start's file on the disk so far: its header and the rows written.
  std::int64_t FileBytes() const { return writer_.Bytes(); }
  const std::string& Path() const { return writer_.Path(); }

 signals:
  // Writing failed: the recording has stopped (if it was this one that failed). `why` names the
  // file and the reason.
  void Failed(const QString& why);

 private:
  // The window's thread only.
  std::int64_t rows_ = 0;
  std::chrono::steady_clock::time_point started_;
  FileWriter writer_;
};

}  // namespace window
