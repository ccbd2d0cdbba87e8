// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Timers for the link where there is no event loop: RunUntil is the loop. It fires each enabled
// timer once a full interval has passed on the tick counter and sleeps 1 ms between rounds, as a
// message loop that idles between timer messages would.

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

  // Runs the timers until `done` holds or `limitMs` have passed; returns done().
  bool RunUntil(const std::function<bool()>& done, std::uint32_t limitMs);

 private:
  class LoopTimer;
  device::TickCounter& clock_;
  std::vector<LoopTimer*> timers_;  // alive ones, in the order made
};

}  // namespace support
