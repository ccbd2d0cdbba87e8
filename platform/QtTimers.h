// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The link's timers on QTimer: their ticks come from the event loop of the thread that makes
// them, which must run a Qt event loop (the window's thread in the program).
//
// The poll timer is paced by the port where the port offers a readiness handle (termios): instead
// of a tick every millisecond, which wakes the program a thousand times a second to find nothing
// most of the time, it ticks
//   - when the port's descriptor polls readable (a QSocketNotifier), so bytes are read as soon as
//     they arrive, and
//   - on a deadline, silenceMs + 1 ms after the last tick that found bytes waiting (a precise
//     QTimer, never early), so that a silent box is noticed at the same moment as by the plain
//     poll: the first tick after more than silenceMs without a byte.
// Each tick is one call of the handler, which makes its one read, just as on a plain tick. A
// port that has hung up polls readable for ever with nothing to read: a tick that finds it so
// stops listening, and the deadline, left where the last bytes set it, ends the link. Should the
// deadline tick leave the link up all the same, the timer listens again and polls on its
// interval until the port wakes it with bytes. Where the port offers no handle (Windows, without
// overlapped reads), the poll timer is a plain timer ticking on its interval.
//
// The write timer, which the link enables only while bytes wait, is paced the same way by the
// port's write readiness: it ticks when the descriptor polls writable (the kernel's buffer has
// drained enough to take more), and on a deadline stallMs + 1 ms after the last tick at which it
// was, so that a port that takes nothing is noticed on time. The link may allow the port longer
// (the line time of a large piece it took): a deadline tick that leaves the timer enabled starts
// another such deadline, rather than the interval's poll, for a port that drains slowly takes
// more only once it has sent a good part of what it holds. A port that has hung up polls
// writable for ever and takes nothing: a tick that finds it so stops listening, and the deadline
// tells the link. Without a handle it too is a plain timer on its interval.

#include <cstdint>
#include <memory>

#include "device/Seams.h"

namespace platform {

class QtTimerFactory : public device::TimerFactory {
 public:
  std::unique_ptr<device::Timer> CreateTimer() override;
  std::unique_ptr<device::Timer> CreatePollTimer(device::SerialPort& port,
                                                 std::uint32_t silenceMs) override;
  std::unique_ptr<device::Timer> CreateWriteTimer(device::SerialPort& port,
                                                  std::uint32_t stallMs) override;
};

}  // namespace platform
