// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/Recorder.h"

#include <QDateTime>

#include "record/Recording.h"
#include "record/RecordingFile.h"
#include "window/Diagnostics.h"

namespace window {

namespace {

constexpr auto kWriteEvery = std::chrono::milliseconds(500);

}  // namespace

Recorder::Recorder() : writer_([this] { Write(); }) {}

Recorder::~Recorder() {
  Stop();
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_one();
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

void Recorder::Add(const device::FrameInputs& frame) {
  if (!recording_) {
    return;
  }
  const QDateTime now = QDateTime::currentDateTime();
  record::Row row;
  row.time = record::WallClock(std::chrono::milliseconds(now.toMSecsSinceEpoch()));
  row.utcOffsetMinutes = now.offsetFromUtc() / 60;
  row.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - started_)
                      .count();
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
    std::lock_guard lock(mutex_);
    Command* last = queue_.empty() ? nullptr : &queue_.back();
    if (command.kind == Command::Kind::Rows && last != nullptr &&
        last->kind == Command::Kind::Rows && last->session == command.session) {
      last->text += command.text;
    } else {
      queue_.push_back(std::move(command));
    }
    urgent_ = urgent_ || urgent;
  }
  if (urgent) {
    wake_.notify_one();
  }
}

void Recorder::Write() {
  record::RecordingFile file;
  int session = 0;  // the one the file belongs to; 0: none
  for (;;) {
    std::deque<Command> work;
    bool quitting = false;
    {
      std::unique_lock lock(mutex_);
      const auto ready = [this] { return urgent_ || quit_; };
      if (session != 0) {
        wake_.wait_for(lock, kWriteEvery, ready);
      } else {
        wake_.wait(lock, ready);  // nothing is recorded before a Create
      }
      urgent_ = false;
      work.swap(queue_);
      quitting = quit_;
    }
    for (const Command& command : work) {
      std::string failure;
      switch (command.kind) {
        case Command::Kind::Create:
          session = command.session;
          failure = file.Create(command.text);
          break;
        case Command::Kind::Rows:
          // After a failure the session's rows are dropped: the file keeps what it had.
          if (command.session == session && file.IsOpen()) {
            failure = file.Write(command.text);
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
        Report(command.session, failure);
      }
    }
    if (quitting) {
      return;
    }
  }
}

void Recorder::Report(int session, const std::string& why) {
  bool quitting = false;
  {
    std::lock_guard lock(mutex_);
    quitting = quit_;
  }
  if (quitting) {
    // The window is going away and can show nothing any more.
    qCWarning(Diagnostics, "%s", why.c_str());
    return;
  }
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
