// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AutomationCommands.h"

#include <QCheckBox>
#include <QPushButton>
#include <variant>
#include <vector>

#include "window/Main.h"
#include "window/PowerSlider.h"

namespace app {

namespace {

constexpr char kNotConnected[] = "not connected: connect first";

}  // namespace

AutomationCommands::AutomationCommands(window::TForm1& form) : form_(form) {}

bool AutomationCommands::Connected() const {
  return window::Tag(form_.Button2) == 1;
}

std::string AutomationCommands::Port() const {
  return form_.PortName().toStdString();
}

automation::Inputs AutomationCommands::ReadInputs() const {
  return form_.Frame();
}

automation::State AutomationCommands::ReadState() const {
  automation::State state;
  state.connected = Connected();
  state.port = Port();
  state.in = ReadInputs();
  for (int row = 0; row < automation::kOutputs; ++row) {
    state.outputs[static_cast<std::size_t>(row)] = {.on = form_.OutputOn(row)->isChecked(),
                                                    .level = form_.Power(row)->value(),
                                                    .dir = form_.OutputDirection(row)};
  }
  return state;
}

std::string AutomationCommands::Run(const automation::Request& request) {
  // The link's failures that the window shows as a message box are the command's failure too.
  std::vector<device::TLDError> errors;
  const QMetaObject::Connection heard =
      QObject::connect(&form_, &window::TForm1::ErrorRaised, [&errors](device::TLDError code) {
        if (code == device::leOpenPort || code == device::leNoContact ||
            code == device::leSendError) {
          errors.push_back(code);
        }
      });
  std::string why = RunOn(request);
  QObject::disconnect(heard);
  if (!errors.empty()) {
    why.clear();
    for (const device::TLDError code : errors) {
      why += (why.empty() ? "" : "; ") +
             std::string(device::ErrorMessages[static_cast<std::size_t>(code)]);
    }
  }
  return why;
}

std::string AutomationCommands::RunOn(const automation::Request& request) {
  const auto row = [](int n) { return n - 1; };
  if (const auto* output = std::get_if<automation::OutputRequest>(&request)) {
    if (!Connected()) {
      return kNotConnected;
    }
    form_.OutputOn(row(output->n))->setChecked(output->on);  // cbO1Click, as a click would
    return {};
  }
  if (const auto* power = std::get_if<automation::PowerRequest>(&request)) {
    if (!Connected()) {
      return kNotConnected;
    }
    form_.Power(row(power->n))->setValue(power->level);  // RxSlider1Change
    return {};
  }
  if (const auto* direction = std::get_if<automation::DirectionRequest>(&request)) {
    if (!Connected()) {
      return kNotConnected;
    }
    // Each click reverses the direction: only a button that shows the other one is clicked.
    if (form_.OutputDirection(row(direction->n)) != direction->dir) {
      form_.Direction(row(direction->n))->click();  // Button10Click
    }
    return {};
  }
  if (const auto* send = std::get_if<automation::SendRequest>(&request)) {
    if (!Connected()) {
      return kNotConnected;
    }
    form_.SendCommand(send->bytes);  // as btnSendClick does with the bytes it parsed
    return {};
  }
  if (std::holds_alternative<automation::AllOffRequest>(request)) {
    if (!Connected()) {
      return kNotConnected;
    }
    for (int output = 0; output < automation::kOutputs; ++output) {
      form_.OutputOn(output)->setChecked(false);
    }
    // Outputs switched on by raw bytes show no tick; the off command for all eight, the one that
    // Disconnect sends, reaches them too.
    form_.SendCommand({device::protocol::kClosing.begin(), device::protocol::kClosing.end()});
    return {};
  }
  if (const auto* connect = std::get_if<automation::ConnectRequest>(&request)) {
    // cbCommChange: while connected, the link drops and connects to the new port at once; when
    // that fails, its message box has been shown, and a second try would only show it again.
    const bool changed = connect->hasPort && Port() != connect->port;
    const bool tried = changed && Connected();
    if (changed) {
      form_.cbComm->setEditText(QString::fromStdString(connect->port));
    }
    if (form_.Reconnecting()) {
      form_.Button2->click();  // Button2Click: stops the attempts, so that this one is Connect
    }
    if (!Connected() && !tried) {
      form_.Button2->click();  // Button2Click: Connect
    }
    return Connected() ? std::string() : std::string("not connected");
  }
  if (std::holds_alternative<automation::DisconnectRequest>(request)) {
    if (Connected() || form_.Reconnecting()) {
      form_.Button2->click();  // Button2Click: Disconnect, which also stops the attempts
    }
    return {};
  }
  return "not a command";  // state and subscribe are the server's
}

}  // namespace app
