// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/Console.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <sstream>
#include <vector>

namespace sim {

namespace {

// Turns typed lines into calls on the box, and the box's state back into text. Execute splits a
// line into words, takes the first as the verb, checks the rest with small parsers that give
// nullopt for a bad word, and then calls a method of the controls. A change to an input or to the
// faults starts from a fresh snapshot, whose struct is edited and handed back whole, so the other
// fields keep their values. StatusLine and ReceivedLine only format what they are given.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while ((at = line.find_first_not_of(" \t\r", at)) != line.npos) {
    // The last word may have no blank after it; find_first_of then gives npos, which min cuts to
    // the line's size. "on 3" gives [0, 2) and [3, 4). The views point into the line and must not
    // outlive it.
    const std::size_t end = std::min(line.find_first_of(" \t\r", at), line.size());
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

std::optional<int> Integer(std::string_view text, int min, int max) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // A missing word arrives here as an empty view and is refused, as is a number with something
  // behind it, such as "3x".
  if (text.empty() || error != std::errc{} || stop != end || value < min || value > max) {
    return std::nullopt;
  }
  return value;
}

std::optional<double> Rate(std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // A negated range, so that NaN, which from_chars reads from "nan", is refused: its comparisons
  // are false.
  if (text.empty() || error != std::errc{} || stop != end || !(value >= 0 && value <= 1)) {
    return std::nullopt;
  }
  return value;
}

std::optional<bool> OnOff(std::string_view text) {
  if (text == "on") {
    return true;
  }
  if (text == "off") {
    return false;
  }
  return std::nullopt;
}

constexpr std::string_view kCommands =
    "commands: in N VALUE | on N | off N | turn N STEPS | press | release | scenario on|off |\n"
    "          silent | hangup | resume | answer on|off | late MS | stray R | badsum R |\n"
    "          help | quit   (inputs 1..8)";

}  // namespace

std::string Console::Execute(std::string_view line) {
  const auto words = Words(line);
  if (words.empty()) {
    return {};
  }
  const std::string_view verb = words[0];
  const auto arg = [&](std::size_t i) { return i < words.size() ? words[i] : std::string_view(); };
  const std::size_t count = words.size();
  const auto channel = Integer(arg(1), 1, 8);
  // Without a valid channel the index falls back to 0, which keeps the reference below in range;
  // the branches that use input all require channel. Channel 8 gives index 7.
  const auto index = static_cast<std::size_t>(channel.value_or(1) - 1);
  Snapshot now = box_.Observe();
  Input& input = now.inputs.channels[index];
  Faults& faults = now.faults;

  // The word count is checked as well, so "in 3 500 9" is refused rather than half obeyed.
  if (verb == "in" && channel && Integer(arg(2), 0, device::protocol::kMaxValue) && count == 3) {
    input.value = *Integer(arg(2), 0, device::protocol::kMaxValue);
    box_.SetInput(*channel - 1, input);
  } else if ((verb == "on" || verb == "off") && channel && count == 2) {
    input.on = verb == "on";
    box_.SetInput(*channel - 1, input);
  } else if (verb == "turn" && channel && Integer(arg(2), -1000, 1000) && count == 3) {
    box_.Rotate(*channel - 1, *Integer(arg(2), -1000, 1000));
  } else if ((verb == "press" || verb == "release") && count == 1) {
    box_.SetStopButton(verb == "press");
  } else if (verb == "scenario" && OnOff(arg(1)) && count == 2) {
    box_.SetScenario(*OnOff(arg(1)));
  } else if (verb == "silent" && count == 1) {
    box_.GoSilent();
  } else if (verb == "hangup" && count == 1) {
    box_.HangUp();
  } else if (verb == "resume" && count == 1) {
    box_.Resume();
  } else if (verb == "answer" && OnOff(arg(1)) && count == 2) {
    // The word is the opposite of the field: "answer off" sets noAnswer to true.
    faults.noAnswer = !*OnOff(arg(1));
    box_.SetFaults(faults);
  } else if (verb == "late" && Integer(arg(1), 0, 60'000) && count == 2) {
    faults.answerDelay = Millis(*Integer(arg(1), 0, 60'000));
    box_.SetFaults(faults);
  } else if (verb == "stray" && Rate(arg(1)) && count == 2) {
    faults.strayRate = *Rate(arg(1));
    box_.SetFaults(faults);
  } else if (verb == "badsum" && Rate(arg(1)) && count == 2) {
    faults.badChecksumRate = *Rate(arg(1));
    box_.SetFaults(faults);
  } else if (verb == "help" && count == 1) {
    return std::string(kCommands);
  } else if (verb == "quit" && count == 1) {
    quit_ = true;
  } else {
    return "not understood: " + std::string(line) + " (type help for the commands)";
  }
  return {};
}

std::string StatusLine(const Snapshot& box) {
  std::ostringstream line;
  // A hang-up hides silence, and either of them hides whether the box is awake.
  if (box.hungUp) {
    line << "hung up";
  } else if (box.silent) {
    line << "silent";
  } else {
    line << (box.awake ? "awake" : "asleep");
  }
  for (std::size_t n = 0; n < box.outputs.size(); ++n) {
    const Output& output = box.outputs[n];
    line << " | " << n + 1 << (output.on ? " ON " : " off ") << output.power
         << (output.direction == Direction::Left ? 'L' : 'R');
  }
  return line.str();
}

std::string ReceivedLine(const Received& item) {
  switch (item.kind) {
    case Received::Kind::Greeting:
      return "greeting received";
    case Received::Kind::Unknown: {
      std::array<char, 32> text{};
      std::snprintf(text.data(), text.size(), "unknown byte 0x%02X", item.byte);
      return text.data();
    }
    case Received::Kind::KeepAlive:
    case Received::Kind::Command:
      break;
  }
  return {};
}

}  // namespace sim
