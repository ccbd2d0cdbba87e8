// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SteadyTickCounter.h"

#include <chrono>

namespace platform {

std::uint32_t SteadyTickCounter::Now() {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  // Keeping the low 32 bits is the wrap the link expects of a tick counter.
  return static_cast<std::uint32_t>(ms);
}

}  // namespace platform
