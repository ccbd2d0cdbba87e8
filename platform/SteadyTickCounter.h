#pragma once

#include <cstdint>

#include "device/Seams.h"

namespace platform {

// Milliseconds of std::chrono::steady_clock, cut to 32 bits: immune to changes of the wall clock.
class SteadyTickCounter : public device::TickCounter {
 public:
  std::uint32_t Now() override;
};

}  // namespace platform
