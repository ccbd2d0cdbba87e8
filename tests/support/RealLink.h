// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The link under test on the real platform: the termios port, the steady tick counter and Qt
// timers (which need a QCoreApplication on the calling thread).

#include "platform/RealSeams.h"
#include "tests/support/Link.h"

namespace support {

using RealLink = LinkOn<platform::RealSeams>;

}  // namespace support
