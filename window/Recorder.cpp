// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/Recorder.h"

#include <QDateTime>

#include "record/Recording.h"

namespace window {

// Stamps each frame as a row and passes its text to the writer, whose failure signal it repeats as
// its own.
Recorder::Recorder(const FileMaker& makeFile) : writer_(FileWriter::Opening::kCreate, makeFile) {
  connect(&writer_, &FileWriter::Failed, this, &Recorder::Failed);
}

void Recorder::Start(const std::string& path) {
  rows_ = 0;
  started_ = std::chrono::steady_clock::now();
  writer_.Open(path);
}

std::chrono::milliseconds Recorder::Elapsed() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               started_);
}

void Recorder::Add(const device::FrameInputs& frame) {
  if (!Recording()) {
    return;
  }
  // One reading gives both the time and its UTC offset, so the two agree even when the clocks
  // change.
  const QDateTime now = QDateTime::currentDateTime();
  record::Row row;
  row.time = record::WallClock(std::chrono::milliseconds(now.toMSecsSinceEpoch()));
  // Qt gives the offset in seconds: 19,800 becomes 330 minutes.
  row.utcOffsetMinutes = now.offsetFromUtc() / 60;
  row.elapsedMs = Elapsed().count();
  row.stopButton = frame.stop;
  row.inputs = frame.inputs;
  // Counts rows handed over, which may not be on the disk yet.
  ++rows_;
  writer_.Write(record::RowLine(row));
}

void Recorder::Stop() {
  writer_.Close();
}

}  // namespace window
