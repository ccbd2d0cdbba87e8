// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Waiting in tests that run the real Qt timers: the event loop must keep turning while a test
// waits for what the link does on its own.

#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <functional>

namespace support {

// Runs the event loop until `done` holds, checked every millisecond; a generous guard ends a
// wait for what never comes. Returns whether `done` holds.
inline bool RunUntil(const std::function<bool()>& done,
                     std::chrono::milliseconds guard = std::chrono::seconds(10)) {
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (done()) {
      loop.quit();
    }
  });
  QTimer::singleShot(guard, &loop, &QEventLoop::quit);
  check.start(1);
  loop.exec();
  return done();
}

}  // namespace support
