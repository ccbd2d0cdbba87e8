// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What one accepted sensor frame says about the inputs, decoded once: each input's on-flag,
// value and angle, and the stop button. The window reads it from the link once per frame and
// hands the same value to the In/Out page, the recorder, the plot and the automation socket, so
// none of them reads a number back out of another's widgets. A recording's row and the
// simulator's inputs are made of the same records.

#include <array>

#include "device/Protocol.h"

namespace device {

struct Input {
  bool on = false;
  int value = 0;  // 0..protocol::kMaxValue
  int angle = 0;  // 0..protocol::kMaxAngle
  friend bool operator==(const Input&, const Input&) = default;
};

struct FrameInputs {
  std::array<Input, protocol::kChannels> inputs{};  // channel 0 first
  bool stop = false;                                // the stop button is pressed
  friend bool operator==(const FrameInputs&, const FrameInputs&) = default;
};

}  // namespace device
