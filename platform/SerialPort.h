// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The real serial port of the operating system: termios on POSIX systems, the comm calls on
// Windows. See device::SerialPort for the contract of each call.

#include <memory>
#include <string>

#include "device/Seams.h"

namespace platform {

// Where the system keeps the stable names of USB serial adapters, after their maker, model and
// serial number: links to the device node, whatever name the adapter came back under.
inline constexpr char kStableNamesFolder[] = "/dev/serial/by-id";

// `stableNames`: the folder whose links StableName looks through (POSIX systems only).
std::unique_ptr<device::SerialPort> CreateSerialPort(
    const std::string& stableNames = kStableNamesFolder);

// The path the system opens for a port name. On POSIX systems a name that holds a "/" is a path
// and stays as given; "COM<n>" (n >= 1, any case) is /dev/ttyS<n-1>, after the convention of
// POSIX layers on Windows; any other name NAME is /dev/NAME. On Windows every name is passed on
// unchanged. Texts for the operator always show the name as given, never this path.
std::string SystemPortPath(const std::string& name);

#ifndef _WIN32
// The hint for a device that refused this user: the device's owner and group by name, and its
// mode bits. It names the group to join only where that would help: a group other than root
// that may both read and write the device.
std::string PermissionHint(const std::string& name, const std::string& owner,
                           const std::string& group, unsigned mode);
#endif

}  // namespace platform
