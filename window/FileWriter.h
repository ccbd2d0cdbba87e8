// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A file that grows while the program runs (a recording, the log written to a file), written on
// a thread of its own so that the window never waits on the disk. The window's thread hands over
// text, which reaches the file a few times a second and when the file is closed, so a crash loses
// at most the last half second. A disk that fails closes the file and says why; what was written
// before stays in it, whole pieces only (record::RecordingFile).

#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "record/RecordingFile.h"

namespace window {

class FileWriter : public QObject {
  Q_OBJECT

 public:
  using FileMaker = std::function<std::unique_ptr<record::RecordingFile>()>;
  // How a file is opened: made or emptied (with a recording's header), or written at its end.
  enum class Opening { kCreate, kAppend };

  // `makeFile` makes the file the writer writes through, once.
  explicit FileWriter(
      Opening opening,
      const FileMaker& makeFile = [] { return std::make_unique<record::RecordingFile>(); });
  // Writes what was handed over and closes the file before it returns, unless the writer is
  // stuck in a write (a disk or a network share that no longer answers): then it is left behind
  // after a few seconds, with a line on standard error, so that the program still ends.
  ~FileWriter() override;
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // Opens `path` on the writer's thread; a file that is open is closed first.
  void Open(const std::string& path);
  // Hands over text for the file. Ignored while no file is open.
  void Write(std::string text);
  // Closes the file once what was handed over is written, without waiting for it here.
  void Close();

  // Open since the last Open, until Close or a failure.
  bool IsOpen() const { return open_; }
  const std::string& Path() const { return path_; }
  // The bytes in the file last opened, as far as the writer has gone (read from its thread).
  std::int64_t Bytes() const { return shared_->bytes.load(); }

 signals:
  // Writing failed: the file is closed (if it was this one that failed). `why` names the file
  // and the reason.
  void Failed(const QString& why);

 private:
  struct Command {
    enum class Kind { kOpen, kText, kClose };
    Kind kind;
    int session;
    std::string text;  // the path to open, or text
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
    bool done = false;                    // the writer has returned
    std::atomic<std::int64_t> bytes = 0;  // set by the writer, read without the lock
  };

  static void Run(const std::shared_ptr<Shared>& shared, record::RecordingFile& file,
                  Opening opening, FileWriter* owner);
  void Push(Command command, bool urgent);
  // On the writer's thread, under the shared lock.
  void Report(int session, const std::string& why);

  // The window's thread only.
  bool open_ = false;
  int session_ = 0;
  std::string path_;

  std::shared_ptr<Shared> shared_;
  std::thread writer_;
};

}  // namespace window
