// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's wiring: the one window on the real platform. The application object must exist
// first: the window and the link's timers need it.

#include "platform/RealSeams.h"
#include "window/Main.h"

namespace app {

struct Program {
  Program();

  // Before the window: the window frees its link on the way out, and the link still writes to
  // the port and stops its timers as it goes.
  platform::RealSeams seams;
  window::TForm1 Form1;
};

}  // namespace app
