// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/Wire.h"

#include <numeric>

namespace sim {

namespace {

using namespace device::protocol;

constexpr std::uint8_t kStepsMask = 0x03;
constexpr std::uint8_t kUpBit = 0x04;
constexpr int kLowBitsShift = 6;
constexpr std::uint8_t kPowerLevelMask = 0x07;

}  // namespace

Frame EncodeFrame(const std::array<Input, 8>& inputs, const std::array<int, 8>& steps,
                  bool stopButton) {
  Frame frame{};
  frame[0] = stopButton ? kStopButtonBit : 0x00;
  for (const auto& [channel, offset] : kRecordLayout) {
    const auto index = static_cast<std::size_t>(channel);
    const Input& input = inputs[index];
    const int turn = steps[index];
    const int magnitude = turn < 0 ? -turn : turn;
    // The upper eight bits go here and the low two into the top of the next byte: 1023 becomes
    // 0xFF and 0xC0. The on-flag replaces only the upper byte.
    frame[offset] = input.on ? kOnFlagValue : static_cast<std::uint8_t>(input.value >> 2);
    // The step count is sent without a sign, and the up bit tells the direction: +1 gives 0x05, -2
    // gives 0x02.
    frame[offset + 1] =
        static_cast<std::uint8_t>(((input.value & 0x03) << kLowBitsShift) |
                                  (turn > 0 ? kUpBit : 0) | (magnitude & kStepsMask));
  }
  // Last, because it sums all the bytes before it.
  frame[kChecksumOffset] = FrameChecksum(frame);
  return frame;
}

std::uint8_t FrameChecksum(const Frame& frame) {
  const unsigned sum = std::accumulate(frame.begin(), frame.begin() + kChecksumOffset, 0u);
  // Unsigned arithmetic wraps, and the cast keeps the low byte: a sum of 0x12C gives 0xD3, and
  // 0x2C + 0xD3 is 0xFF.
  return static_cast<std::uint8_t>(kFrameSum - sum);
}

bool IsOutputCommand(std::uint8_t command) {
  // The power level sits in the low three bits, so they are masked off before comparing: 0xB5
  // counts as 0xB0.
  return command == kCmdOutputsOff || command == kCmdOutputsOn || command == kCmdDirectionRight ||
         command == kCmdDirectionLeft || (command & ~kPowerLevelMask) == kCmdPower;
}

void ApplyCommand(Outputs& outputs, std::uint8_t command, std::uint8_t mask) {
  for (std::size_t n = 0; n < outputs.size(); ++n) {
    // Bit n stands for output n, counted from 0: mask 0x05 names outputs 0 and 2.
    if ((static_cast<unsigned>(mask) >> n & 1u) == 0) {
      continue;
    }
    Output& output = outputs[n];
    switch (command) {
      case kCmdOutputsOff:
        output.on = false;
        break;
      case kCmdOutputsOn:
        output.on = true;
        break;
      case kCmdDirectionRight:
        output.direction = Direction::Right;
        break;
      case kCmdDirectionLeft:
        output.direction = Direction::Left;
        break;
      // Whatever is not a case above is taken as a power command, hence the precondition on the
      // command byte.
      default:
        output.power = command & kPowerLevelMask;
        break;
    }
  }
}

void CommandReader::Feed(std::uint8_t byte, Clock::time_point at, std::vector<Received>& out) {
  // Checked first, so that a mask byte that looks like a greeting, a keep-alive or a command is
  // still taken as the mask.
  if (commandPending_) {
    commandPending_ = false;
    out.push_back({.kind = Received::Kind::Command, .command = command_, .mask = byte, .at = at});
    return;
  }
  if (greetingMatched_ > 0) {
    if (byte == kGreeting[greetingMatched_]) {
      if (++greetingMatched_ == kGreeting.size()) {
        greetingMatched_ = 0;
        out.push_back({.kind = Received::Kind::Greeting, .at = at});
      }
      return;
    }
    // A broken-off greeting: its bytes were no greeting after all. The greeting holds its first
    // byte only once, so the byte that broke it off may begin anything, another greeting included.
    for (std::size_t i = 0; i < greetingMatched_; ++i) {
      // The held-back bytes carry the time of the byte that broke the greeting off, and come out
      // before it, in the order they arrived.
      out.push_back({.kind = Received::Kind::Unknown, .byte = kGreeting[i], .at = at});
    }
    greetingMatched_ = 0;
  }
  if (byte == kGreeting[0]) {
    greetingMatched_ = 1;
  } else if (byte == kKeepAlive[0]) {
    out.push_back({.kind = Received::Kind::KeepAlive, .at = at});
  } else if (IsOutputCommand(byte)) {
    commandPending_ = true;
    command_ = byte;
  } else {
    out.push_back({.kind = Received::Kind::Unknown, .byte = byte, .at = at});
  }
}

}  // namespace sim
