// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/FileWriter.h"

#include <algorithm>
#include <chrono>

#include "window/Diagnostics.h"

namespace window {

namespace {

// With the time a write and its sync take on top, text is at most half a second old when it
// reaches the disk.
constexpr auto kWriteEvery = std::chrono::milliseconds(300);
constexpr auto kExitWait = std::chrono::seconds(3);

}  // namespace

FileWriter::FileWriter(Opening opening, const FileMaker& makeFile)
    : shared_(std::make_shared<Shared>()),
      writer_([shared = shared_, file = makeFile(), opening, this] {
        Run(shared, *file, opening, this);
      }) {}

FileWriter::~FileWriter() {
  Close();
  std::unique_lock lock(shared_->mutex);
  shared_->quit = true;
  shared_->wake.notify_one();
  if (!shared_->finished.wait_for(lock, kExitWait, [this] { return shared_->done; })) {
    qCWarning(Diagnostics,
              "the writer did not finish writing to %s within %lld s; the program ends without "
              "it, and what it had not yet written is lost",
              path_.c_str(), static_cast<long long>(kExitWait.count()));
    writer_.detach();
    return;
  }
  lock.unlock();
  writer_.join();
}

void FileWriter::Open(const std::string& path) {
  Close();
  open_ = true;
  ++session_;
  path_ = path;
  Push({Command::Kind::kOpen, session_, path}, true);
}

void FileWriter::Write(std::string text) {
  if (open_) {
    Push({Command::Kind::kText, session_, std::move(text)}, false);
  }
}

void FileWriter::Close() {
  if (!open_) {
    return;
  }
  open_ = false;
  Push({Command::Kind::kClose, session_, {}}, true);
}

void FileWriter::Push(Command command, bool urgent) {
  {
    std::lock_guard lock(shared_->mutex);
    auto& queue = shared_->queue;
    Command* last = queue.empty() ? nullptr : &queue.back();
    if (command.kind == Command::Kind::kText && last != nullptr &&
        last->kind == Command::Kind::kText && last->session == command.session) {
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
void FileWriter::Run(const std::shared_ptr<Shared>& shared, record::RecordingFile& file,
                     Opening opening, FileWriter* owner) {
  int session = 0;  // the one the file belongs to; 0: none
  // Counted from the last time the text was taken, not from when its write ended, so that a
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
        shared->wake.wait(lock, ready);  // nothing is written before an Open
      }
      due = std::max(due + kWriteEvery, std::chrono::steady_clock::now());
      shared->urgent = false;
      work.swap(shared->queue);
      quitting = shared->quit;
    }
    for (const Command& command : work) {
      std::string failure;
      switch (command.kind) {
        case Command::Kind::kOpen:
          session = command.session;
          failure =
              opening == Opening::kCreate ? file.Create(command.text) : file.Append(command.text);
          due = std::chrono::steady_clock::now() + kWriteEvery;
          break;
        case Command::Kind::kText:
          // After a failure the session's text is dropped: the file keeps what it had.
          if (command.session == session && file.IsOpen()) {
            failure = file.Write(command.text);
          }
          break;
        case Command::Kind::kClose:
          if (command.session == session) {
            failure = file.Close();
            session = 0;
          }
          break;
      }
      if (command.session == session) {
        shared->bytes = file.Size();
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

void FileWriter::Report(int session, const std::string& why) {
  QMetaObject::invokeMethod(
      this,
      [this, session, text = QString::fromStdString(why)] {
        if (session == session_ && open_) {
          open_ = false;
        }
        emit Failed(text);
      },
      Qt::QueuedConnection);
}

}  // namespace window
