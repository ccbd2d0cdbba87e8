// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "device/Seams.h"

namespace platform {

// The system's millisecond tick counter, immune to changes of the wall clock: GetTickCount on
// Windows, std::chrono::steady_clock cut to 32 bits elsewhere.
class SteadyTickCounter : public device::TickCounter {
 public:
  std::uint32_t Now() override;
};

}  // namespace platform
