// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/Scenario.h"

#include <algorithm>

namespace sim {

namespace {

// Periods in frames; one frame takes about 19.8 ms.
constexpr std::uint64_t kChangeEvery = 4;
constexpr std::uint64_t kTouchPeriod = 152;
constexpr std::uint64_t kTouchPressed = 52;
constexpr std::uint64_t kTurnPeriod = 400;
constexpr std::uint64_t kTurnUpUntil = 160;
constexpr std::uint64_t kTurnDownFrom = 240;
constexpr std::uint64_t kStopPeriod = 600;
constexpr std::uint64_t kStopPressedFrom = 560;
constexpr int kMaxStepsPerFrame = 3;
constexpr int kLightStep = 8;
constexpr int kLightSpan = 1024;

constexpr std::size_t kTouch = 0;
constexpr std::size_t kRotation = 1;
constexpr std::size_t kLight = 2;

// A released touch sensor reads high.
constexpr int kTouchReleased = 1023;

}  // namespace

void PlayScenario(std::uint64_t frame, BoxInputs& inputs) {
  if (frame % kChangeEvery != 0) {
    return;
  }
  inputs.stopButton = frame % kStopPeriod >= kStopPressedFrom;
  inputs.channels[kTouch].value = kTouchReleased;
  inputs.channels[kTouch].on = frame % kTouchPeriod < kTouchPressed;

  const std::uint64_t turn = frame % kTurnPeriod;
  if (turn < kTurnUpUntil) {
    // Forty changes of one step up are undone by twenty of two down (240, 248 up to 392), so the
    // angle is back where it began after each period.
    inputs.pendingSteps[kRotation] += 1;
  } else if (turn >= kTurnDownFrom && turn % (2 * kChangeEvery) == 0) {
    inputs.pendingSteps[kRotation] -= 2;
  }

  // A triangle over 0..1024, the top read as 1023, so that both ends are shown.
  const auto phase = static_cast<int>(frame / kChangeEvery * kLightStep % (2 * kLightSpan));
  // Past the middle the phase runs back: 1032 gives 2048 - 1032 = 1016. At 1024 the outer limit
  // makes it 1023, the highest value ten bits hold.
  inputs.channels[kLight].value =
      std::min(phase <= kLightSpan ? phase : 2 * kLightSpan - phase, kLightSpan - 1);
}

Frame TakeFrame(BoxInputs& inputs, const std::optional<Frame>& lastValid) {
  std::array<int, 8> steps{};
  for (std::size_t c = 0; c < steps.size(); ++c) {
    steps[c] = std::clamp(inputs.pendingSteps[c], -kMaxStepsPerFrame, kMaxStepsPerFrame);
  }
  Frame frame = EncodeFrame(inputs.channels, steps, inputs.stopButton);
  // Only a frame with steps is held back; a plain repeat may be dropped without loss. The frame
  // sent instead has no steps and so differs from the last valid one, and the pending steps stay
  // for a later call.
  if (frame == lastValid && steps != std::array<int, 8>{}) {
    return EncodeFrame(inputs.channels, {}, inputs.stopButton);
  }
  for (std::size_t c = 0; c < steps.size(); ++c) {
    // Only what this frame carries is taken off: 5 pending steps leave 2.
    inputs.pendingSteps[c] -= steps[c];
  }
  return frame;
}

}  // namespace sim
