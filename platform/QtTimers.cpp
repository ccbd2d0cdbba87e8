// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/QtTimers.h"

#include <QTimer>

#include <algorithm>
#include <climits>

namespace platform {

namespace {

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

  void SetInterval(std::uint32_t ms) override {
    timer_.setInterval(static_cast<int>(std::min<std::uint32_t>(ms, INT_MAX)));
  }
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

}  // namespace

std::unique_ptr<device::Timer> QtTimerFactory::CreateTimer() {
  return std::make_unique<QtTimer>();
}

}  // namespace platform
