// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The window on the offscreen platform, its link on the fakes: a port that records what is
// written, a clock moved by hand and timers fired by hand. Its message boxes are recorded, the
// ports it lists are given, and its file dialog answers with a given name.

#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/fakes/Fakes.h"
#include "tests/support/MessageBoxes.h"
#include "window/LogList.h"
#include "window/Main.h"

namespace support {

struct WindowOnFakes : fakes::FakeSeams {
  // The real boxes are for the one case that watches their own event loop.
  enum class Boxes { kRecorded, kReal };

  explicit WindowOnFakes(Boxes boxes = Boxes::kRecorded)
      : form(std::make_unique<window::TForm1>(
            [this] {
              auto made = std::make_unique<device::TLDInterface>(Seams());
              link = made.get();
              return made;
            },
            [this](const std::vector<std::string>& listed) { return ListPorts(listed); },
            boxes == Boxes::kReal ? window::MessageShower(window::ShowMessage)
                                  : window::MessageShower(messages.Shower()),
            [this](QWidget*) {
              ++recordingFileAsked;
              return recordingFile;
            })) {}

  // Connects through the button to a box that gives `answer` to the first greeting.
  void Connect(const char* answer = "$$$") {
    port.greetingReplies.push_back(fakes::Bytes(answer));
    QTest::mouseClick(form->Button2, Qt::LeftButton);
  }

  // The bytes arrive `afterMs` on, and the poll tick then takes them.
  void Feed(const device::ByteString& bytes, std::uint32_t afterMs = 0) {
    clock.Advance(afterMs);
    port.Feed(bytes);
    timers.Poll().Fire();
  }

  QStringList Log() const {
    QStringList lines;
    for (int row = 0; row < form->ListBox1->Count(); ++row) {
      lines << form->ListBox1->Line(row);
    }
    return lines;
  }

  // The port list: the window's own names, then the system's ports and entries.
  std::vector<std::string> systemPorts;
  std::vector<window::PortEntry> systemEntries;  // after systemPorts
  std::vector<std::string> listedAsked;          // the names the window passed last

  MessageBoxes messages;
  QString recordingFile;  // the file dialog's answer; empty is a cancel
  int recordingFileAsked = 0;
  device::TLDInterface* link = nullptr;  // the latest the window made
  std::unique_ptr<window::TForm1> form;

 private:
  std::vector<window::PortEntry> ListPorts(const std::vector<std::string>& listed) {
    listedAsked = listed;
    std::vector<window::PortEntry> entries;
    for (const std::string& name : listed) {
      entries.push_back({.name = name, .label = {}, .toolTip = {}});
    }
    for (const std::string& name : systemPorts) {
      entries.push_back({.name = name, .label = {}, .toolTip = {}});
    }
    entries.insert(entries.end(), systemEntries.begin(), systemEntries.end());
    return entries;
  }
};

}  // namespace support
