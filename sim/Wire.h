// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The box's side of the line, as pure functions over bytes: the sensor frames it sends and the
// commands it reads. The byte layout itself is in device/Protocol.h.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "device/FrameInputs.h"
#include "device/Protocol.h"

namespace sim {

using Clock = std::chrono::steady_clock;
using Frame = std::array<std::uint8_t, device::protocol::kFrameSize>;

// What one input channel reads. A record has no room for an on-flag of its own: the box sends the
// on-flag as the upper byte 0x2E, so while `on` holds the program sees a value of 184..187 (184
// plus the low two bits of `value`), and a `value` of 184..187 shows as on whatever `on` says.
// The angle is not on the line either: the box sends rotation steps, and the program counts them
// up to its angle; the simulator passes steps of its own and leaves `angle` aside.
using Input = device::Input;

// `steps` (-3..3) is the rotation this frame carries: positive counts the angle up.
Frame EncodeFrame(const std::array<Input, 8>& inputs, const std::array<int, 8>& steps,
                  bool stopButton);

// The checksum byte that makes the frame's 19 bytes sum to 0xFF.
std::uint8_t FrameChecksum(const Frame& frame);

enum class Direction { Left, Right };

// The box's state of one output. A new box has them all off, at full power, turning right: the
// state the window's controls start in.
struct Output {
  bool on = false;
  int power = 7;  // 0..7, the low three bits of the power command
  Direction direction = Direction::Right;
  friend bool operator==(const Output&, const Output&) = default;
};
using Outputs = std::array<Output, 8>;

// 0x90, 0x91, 0x93, 0x94 and 0xB0..0xB7; each is followed by a mask byte.
bool IsOutputCommand(std::uint8_t command);
// Applies one command to the outputs its mask names. `command` must be an output command.
void ApplyCommand(Outputs& outputs, std::uint8_t command, std::uint8_t mask);

// One thing the box read from the line.
struct Received {
  enum class Kind { Greeting, KeepAlive, Command, Unknown };
  Kind kind = Kind::Unknown;
  std::uint8_t command = 0;  // Command: the command byte
  std::uint8_t mask = 0;     // Command: the mask byte
  std::uint8_t byte = 0;     // Unknown: the byte
  Clock::time_point at;      // when the byte that completed it was read
};

// Splits the bytes the program sends into greetings, keep-alives, commands and unknown bytes.
// A command byte takes the next byte as its mask, whatever it is, however long it takes to come.
class CommandReader {
 public:
  void Feed(std::uint8_t byte, Clock::time_point at, std::vector<Received>& out);

 private:
  std::size_t greetingMatched_ = 0;
  bool commandPending_ = false;
  std::uint8_t command_ = 0;
};

}  // namespace sim
