// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Program.h"

#include <memory>

#include "device/LD70909.h"
#include "platform/PortList.h"

namespace app {

Program::Program()
    : Form1([this] { return std::make_unique<device::TLDInterface>(seams.Seams()); },
            platform::OtherPorts) {}

}  // namespace app
