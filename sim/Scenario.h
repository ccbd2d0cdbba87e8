// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The built-in scenario: what the box's inputs do when nobody steers them, chosen so that a
// newcomer sees every feature of the In/Out page within a few seconds.
//
//   In1  a touch sensor, pressed for about a second every three seconds (the on-flag)
//   In2  a rotation sensor turning up one step at a time, resting, then down two at a time
//   In3  a light value drifting over 0..1023 and back, about twenty seconds each way
//   stop the button pressed for a little under a second every twelve seconds
//
// Changes come on every fourth frame only, so most frames between them repeat their predecessor.
// A frame that carries rotation steps is followed by one without them, and the two differ, so
// while In2 turns about two frames in four are new.

#include <array>
#include <cstdint>
#include <optional>

#include "sim/Wire.h"

namespace sim {

// What the simulated box holds for the frames it sends next: the inputs as set, the rotation not
// yet sent and the stop button.
struct BoxInputs {
  std::array<Input, 8> channels{};
  std::array<int, 8> pendingSteps{};  // rotation yet to be sent, any size; a frame carries -3..3
  bool stopButton = false;
};

// Sets the inputs for frame number `frame` of the scenario, counted from its start.
void PlayScenario(std::uint64_t frame, BoxInputs& inputs);

// The next frame of the inputs, taking up to three pending steps per channel. Steps are held back
// for a frame when sending them would repeat `lastValid` byte for byte: the program drops a repeat
// and would lose them.
Frame TakeFrame(BoxInputs& inputs, const std::optional<Frame>& lastValid);

}  // namespace sim
