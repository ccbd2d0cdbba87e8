// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The window as the operator has it, on the real serial layer and Qt timers, with its own port.
// Only the message box is replaced, by a recorder: a modal box would wait for a click.

#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "platform/RealSeams.h"
#include "sim/BoxCore.h"
#include "tests/support/MessageBoxes.h"
#include "window/LogList.h"
#include "window/Main.h"

namespace support {

// Long enough for a loaded machine; the tests wait for what they expect, not for the time.
inline constexpr int kWaitMs = 5000;

// A box that sends what the test tells it, without the scenario's changing inputs.
inline sim::Settings ManualBox() {
  sim::Settings settings;
  settings.scenario = false;
  return settings;
}

// One operator's window with its own serial port.
struct Station {
  // `stableNames`: the folder where the port looks for its stable name.
  explicit Station(const std::string& stableNames = platform::kStableNamesFolder)
      : seams{.port = platform::CreateSerialPort(stableNames), .clock = {}, .timers = {}},
        form([this] { return std::make_unique<device::TLDInterface>(seams.Seams()); }, {},
             messages.Shower()) {
    messages.during = [this] { connectedAtMessage.push_back(window::Tag(form.Button2) == 1); };
  }

  // Types the port's path while disconnected, which only stores it, then clicks Connect.
  void ConnectTo(const std::string& path) {
    form.cbComm->setEditText(QString::fromStdString(path));
    QTest::mouseClick(form.Button2, Qt::LeftButton);
  }
  bool Connected() const { return form.Button2->text() == "Disconnect"; }
  QStringList Log() const {
    QStringList lines;
    for (int row = 0; row < form.ListBox1->Count(); ++row)
      lines << form.ListBox1->Line(row);
    return lines;
  }

  platform::RealSeams seams;
  MessageBoxes messages;
  std::vector<bool> connectedAtMessage;  // beside each message box
  window::TForm1 form;
};

}  // namespace support
