#pragma once

// A device link on the real platform: the termios port, the steady tick counter and Qt timers
// (which need a QCoreApplication on the calling thread).

#include <memory>
#include <string>

#include "device/LD70909.h"
#include "platform/QtTimers.h"
#include "platform/SerialPort.h"
#include "platform/SteadyTickCounter.h"

namespace support {

struct RealLink {
  explicit RealLink(const std::string& portName) { link.SetPortName(portName); }

  std::unique_ptr<device::SerialPort> port = platform::CreateSerialPort();
  platform::SteadyTickCounter clock;
  platform::QtTimerFactory timers;
  device::TLDInterface link{{*port, clock, timers}};
};

}  // namespace support
