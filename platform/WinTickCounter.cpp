// SPDX-License-Identifier: GPL-3.0-or-later
// The tick counter on Windows: GetTickCount is already the unsigned 32-bit millisecond count that
// wraps after 49.7 days, which is exactly what the link's elapsed-time arithmetic expects. Its
// resolution is the system timer's (10 to 16 ms by default), well inside every time-out the link
// keeps.

#include <windows.h>

#include "platform/SteadyTickCounter.h"

namespace platform {

std::uint32_t SteadyTickCounter::Now() {
  return ::GetTickCount();
}

}  // namespace platform
