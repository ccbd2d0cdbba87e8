// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The simulator's face on its terminal: news scrolls up line by line above one status line that
// is rewritten in place. Where standard input is a terminal too, the operator types on a line of
// its own below the status line, with line editing and history (GNU Readline), so that neither
// runs into the other; Ctrl+D there ends the simulator as "quit" does.
//
// Elsewhere nothing is read from the terminal: where only standard output is one, the status line
// is rewritten in place; where it is a pipe, each status and each line is a line of its own, for
// the scripts and tests that read it. Standard input is then read as it comes (a pipe, a file),
// and its end leaves the simulator serving.

#include <optional>
#include <string>
#include <vector>

namespace sim {

// Writes `text` to standard output at once: the demo and the tests read it through a pipe.
void Say(const std::string& text);

class Screen {
 public:
  Screen();
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  void Line(const std::string& text);
  void Status(const std::string& status);

  // Called when standard input is readable: the lines finished since, or nothing once its end
  // has come. Nothing is read on a terminal until the first status line is shown.
  std::optional<std::vector<std::string>> Read();
  // Whether the end of standard input means the operator asked to stop.
  bool EndOfInputQuits() const { return editing_; }

 private:
  void Redisplay();

  bool terminal_;
  bool editing_;
  bool prompting_ = false;
  std::string status_;
  std::string typed_;  // what came through a pipe and has no end of line yet
};

}  // namespace sim
