// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one-line hints for a port that cannot be opened, shared by the ports of every system so
// that the operator reads the same words everywhere. They name the port as the operator gave it.

#include <string>

namespace platform {

inline std::string InUseHint(const std::string& name) {
  return name + " is in use by another program; close that program and connect again.";
}

}  // namespace platform
