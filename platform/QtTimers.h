// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The link's timers on QTimer: their ticks come from the event loop of the thread that makes
// them, which must run a Qt event loop (the window's thread in the program).

#include <memory>

#include "device/Seams.h"

namespace platform {

class QtTimerFactory : public device::TimerFactory {
 public:
  std::unique_ptr<device::Timer> CreateTimer() override;
};

}  // namespace platform
