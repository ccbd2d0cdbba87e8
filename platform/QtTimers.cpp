// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/QtTimers.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#ifndef _WIN32
#include <poll.h>
#include <sys/ioctl.h>
#endif

#include <algorithm>
#include <chrono>
#include <climits>
#include <functional>

namespace platform {

namespace {

int Milliseconds(std::uint32_t ms) {
  return static_cast<int>(std::min<std::uint32_t>(ms, INT_MAX));
}

class QtTimer final : public device::Timer {
 public:
  // A coarse timer may be moved by up to 5% to batch wake-ups, which is fine for the 1900 ms
  // keep-alive, but the 1 ms poll needs every tick the platform can give.
  QtTimer() { timer_.setTimerType(Qt::PreciseTimer); }

  void SetEnabled(bool enabled) override {
    if (!enabled) {
      timer_.stop();
    } else if (!timer_.isActive()) {
      // QTimer::start restarts a running timer; the link expects enabling twice to change nothing.
      timer_.start();
    }
  }
  bool Enabled() const override { return timer_.isActive(); }

  void SetInterval(std::uint32_t ms) override { timer_.setInterval(Milliseconds(ms)); }
  std::uint32_t Interval() const override { return static_cast<std::uint32_t>(timer_.interval()); }

  // A new connection per handler, not a stored std::function called from one lambda: Qt keeps a
  // slot alive while it runs, so a handler may replace itself safely.
  void SetHandler(std::function<void()> handler) override {
    QObject::disconnect(connection_);
    if (handler) {
      connection_ = QObject::connect(&timer_, &QTimer::timeout, std::move(handler));
    }
  }

