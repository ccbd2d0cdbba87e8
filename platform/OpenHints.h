// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one-line hints for a port that cannot be opened, shared by the ports of every system so
// that the operator reads the same words everywhere. They name the port as the operator gave it.

#include <string>

#include "device/Seams.h"

namespace platform {

inline std::string InUseHint(const std::string& name) {
  return name + " is in use by another program; close that program and connect again.";
}

// A name that names no port at all. USB adapters come and go, so their names get a reminder.
inline std::string NoPortReason(const std::string& name) {
  if (name.empty()) {
    return "No port is named: type one or pick one from the list.";
  }
  const std::string last = name.substr(name.find_last_of("/\\") + 1);
  const bool usb = last.starts_with("ttyUSB") || last.starts_with("ttyACM");
  return "There is no port " + name + "." +
         (usb ? " Check that the USB adapter is plugged in." : "");
}

// A refusal the operator can mend: the hint is the log's line and the reason beside the message.
inline device::SerialPort::OpenResult Refused(const std::string& hint) {
  return {.opened = false, .detail = hint, .reason = hint};
}

}  // namespace platform
