// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The serial ports this system has, for the window's port box.

#include <string>
#include <vector>

namespace platform {

// The ports the system has that are not already among `listed` (names as the operator types
// them, such as "COM1"), as names that open them: USB adapters and other ports Qt SerialPort
// finds, and the simulated boxes that announce themselves, sorted.
std::vector<std::string> OtherPorts(const std::vector<std::string>& listed);

}  // namespace platform
