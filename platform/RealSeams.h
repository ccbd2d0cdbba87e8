// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Everything the link needs of the real platform, held together so that it outlives the link.
// The Qt timers need an application object on the calling thread.

#include <memory>

#include "device/Seams.h"
#include "platform/QtTimers.h"
#include "platform/SerialPort.h"
#include "platform/SteadyTickCounter.h"

namespace platform {

struct RealSeams {
  std::unique_ptr<device::SerialPort> port = CreateSerialPort();
  SteadyTickCounter clock;
  QtTimerFactory timers;

  device::Seams Seams() { return {*port, clock, timers}; }
};

}  // namespace platform
