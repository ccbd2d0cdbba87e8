// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AutomationCommands.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <variant>
#include <vector>

#include "window/Main.h"
#include "window/PowerSlider.h"

namespace app {

namespace {

constexpr char kNotConnected[] = "not connected: connect first";

template <typename T>
T* Control(const window::TForm1& form, const QString& name) {
  T* control = form.findChild<T*>(name);
  Q_ASSERT(control != nullptr);
  return control;
}

template <typename T>
std::array<T*, 8> Column(const window::TForm1& form, const char* prefix, int first = 1) {
  std::array<T*, 8> column{};
  for (int row = 0; row < 8; ++row) {
    column[static_cast<std::size_t>(row)] =
        Control<T>(form, QString::fromLatin1(prefix) + QString::number(row + first));
  }
  return column;
}

}  // namespace

AutomationCommands::AutomationCommands(window::TForm1& form)
    : form_(form),
      inputOn_(Column<QCheckBox>(form, "cbIn")),
      inputValue_(Column<QLineEdit>(form, "edIn")),
      inputAngle_(Column<QLineEdit>(form, "edInA")),
      outputOn_(Column<QCheckBox>(form, "cbO")),
      power_(Column<window::PowerSlider>(form, "RxSlider")),
      direction_(Column<QPushButton>(form, "Button", 10)),
      stop_(Control<QCheckBox>(form, "cbStopInd")) {}

bool AutomationCommands::Connected() const {
  return window::Tag(form_.Button2) == 1;
}

std::string AutomationCommands::Port() const {
  return form_.cbComm->currentText().toStdString();
}

automation::Inputs AutomationCommands::ReadInputs() const {
  automation::Inputs in;
  for (std::size_t i = 0; i < in.inputs.size(); ++i) {
    in.inputs[i] = {.on = inputOn_[i]->isChecked(),
                    .value = inputValue_[i]->text().toInt(),
                    .angle = inputAngle_[i]->text().toInt()};
  }
  in.stop = stop_->isChecked();
  return in;
}

automation::State AutomationCommands::ReadState() const {
  automation::State state;
  state.connected = Connected();
  state.port = Port();
  state.in = ReadInputs();
  for (std::size_t i = 0; i < state.outputs.size(); ++i) {
    state.outputs[i] = {.on = outputOn_[i]->isChecked(),
                        .level = power_[i]->value(),
                        .dir = direction_[i]->text() == "L" ? device::dirLeft : device::dirRight};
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
  const auto row = [](int n) { return static_cast<std::size_t>(n - 1); };
  if (const auto* output = std::get_if<automation::OutputRequest>(&request)) {
    if (!Connected()) {
      return kNotConnected;
    }
    outputOn_[row(output->n)]->setChecked(output->on);  // cbO1Click, as a click would
    return {};
  }
  if (const auto* power = std::get_if<automation::PowerRequest>(&request)) {
    if (!Connected()) {
      return kNotConnected;
    }
    power_[row(power->n)]->setValue(power->level);  // RxSlider1Change
    return {};
  }
  if (const auto* direction = std::get_if<automation::DirectionRequest>(&request)) {
    if (!Connected()) {
      return kNotConnected;
    }
    QPushButton* button = direction_[row(direction->n)];
    // Each click reverses the direction: only a button that shows the other one is clicked.
    if ((button->text() == "L") != (direction->dir == device::dirLeft)) {
      button->click();  // Button10Click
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
    for (QCheckBox* box : outputOn_) {
      box->setChecked(false);
    }
    // Outputs switched on by raw bytes show no tick; the off command for all eight, the one that
    // Disconnect sends, reaches them too.
    form_.SendCommand({0x90, 0xFF});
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
    if (!Connected() && !tried) {
      form_.Button2->click();  // Button2Click: Connect
    }
    return Connected() ? std::string() : std::string("not connected");
  }
  if (std::holds_alternative<automation::DisconnectRequest>(request)) {
    if (Connected()) {
      form_.Button2->click();  // Button2Click: Disconnect
    }
    return {};
  }
  return "not a command";  // state and subscribe are the server's
}

}  // namespace app
