// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The automation socket's commands, carried out on the window through the same handlers as the
// operator's clicks, so that the controls show what a script did and the box gets exactly the
// bytes a click would send. Runs on the window's thread. What it reports of the inputs is the
// window's frame value, never a number read back out of a control's text.

#include <string>

#include "automation/Protocol.h"

namespace window {
class TForm1;
}  // namespace window

namespace app {

class AutomationCommands {
 public:
  explicit AutomationCommands(window::TForm1& form);

  bool Connected() const;
  std::string Port() const;  // the port the link opens, UTF-8
  automation::Inputs ReadInputs() const;
  automation::State ReadState() const;

  // Runs one command other than state and subscribe (the server answers those itself). Empty when
  // it went through, otherwise why not: the link is down for a command that needs it, or the link
  // raised an error that the window shows as a message box. A control already showing what is
  // asked runs no handler and sends nothing, as for a click that changes nothing.
  std::string Run(const automation::Request& request);

 private:
  std::string RunOn(const automation::Request& request);

  window::TForm1& form_;
};

}  // namespace app
