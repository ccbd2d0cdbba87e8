// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The serial ports this system has, for the window's port box.

#include <string>
#include <vector>

namespace platform {

// One entry of the port box's list.
struct ListedPort {
  std::string name;     // what picking it puts in the box: a name the link opens
  std::string label;    // what the list shows
  std::string toolTip;  // the full path, then what the system knows of the port, a line each
};

// What the system knows of a port; empty fields are unknown.
struct PortFacts {
  std::string name;
  std::string path;
  std::string description;
  std::string manufacturer;
  std::string serialNumber;
};

// An entry from what the system knows of a port.
ListedPort Describe(const PortFacts& facts);

// An entry for the announcement `path` of a running simulator, whose pseudo-terminal is `target`:
// it reads "Simulated box (NAME)", NAME the announcement's own name.
ListedPort DescribeAnnounced(const std::string& path, const std::string& target);

// The port box's list: `listed` first (names as the operator types them, such as "COM1"), then the
// other ports the system has, as names that open them: USB adapters and other ports Qt SerialPort
// finds, sorted, then the simulated boxes that announce themselves.
std::vector<ListedPort> ListPorts(const std::vector<std::string>& listed);

}  // namespace platform
