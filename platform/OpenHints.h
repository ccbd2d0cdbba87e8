// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one-line hints for a port that cannot be opened, shared by the ports of every system so
// that the operator reads the same words everywhere. They name the port as the operator gave it.

#include <cstddef>
#include <string>
#include <utility>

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

inline std::string TooLongReason(const std::string& name) {
  return "The port name is too long for the system: " + std::to_string(name.size()) + " bytes.";
}

// Why `name` can name no port before anything is looked up, or nothing. The system takes a NUL
// for the end of the name and would open another port; a path longer than the `maxPathBytes` the
// system takes would be refused or cut. `pathBytes` is the length of the name's path.
inline std::string NameProblem(const std::string& name, std::size_t pathBytes,
                               std::size_t maxPathBytes) {
  if (name.find('\0') != std::string::npos) {
    return "A port name cannot hold a NUL character.";
  }
  if (pathBytes > maxPathBytes) {
    return TooLongReason(name);
  }
  return {};
}

// What a name leads to when that cannot be a serial port.
enum class NotAPort { kFolder, kRegularFile, kPipe, kSocket, kOtherDevice };

inline std::string NotAPortReason(const std::string& name, NotAPort what) {
  switch (what) {
    case NotAPort::kFolder:
      return name + " is a folder, not a serial port.";
    case NotAPort::kRegularFile:
      return name + " is a regular file, not a serial port.";
    case NotAPort::kPipe:
      return name + " is a pipe, not a serial port.";
    case NotAPort::kSocket:
      return name + " is a socket, not a serial port.";
    case NotAPort::kOtherDevice:
      break;
  }
  return name + " is not a serial port.";
}

// A failure whose log line the link writes itself; the reason goes beside the message alone.
inline device::SerialPort::OpenResult NotOpened(std::string reason) {
  return {.opened = false, .detail = {}, .reason = std::move(reason)};
}

// A refusal the operator can mend: the hint is the log's line and the reason beside the message.
inline device::SerialPort::OpenResult Refused(const std::string& hint) {
  return {.opened = false, .detail = hint, .reason = hint};
}

}  // namespace platform
