// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's wiring: the one window on the real platform. The application object must exist
// first: the window and the link's timers need it.

#include "platform/RealSeams.h"
#include "window/Main.h"

namespace app {

// Before the application object: how the program reaches the display. On X, Qt's shared-memory
// images make each repaint of a region the X server may still be reading wait for it first: a
// round trip, and two wake-ups, for every frame the In/Out page shows. Repaints this small go
// faster through the connection itself. An environment that sets QT_XCB_NO_MITSHM keeps its
// choice.
void PrepareDisplay();

struct Program {
  Program();

  // Before the window: the window frees its link on the way out, and the link still writes to
  // the port and stops its timers as it goes.
  platform::RealSeams seams;
  window::TForm1 Form1;
};

}  // namespace app
