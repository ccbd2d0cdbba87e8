// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/Recorder.h"

#include <QDateTime>

#include "window/Diagnostics.h"

namespace window {

namespace {

// With the time a write and its sync take on top, rows are at most half a second old when they
// reach the disk.
constexpr auto kWriteEvery = std::chrono::milliseconds(300);
constexpr auto kExitWait = std::chrono::seconds(3);

}  // namespace

Recorder::Recorder(const FileMaker& makeFile)
    : shared_(std::make_shared<Shared>()),
      writer_([shared = shared_, file = makeFile(), this] { Write(shared, *file, this); }) {}

Recorder::~Recorder() {
  Stop();
  std::unique_lock lock(shared_->mutex);
  shared_->quit = true;
  shared_->wake.notify_one();
  if (!shared_->finished.wait_for(lock, kExitWait, [this] { return shared_->done; })) {
    qCWarning(Diagnostics,
              "the recording's writer did not finish writing to %s within %lld s; the program "
              "ends without it, and rows not yet written are lost",
              path_.c_str(), static_cast<long long>(kExitWait.count()));
    writer_.detach();
    return;
  }
  lock.unlock();
  writer_.join();
}

void Recorder::Start(const std::string& path) {
  Stop();
  recording_ = true;
  ++session_;
  rows_ = 0;
  path_ = path;
  started_ = std::chrono::steady_clock::now();
  Push({Command::Kind::Create, session_, path}, true);
}

std::chrono::milliseconds Recorder::Elapsed() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               started_);
}

void Recorder::Add(const device::FrameInputs& frame) {
  if (!recording_) {
    return;
  }
  const QDateTime now = QDateTime::currentDateTime();
  record::Row row;
  row.time = record::WallClock(std::chrono::milliseconds(now.toMSecsSinceEpoch()));
  row.utcOffsetMinutes = now.offsetFromUtc() / 60;
  row.elapsedMs = Elapsed().count();
  row.stopButton = frame.stop;
  row.inputs = frame.inputs;
  ++rows_;
  Push({Command::Kind::Rows, session_, record::RowLine(row)}, false);
}

void Recorder::Stop() {
  if (!recording_) {
    return;
  }
  recording_ = false;
  Push({Command::Kind::Close, session_, {}}, true);
}

void Recorder::Push(Command command, bool urgent) {
  {
    std::lock_guard lock(shared_->mutex);
    auto& queue = shared_->queue;
    Command* last = queue.empty() ? nullptr : &queue.back();
    if (command.kind == Command::Kind::Rows && last != nullptr &&
        last->kind == Command::Kind::Rows && last->session == command.session) {
      last->text += command.text;
    } else {
      queue.push_back(std::move(command));
    }
    shared_->urgent = shared_->urgent || urgent;
  }
  if (urgent) {
    shared_->wake.notify_one();
  }
}

// `owner` is reached only under the lock and while `quit` is not set: once it is, the window
// may be gone.
void Recorder::Write(const std::shared_ptr<Shared>& shared, record::RecordingFile& file,
                     Recorder* owner) {
  int session = 0;  // the one the file belongs to; 0: none
  // Counted from the last time the rows were taken, not from when their write ended, so that a
  // slow write does not push the next one later still.
  auto due = std::chrono::steady_clock::now();
  for (;;) {
    std::deque<Command> work;
    bool quitting = false;
    {
      std::unique_lock lock(shared->mutex);
      const auto ready = [&shared] { return shared->urgent || shared->quit; };
      if (session != 0) {
        shared->wake.wait_until(lock, due, ready);
      } else {
        shared->wake.wait(lock, ready);  // nothing is recorded before a Create
      }
      due = std::max(due + kWriteEvery, std::chrono::steady_clock::now());
      shared->urgent = false;
      work.swap(shared->queue);
      quitting = shared->quit;
    }
    for (const Command& command : work) {
      std::string failure;
      switch (command.kind) {
        case Command::Kind::Create:
          session = command.session;
          shared->fileBytes = 0;
          failure = file.Create(command.text);
          if (failure.empty()) {
            shared->fileBytes = static_cast<std::int64_t>(record::HeaderLine().size());
          }
          due = std::chrono::steady_clock::now() + kWriteEvery;
          break;
        case Command::Kind::Rows:
          // After a failure the session's rows are dropped: the file keeps what it had.
          if (command.session == session && file.IsOpen()) {
            failure = file.Write(command.text);
            if (failure.empty()) {
              shared->fileBytes += static_cast<std::int64_t>(command.text.size());
            }
          }
          break;
        case Command::Kind::Close:
          if (command.session == session) {
            failure = file.Close();
            session = 0;
          }
          break;
      }
      if (!failure.empty()) {
        (void)file.Close();  // the first failure is the one the operator reads
        std::lock_guard lock(shared->mutex);
        if (shared->quit) {
          // The window is going away and can show nothing any more.
          qCWarning(Diagnostics, "%s", failure.c_str());
        } else {
          owner->Report(command.session, failure);
        }
      }
    }
    if (quitting) {
      std::lock_guard lock(shared->mutex);
      shared->done = true;
      shared->finished.notify_all();
      return;
    }
  }
}

void Recorder::Report(int session, const std::string& why) {
  QMetaObject::invokeMethod(
      this,
      [this, session, text = QString::fromStdString(why)] {
        if (session == session_ && recording_) {
          recording_ = false;
        }
        emit Failed(text);
      },
      Qt::QueuedConnection);
}

}  // namespace window
