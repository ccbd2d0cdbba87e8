// SPDX-License-Identifier: GPL-3.0-or-later
// Frames taken from the inputs, fed to a receiver made of the program's own frame functions: what
// the program would show must be what the box was told.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "device/Protocol.h"
#include "device/SensorFrame.h"
#include "sim/Scenario.h"
#include "tests/support/RowName.h"

namespace {

using support::PrintTo;

// The program's evaluation of one aligned frame, and what it shows afterwards.
struct Receiver {
  void Take(const sim::Frame& frame) {
    device::FrameBuffer buffer;
    for (const std::uint8_t byte : frame) {
      buffer.Push(byte);
    }
    const auto verdict = device::EvaluateFrame(buffer, last);
    if (verdict == device::FrameVerdict::Repeat) {
      ++repeats;
      return;
    }
    ASSERT_EQ(verdict, device::FrameVerdict::Accepted);
    ++accepted;
    stop = device::StopButtonBit(buffer);
    for (const auto& [channel, offset] : device::protocol::kRecordLayout) {
      const auto record = device::DecodeRecord(frame[offset], frame[offset + 1]);
      const auto c = static_cast<std::size_t>(channel);
      on[c] = record.on;
      value[c] = record.value;
      angle[c] = device::TurnAngle(angle[c], record.steps);
    }
    last = buffer;
  }

  device::FrameBuffer last;
  int accepted = 0;
  int repeats = 0;
  bool stop = false;
  std::array<bool, 8> on{};
  std::array<int, 8> value{};
  std::array<int, 8> angle{};
};

struct TurnRow {
  const char* what;
  std::vector<int> turns;  // added to channel 2's pending steps, one entry before each frame
};

class TakeFrameTest : public testing::TestWithParam<TurnRow> {};

// Whatever the steps come in, none is lost to the repeat rule and none is sent twice.
TEST_P(TakeFrameTest, EveryStepReachesTheAngle) {
  sim::BoxInputs inputs;
  inputs.channels[2].value = 300;
  Receiver receiver;
  std::optional<sim::Frame> lastValid;
  int total = 0;
  for (std::size_t i = 0; i < GetParam().turns.size() || inputs.pendingSteps[2] != 0; ++i) {
    ASSERT_LT(i, 100u) << "steps never drained";
    if (i < GetParam().turns.size()) {
      inputs.pendingSteps[2] += GetParam().turns[i];
      total += GetParam().turns[i];
    }
    const sim::Frame frame = sim::TakeFrame(inputs, lastValid);
    receiver.Take(frame);
    if (frame != lastValid) {
      lastValid = frame;
    }
  }
  EXPECT_EQ(receiver.angle[2], ((total % 16) + 16) % 16);
  EXPECT_EQ(receiver.value[2], 300);
}

INSTANTIATE_TEST_SUITE_P(Turns, TakeFrameTest,
                         testing::Values(TurnRow{"OneStepAFrameUp", {1, 1, 1, 1, 1}},
                                         TurnRow{"ThreeStepsAFrameDown", {-3, -3, -3, -3}},
                                         TurnRow{"MoreThanAFrameCarries", {17}},
                                         TurnRow{"BothWays", {2, 2, -5, -1, 7}},
                                         TurnRow{"WrapsDownFromZero", {-1}}),
                         support::RowName<TurnRow>);

// Two simulated minutes of the built-in scenario show every feature it promises.
TEST(Scenario, ShowsEveryFeature) {
  sim::BoxInputs inputs;
  Receiver receiver;
  std::optional<sim::Frame> lastValid;
  bool touchOn = false, touchOff = false, stopOn = false, stopOff = false;
  int lightMin = 1023, lightMax = 0, turnsUp = 0, turnsDown = 0;
  for (std::uint64_t n = 0; n < 6000; ++n) {
    sim::PlayScenario(n, inputs);
    const int angleBefore = receiver.angle[1];
    const sim::Frame frame = sim::TakeFrame(inputs, lastValid);
    receiver.Take(frame);
    lastValid = frame;
    const int turned = (receiver.angle[1] - angleBefore + 16) % 16;
    turnsUp += turned > 0 && turned < 8 ? 1 : 0;
    turnsDown += turned >= 8 ? 1 : 0;
    (receiver.on[0] ? touchOn : touchOff) = true;
    (receiver.stop ? stopOn : stopOff) = true;
    lightMin = std::min(lightMin, receiver.value[2]);
    lightMax = std::max(lightMax, receiver.value[2]);
  }
  EXPECT_TRUE(touchOn && touchOff);
  EXPECT_TRUE(stopOn && stopOff);
  EXPECT_EQ(lightMin, 0);
  EXPECT_EQ(lightMax, 1023);
  EXPECT_GT(turnsUp, 0);
  EXPECT_GT(turnsDown, 0);
  EXPECT_GT(receiver.repeats, 1000);
  EXPECT_GT(receiver.accepted, 1000);
}

}  // namespace
