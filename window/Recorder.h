// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The window's recorder: it takes one row per accepted frame on the window's thread and writes
// them to the operator's file on a thread of its own, so that the window never waits on the disk.
// Rows are written a few times a second and when the recording stops, so a crash loses at most
// the last half second. A disk that fails stops the recording and says why; what was written
// before stays in the file, whole rows only. It knows nothing of the window: the window hands it
// each frame's inputs and shows what it reports.

#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "device/FrameInputs.h"
#include "record/Recording.h"
#include "record/RecordingFile.h"

namespace window {

class Recorder : public QObject {
  Q_OBJECT

 public:
  using FileMaker = std::function<std::unique_ptr<record::RecordingFile>()>;

  // `makeFile` makes the file the writer writes through, once.
  explicit Recorder(const FileMaker& makeFile = [] {
    return std::make_unique<record::RecordingFile>();
  });
  // Writes what was handed over and closes the file before it returns, unless the writer is
  // stuck in a write (a disk or a network share that no longer answers): then it is left behind
  // after a few seconds, with a line on standard error, so that the program still ends.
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
  // Since the last Start.
  std::chrono::milliseconds Elapsed() const;
  // The bytes of the last Start's file on the disk so far: its header and the rows written.
  std::int64_t FileBytes() const { return shared_->fileBytes.load(); }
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
  // What the window's thread and the writer share. The writer holds it too, so that a writer
  // stuck in a write can be left behind when the window goes.
  struct Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finished;
    std::deque<Command> queue;
    bool urgent = false;
    bool quit = false;
    bool done = false;                        // the writer has returned
    std::atomic<std::int64_t> fileBytes = 0;  // set by the writer, read without the lock
  };

  static void Write(const std::shared_ptr<Shared>& shared, record::RecordingFile& file,
                    Recorder* owner);
  void Push(Command command, bool urgent);
  // On the writer's thread, under the shared lock.
  void Report(int session, const std::string& why);

  // The window's thread only.
  bool recording_ = false;
  int session_ = 0;
  std::int64_t rows_ = 0;
  std::string path_;
  std::chrono::steady_clock::time_point started_;

  std::shared_ptr<Shared> shared_;
  std::thread writer_;
};

}  // namespace window