 private:
  QTimer timer_;
  QMetaObject::Connection connection_;
};

// Whether a read would return bytes now. A port that has hung up polls readable and has none
// (or refuses the question, which comes to the same).
bool BytesWaiting([[maybe_unused]] int handle) {
#ifdef _WIN32
  return false;  // no readiness handles there: never asked
#else
  int count = 0;
  return ::ioctl(handle, FIONREAD, &count) == 0 && count > 0;
#endif
}

// Whether a write would take bytes now. A port that has hung up polls writable and takes none.
bool TakesBytes([[maybe_unused]] int handle) {
#ifdef _WIN32
  return false;  // no readiness handles there: never asked
#else
  pollfd ready{.fd = handle, .events = POLLOUT, .revents = 0};
  return ::poll(&ready, 1, 0) == 1 && (ready.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0 &&
         (ready.revents & POLLOUT) != 0;
#endif
}

// A timer paced by the port (see QtTimers.h), for reading or for writing: `ready` tells whether
// the notifier's activation means the port can be used now, or that it has hung up, and
// `afterDeadline` what it does when a deadline tick leaves it enabled. `deadline_`
// is the only QTimer: the quiet deadline while the notifier listens, the plain interval otherwise.
// The deadline is not moved on every activation, many times a second: when it comes due, it checks
// when the port was last ready and, if that was less than the quiet time ago, waits out the rest.
class PortPacedTimer final : public QObject, public device::Timer {
 public:
  enum class AfterDeadline { kPollOnInterval, kWaitAgain };

  PortPacedTimer(device::SerialPort& port, std::uint32_t quietMs, QSocketNotifier::Type type,
                 bool (*ready)(int handle), AfterDeadline afterDeadline)
      : port_(port),
        deadlineMs_(quietMs + 1),
        ready_(ready),
        afterDeadline_(afterDeadline),
        notifier_(type) {
    deadline_.setTimerType(Qt::PreciseTimer);
    notifier_.setEnabled(false);
    connect(&notifier_, &QSocketNotifier::activated, this, [this] { Ready(); });
    connect(&deadline_, &QTimer::timeout, this, [this] { DeadlinePassed(); });
  }

  void SetEnabled(bool enabled) override {
    if (enabled == enabled_) {
      return;
    }
    enabled_ = enabled;
    ++switches_;
    if (!enabled) {
      deadline_.stop();
      notifier_.setEnabled(false);
      return;
    }
    // Asked now, not when made: the port is open only while the link is up.
    handle_ = port_.ReadinessHandle();
    if (handle_ < 0) {
      quiet_ = false;
      deadline_.start(Milliseconds(intervalMs_));
      return;
    }
    notifier_.setSocket(handle_);  // leaves it disabled
    notifier_.setEnabled(true);
    StartQuiet();
  }
  bool Enabled() const override { return enabled_; }

  void SetInterval(std::uint32_t ms) override { intervalMs_ = ms; }
  std::uint32_t Interval() const override { return intervalMs_; }
  void SetHandler(std::function<void()> handler) override { handler_ = std::move(handler); }

 private:
  using Clock = std::chrono::steady_clock;

  void StartQuiet() {
    quiet_ = true;
    lastReady_ = Clock::now();
    deadline_.start(Milliseconds(deadlineMs_));
  }

  void Ready() {
    const bool waiting = ready_(handle_);
    if (!waiting) {
      // Hung up: ready for ever with nothing to read or write, so listening on would spin.
      notifier_.setEnabled(false);
    }
    if (Tick() && waiting) {
      if (quiet_) {
        lastReady_ = Clock::now();
      } else {
        StartQuiet();
      }
    }
  }

  void DeadlinePassed() {
    if (quiet_) {
      const auto due = lastReady_ + std::chrono::milliseconds(deadlineMs_);
      if (const auto now = Clock::now(); now < due) {
        // Rounded up, so that the deadline never ticks early.
        deadline_.start(Milliseconds(static_cast<std::uint32_t>(
            std::chrono::ceil<std::chrono::milliseconds>(due - now).count())));
        return;
      }
    }
    if (Tick() && handle_ >= 0) {
      // Still enabled after the deadline, so the port was not gone after all: listen again, and
      // poll on the interval until the port wakes it, or give it another quiet time.
      notifier_.setEnabled(true);
      if (afterDeadline_ == AfterDeadline::kWaitAgain) {
        StartQuiet();
      } else {
        quiet_ = false;
        deadline_.start(Milliseconds(intervalMs_));
      }
    }
  }

  // Runs the handler; whether the timer is still enabled, as it was, afterwards: the handler may
  // stop it, and a message box it opens may even let the link go down and up again, or free it.
  // A copy of the handler, so that it may replace itself while it runs.
  bool Tick() {
    const QPointer<PortPacedTimer> alive(this);
    const unsigned switches = switches_;
    if (const auto handler = handler_) {
      handler();
    }
    return alive && enabled_ && switches_ == switches;
  }

  device::SerialPort& port_;
  const std::uint32_t deadlineMs_;
  bool (*const ready_)(int handle);
  const AfterDeadline afterDeadline_;
  std::uint32_t intervalMs_ = 0;
  bool enabled_ = false;
  unsigned switches_ = 0;  // counts SetEnabled's changes
  int handle_ = -1;
  // Whether `deadline_` is the quiet deadline, which runs from `lastReady_`.
  bool quiet_ = false;
  Clock::time_point lastReady_;
  std::function<void()> handler_;
  QSocketNotifier notifier_;
  QTimer deadline_;
};

}  // namespace

std::unique_ptr<device::Timer> QtTimerFactory::CreateTimer() {
  return std::make_unique<QtTimer>();
}

std::unique_ptr<device::Timer> QtTimerFactory::CreatePollTimer(device::SerialPort& port,
                                                               std::uint32_t silenceMs) {
  return std::make_unique<PortPacedTimer>(port, silenceMs, QSocketNotifier::Read, BytesWaiting,
                                          PortPacedTimer::AfterDeadline::kPollOnInterval);
}

std::unique_ptr<device::Timer> QtTimerFactory::CreateWriteTimer(device::SerialPort& port,
                                                                std::uint32_t stallMs) {
  return std::make_unique<PortPacedTimer>(port, stallMs, QSocketNotifier::Write, TakesBytes,
                                          PortPacedTimer::AfterDeadline::kWaitAgain);
}

}  // namespace platform
