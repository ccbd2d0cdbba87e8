// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Program.h"

#include <QtGlobal>
#include <memory>
#include <string>
#include <vector>

#include "device/LD70909.h"
#include "platform/PortList.h"

namespace app {

namespace {

// Supplies the window with its two links to the real platform: a factory that builds the device
// interface over the real seams, and this port lister, which moves each platform entry into the
// window's own type.
std::vector<window::PortEntry> ListPorts(const std::vector<std::string>& listed) {
  std::vector<window::PortEntry> entries;
  for (platform::ListedPort& port : platform::ListPorts(listed)) {
    entries.push_back({.name = std::move(port.name),
                       .label = std::move(port.label),
                       .toolTip = std::move(port.toolTip)});
  }
  return entries;
}

}  // namespace

void PrepareDisplay() {
  if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) {
    qputenv("QT_XCB_NO_MITSHM", "1");
  }
}

// The factory holds `this`, so it must not be called after this Program is gone.
Program::Program()
    : Form1([this] { return std::make_unique<device::TLDInterface>(seams.Seams()); }, ListPorts) {}

}  // namespace app
