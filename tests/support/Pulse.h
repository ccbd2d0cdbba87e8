// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How long the thread was held: the longest gap between the ticks of a 1 ms timer on it, while
// its event loop runs. A figure for a test to report, not to assert on.

#include <QObject>
#include <QTimer>
#include <algorithm>
#include <chrono>

namespace support {

class Pulse {
 public:
  Pulse() {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const auto now = Clock::now();
      longest_ = std::max(longest_, now - last_);
      last_ = now;
    });
    timer_.start(1);
  }
  long long LongestMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(longest_).count();
  }

 private:
  using Clock = std::chrono::steady_clock;
  QTimer timer_;
  Clock::time_point last_ = Clock::now();
  Clock::duration longest_{};
};

}  // namespace support
