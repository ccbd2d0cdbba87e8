// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The link under test: a device link on a set of seams, with every event it raises recorded.
// One shape for every suite, whatever the seams: the fakes (FakeLink), the real platform on Qt
// timers (RealLink), the Win32 layer with timers run by hand (tests/windows).

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "device/LD70909.h"
#include "tests/fakes/Fakes.h"

namespace support {

// Records the link's events as short lines, in order: "log:<text>", "error:<code>", "connect",
// "disconnect", "data".
class EventLog {
 public:
  void Attach(device::TLDInterface& link) {
    static constexpr std::array<const char*, 6> kNames = {
        "leOpenPort", "leNoContact", "leSendError", "leChecksum", "leSynch", "leStopped"};
    link.OnError = [this](device::TLDError code) {
      lines.push_back(std::string("error:") + kNames.at(static_cast<std::size_t>(code)));
    };
    link.OnData = [this] { lines.emplace_back("data"); };
    link.OnConnect = [this] { lines.emplace_back("connect"); };
    link.OnDisconnect = [this] { lines.emplace_back("disconnect"); };
    link.OnLog = [this](const std::string& text) { lines.push_back("log:" + text); };
  }

  std::size_t Count(const std::string& line) const {
    return static_cast<std::size_t>(std::ranges::count(lines, line));
  }
  // Only the log texts.
  std::vector<std::string> Logs() const {
    std::vector<std::string> logs;
    for (const auto& line : lines) {
      if (line.starts_with("log:")) {
        logs.push_back(line.substr(4));
      }
    }
    return logs;
  }

  std::vector<std::string> lines;
};

// The seams come first, as a base, so that they outlive the link; the event log comes before
// the link, whose destructor still raises OnDisconnect into it. `link` is a pointer so that a test
// can destroy the link and look at the seams afterwards.
template <typename SeamsHolder>
struct LinkOn : SeamsHolder {
  explicit LinkOn(const std::string& portName = "COM1")
      : link(std::make_unique<device::TLDInterface>(this->Seams())) {
    events.Attach(*link);
    link->SetPortName(portName);
  }

  bool Saw(const std::string& line) const { return events.Count(line) > 0; }
  std::size_t Count(const std::string& line) const { return events.Count(line); }

  EventLog events;
  std::unique_ptr<device::TLDInterface> link;
};

// The link on the fakes: a clock moved by hand, timers fired by hand, a scripted port.
struct FakeLink : LinkOn<fakes::FakeSeams> {
  // Connects to a box that answers the first greeting with "$$$".
  void ConnectAnswered() {
    port.greetingReplies.push_back(fakes::Bytes("$$$"));
    link->Connect();
  }
  // One tick of the poll timer, the clock standing still.
  void Tick() { timers.Poll().Fire(); }
};

}  // namespace support
