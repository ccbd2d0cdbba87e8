// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the program shows for the frames the simulated box sends, worked out from the protocol's
// byte layout beside the other oracles of the tests, not by the code under test: the box itself
// keeps no model of the program's display.

#include <array>
#include <cstdint>
#include <mutex>

#include "device/Protocol.h"
#include "sim/BoxCore.h"

namespace support {

// One input as the program shows it after taking a frame.
struct Shown {
  bool on = false;
  int value = 0;
  int angle = 0;  // 0..15
  friend bool operator==(const Shown&, const Shown&) = default;
};

// What the program shows for `channel` after taking `frame`, given the angle it stood at: the
// value A << 2 | B >> 6, on while A is 0x2E, and B's low two bits as steps, up when bit 2 is set.
inline Shown ShowRecord(const sim::Frame& frame, int channel, int angle) {
  constexpr int kSteps = device::protocol::kAngleSteps;
  for (const auto& slot : device::protocol::kRecordLayout) {
    if (slot.channel != channel) {
      continue;
    }
    const std::uint8_t a = frame[slot.offset];
    const std::uint8_t b = frame[slot.offset + 1];
    const int magnitude = b & 0x03;
    const int turn = (b & 0x04) != 0 ? magnitude : -magnitude;
    return {.on = a == device::protocol::kOnFlagValue,
            .value = a << 2 | b >> 6,
            .angle = ((angle + turn) % kSteps + kSteps) % kSteps};
  }
  return {};
}

// The program's display after each valid frame the box wrote: feed it from the box's frame hook
// (any thread). The angles count every valid frame since the model was made.
class ShownModel {
 public:
  void Take(const sim::FrameWritten& frame) {
    if (frame.kind != sim::FrameWritten::Kind::Valid) {
      return;
    }
    std::lock_guard lock(mutex_);
    for (std::size_t c = 0; c < shown_.size(); ++c) {
      shown_[c] = ShowRecord(frame.bytes, static_cast<int>(c), shown_[c].angle);
    }
    stopButton_ = (frame.bytes[0] & device::protocol::kStopButtonBit) != 0;
  }
  Shown Channel(int channel) const {
    std::lock_guard lock(mutex_);
    return shown_.at(static_cast<std::size_t>(channel));
  }
  bool StopButton() const {
    std::lock_guard lock(mutex_);
    return stopButton_;
  }

 private:
  mutable std::mutex mutex_;
  std::array<Shown, 8> shown_{};
  bool stopButton_ = false;
};

}  // namespace support
