// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/EndSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <cstring>

#include "window/Diagnostics.h"

namespace app {

namespace {

// Carries a signal from its handler to the message loop as one byte, the signal's number, through
// a pipe. The constructor opens the pipe before it installs the handler, so the handler finds a
// write end to use; Received reads the byte, logs the name and calls `end_`. The pipe and the
// marks of handled signals are shared by the whole process, so one EndSignals may exist at a time.
struct Handled {
  int number;
  const char* name;
};
constexpr std::array kSignals = {Handled{SIGTERM, "SIGTERM"}, Handled{SIGINT, "SIGINT"},
                                 Handled{SIGHUP, "SIGHUP"}};

// Shared with the handler, which may touch nothing else.
std::array<volatile sig_atomic_t, kSignals.size()> handled{};
volatile sig_atomic_t writeEnd = -1;
int readEnd = -1;

void Restore() {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  // Only marked signals are reset, so one that was ignored at the start is left alone, and a
  // second call changes nothing.
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    if (handled[i] != 0) {
      handled[i] = 0;
      ::sigaction(kSignals[i].number, &fallback, nullptr);
    }
  }
}

void OnSignal(int number) {
  // The handler can interrupt code that is about to read errno, and the write may change it.
  const int saved = errno;
  Restore();
  const auto byte = static_cast<unsigned char>(number);
  // The pipe does not block; a byte already waiting says the same.
  [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
  errno = saved;
}

}  // namespace

EndSignals::EndSignals(std::function<void()> end) : end_(std::move(end)) {
  int ends[2] = {-1, -1};
  // On failure `notifier_` stays null, which tells the destructor that there is nothing to undo.
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    qCWarning(window::Diagnostics, "cannot watch for signals: %s", std::strerror(errno));
    return;
  }
  readEnd = ends[0];
  writeEnd = ends[1];
  notifier_ = new QSocketNotifier(readEnd, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &EndSignals::Received);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // Each of the three is held back while the handler runs, so none interrupts Restore halfway.
  for (const Handled& each : kSignals) {
    sigaddset(&action.sa_mask, each.number);
  }
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    struct sigaction before {};
    ::sigaction(kSignals[i].number, nullptr, &before);
    if (before.sa_handler != SIG_IGN) {
      // Marked before the handler is installed: a signal arriving at once must find the mark, or
      // Restore would skip it.
      handled[i] = 1;
      ::sigaction(kSignals[i].number, &action, nullptr);
    }
  }
}

EndSignals::~EndSignals() {
  if (notifier_ == nullptr) {
    return;
  }
  Restore();
  ::close(writeEnd);
  ::close(readEnd);
  writeEnd = -1;
  readEnd = -1;
}

void EndSignals::Received() {
  unsigned char number = 0;
  if (::read(readEnd, &number, 1) != 1) {
    return;
  }
  // Whatever else is in the pipe stays unread, so `end_` is not called twice.
  notifier_->setEnabled(false);
  for (const Handled& each : kSignals) {
    if (each.number == number) {
      qCWarning(window::Diagnostics, "%s: ending as when the window is closed", each.name);
    }
  }
  end_();
}

}  // namespace app
