// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The window's recorder: it takes one row per accepted frame on the window's thread and writes
// them to the operator's file on a thread of its own, so that the window never waits on the disk.
// Rows are written at least twice a second and when the recording stops, so a crash loses at most
// the last half second. A disk that fails stops the recording and says why; what was written
// before stays in the file, whole rows only. It knows nothing of the window: the window hands it
// each frame's inputs and shows what it reports.

#include <QObject>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "device/FrameInputs.h"

namespace window {

class Recorder : public QObject {
  Q_OBJECT

 public:
  Recorder();
  // Writes what was handed over and closes the file before it returns.
  ~Recorder() override;
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Starts a recording to `path` (made or emptied on the writer's thread); a recording that runs
  // is stopped first. Its elapsed time counts from now.
  void Start(const std::string& path);
  // One row, stamped with the wall clock and the time since Start. Ignored while not recording.
  void Add(const device::FrameInputs& frame);
  // Stops the recording; its rows go to the file shortly after, without waiting for them here.
  void Stop();

  bool Recording() const { return recording_; }
  // Rows handed over since the last Start.
  std::int64_t Rows() const { return rows_; }
  const std::string& Path() const { return path_; }

 signals:
  // Writing failed: the recording has stopped (if it was this one that failed). `why` names the
  // file and the reason.
  void Failed(const QString& why);

 private:
  struct Command {
    enum class Kind { Create, Rows, Close };
    Kind kind;
    int session;
    std::string text;  // the path to create, or rows
  };

  void Write();
  void Push(Command command, bool urgent);
  void Report(int session, const std::string& why);

  // The window's thread only.
  bool recording_ = false;
  int session_ = 0;
  std::int64_t rows_ = 0;
  std::string path_;
  std::chrono::steady_clock::time_point started_;

  // Shared with the writer.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Command> queue_;
  bool urgent_ = false;
  bool quit_ = false;

  std::thread writer_;
};

}  // namespace window
