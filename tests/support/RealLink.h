// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A device link on the real platform: the termios port, the steady tick counter and Qt timers
// (which need a QCoreApplication on the calling thread).

#include <string>

#include "device/LD70909.h"
#include "platform/RealSeams.h"

namespace support {

struct RealLink {
  explicit RealLink(const std::string& portName) { link.SetPortName(portName); }

  platform::RealSeams seams;
  device::TLDInterface link{seams.Seams()};
};

}  // namespace support
