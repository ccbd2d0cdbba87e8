// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The simulator's face on a terminal: the commands typed on standard input, and the status line
// that shows the box's state and its eight outputs.

#include <string>
#include <string_view>

#include "sim/BoxCore.h"

namespace sim {

class Console {
 public:
  explicit Console(Controls& box) : box_(box) {}

  // Runs one line typed by the operator; returns what to tell them, possibly nothing. Resume
  // may throw std::system_error (no fresh pseudo-terminal to be had).
  std::string Execute(std::string_view line);
  bool QuitRequested() const { return quit_; }

 private:
  Controls& box_;
  bool quit_ = false;
};

// One line, such as "awake | 1 ON 7R | 2 off 7R | ...".
std::string StatusLine(const Snapshot& box);

// What to show of one item received, or nothing: greetings and unknown bytes; commands and
// keep-alives show in the status line.
std::string ReceivedLine(const Received& item);

}  // namespace sim
