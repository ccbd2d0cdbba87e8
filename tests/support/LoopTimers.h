// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Timers for the link on the real clock where there is no Qt event loop (the Windows link test,
// which runs under Wine without Qt): RunUntil here is the loop, where support::RunUntil
// (RunUntil.h) turns Qt's. Both wait the same way: until `done` holds, or a generous guard for
// what never comes. It fires each enabled timer once a full interval has passed on the tick
// counter and sleeps 1 ms between rounds, as a message loop that idles between timer messages
// would.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "device/Seams.h"

namespace support {

class LoopTimers : public device::TimerFactory {
 public:
  explicit LoopTimers(device::TickCounter& clock) : clock_(clock) {}
  std::unique_ptr<device::Timer> CreateTimer() override;

  // Runs the timers until `done` holds or `guard` has passed; returns done().
  bool RunUntil(const std::function<bool()>& done,
                std::chrono::milliseconds guard = std::chrono::seconds(10));

 private:
  class LoopTimer;
  device::TickCounter& clock_;
  std::vector<LoopTimer*> timers_;  // alive ones, in the order made
};

}  // namespace support
