// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The automation socket's commands, carried out on the window through the same handlers as the
// operator's clicks, so that the controls show what a script did and the box gets exactly the
// bytes a click would send. Runs on the window's thread.

#include <array>
#include <string>

#include "automation/Protocol.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace window {
class PowerSlider;
class TForm1;
}  // namespace window

namespace app {

class AutomationCommands {
 public:
  explicit AutomationCommands(window::TForm1& form);

  bool Connected() const;
  std::string Port() const;  // the port box's text, UTF-8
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
  // The page's columns, row 1 first, looked up by their names once.
  std::array<QCheckBox*, 8> inputOn_{};
  std::array<QLineEdit*, 8> inputValue_{};
  std::array<QLineEdit*, 8> inputAngle_{};
  std::array<QCheckBox*, 8> outputOn_{};
  std::array<window::PowerSlider*, 8> power_{};
  std::array<QPushButton*, 8> direction_{};
  QCheckBox* stop_ = nullptr;
};

}  // namespace app
