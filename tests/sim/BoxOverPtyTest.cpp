// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated box on a real pseudo-terminal against the project's real serial layer and device
// link, on real timers. Waits are generous guards; no rule of the link is timed here.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "device/LD70909.h"
#include "platform/SerialPort.h"
#include "sim/Box.h"
#include "tests/support/RealLink.h"
#include "tests/support/RowName.h"
#include "tests/support/RunUntil.h"
#include "tests/support/Shown.h"

namespace {

using support::PrintTo;

using namespace std::chrono_literals;
using sim::Received;

// Runs the simulated box at one end of a pseudo-terminal and a client at the other, then compares
// what each side counted, received or holds. Most tests drive the device link, which finds the box
// through the path it publishes; the sleep test writes protocol bytes to a serial port by hand.
// Both sides progress in their own time, so a test first waits for a state and then checks the
// details. The box's snapshots and counters serve as the reference for what the link reports.
constexpr auto kGuard = 10s;

using support::RunUntil;

// The scenario is on by default. It is switched off here so that the inputs hold what a test sets;
// tests that need changing frames turn it back on.
sim::Settings Manual() {
  sim::Settings settings;
  settings.scenario = false;
  return settings;
}

class BoxOverPty : public testing::Test {
 protected:
  explicit BoxOverPty(sim::Settings settings = Manual()) : box(settings) {}

  sim::Box box;
  // Must stay below `box`: its initializer asks the box for the path, and reverse destruction
  // takes the program down while the box still exists.
  support::RealLink program{box.Observe().path};
};

TEST_F(BoxOverPty, AnswersTheGreetingAndTheProgramShowsWhatTheBoxWasTold) {
  support::ShownModel shown;
  box.SetFrameHook([&shown](const sim::FrameWritten& frame) { shown.Take(frame); });
  program.link->Connect();
  ASSERT_TRUE(program.link->Connected());
  // The answer is the second log line of a connection; `at` throws instead of reading past the end
  // if it was never logged.
  EXPECT_EQ(program.events.Logs().at(1), sim::kAnswer);
  const auto greeting = box.WaitForReceived(
      [](const Received& item) { return item.kind == Received::Kind::Greeting; }, kGuard);
  EXPECT_TRUE(greeting.has_value());

  box.SetInput(3, {.on = true, .value = 1023});
  box.SetInput(6, {.on = false, .value = 517});
  box.Rotate(3, 7);
  box.Rotate(6, -2);
  box.SetStopButton(true);
  // This angle is what the test waits for; the checks below read the link once, without waiting.
  ASSERT_TRUE(RunUntil([&] { return program.link->InputAngle(3) == 7; }));
  EXPECT_TRUE(program.link->InputOn(3));
  // An input that is on reads differently from one that is off: raw 1023 arrives as 187 on input
  // 3, while raw 517 on input 6, which is off, arrives unchanged.
  EXPECT_EQ(program.link->InputValue(3), 187);
  EXPECT_FALSE(program.link->InputOn(6));
  EXPECT_EQ(program.link->InputValue(6), 517);
  // Angles wrap at 16 steps: two steps back from 0 give 14, not -2.
  EXPECT_EQ(program.link->InputAngle(6), 14);
  EXPECT_TRUE(program.link->StopButton());
  // The button stays pressed over many frames, yet the stop is reported once.
  EXPECT_EQ(program.Count("error:leStopped"), 1u);

  // The hook refers to the local `shown`, which the box outlives. Taking it off first also leaves
  // `shown` as the last hooked frame left it, to be compared with what the link reported.
  box.SetFrameHook({});
  EXPECT_TRUE(shown.StopButton());
  EXPECT_EQ(shown.Channel(3), (support::Shown{.on = true, .value = 187, .angle = 7}));
  EXPECT_EQ(shown.Channel(6), (support::Shown{.on = false, .value = 517, .angle = 14}));
}

TEST_F(BoxOverPty, KeepsTheOutputsTheProgramSets) {
  program.link->Connect();
  ASSERT_TRUE(program.link->Connected());
  program.link->OutputsOn({2, 5});
  program.link->SetPower({2}, 3);
  program.link->SetDirection({2}, device::dirLeft);
  // The program's power 3 is the box's power 2: the box counts levels from 0, the program from 1.
  const sim::Output expected{.on = true, .power = 2, .direction = sim::Direction::Left};
  ASSERT_TRUE(
      box.WaitUntil([&](const sim::Snapshot& s) { return s.outputs[2] == expected; }, kGuard));
  EXPECT_TRUE(box.Observe().outputs[5].on);

  program.link->Disconnect();
  // Nobody switched the outputs off by hand; disconnecting does it, and the box has to see that
  // command before the port is gone.
  ASSERT_TRUE(box.WaitUntil([](const sim::Snapshot& s) { return !s.outputs[2].on; }, kGuard));
  EXPECT_FALSE(box.Observe().outputs[5].on);
  const auto items = box.ReceivedSince();
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items.back().kind, Received::Kind::Command);
  EXPECT_EQ(items.back().command, 0x90);
  EXPECT_EQ(items.back().mask, 0xFF);
  const std::vector<std::uint8_t> bytes = box.ReceivedBytes();
  // Guards the iterator arithmetic below, since `end() - 8` is undefined on a shorter vector.
  ASSERT_GE(bytes.size(), 8u);
  // Four pairs of code and output mask, in the order of the calls: on for outputs 2 and 5 (0x04 +
  // 0x20 = 0x24), power as 0xB0 + 2 for output 2, direction left for output 2, and off for all
  // eight.
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.end() - 8, bytes.end()),
            (std::vector<std::uint8_t>{0x91, 0x24, 0xB2, 0x04, 0x94, 0x04, 0x90, 0xFF}));
}

// The program must take exactly the frames the box counts as valid and reject exactly the faults
// it injects: one slide per stray byte, one checksum error per bad frame.
TEST_F(BoxOverPty, TheProgramRejectsExactlyTheInjectedFaults) {
  box.SetScenario(true);
  box.SetFaults({.strayRate = 0.2, .badChecksumRate = 0.2});
  program.link->Connect();
  ASSERT_TRUE(program.link->Connected());
  ASSERT_TRUE(RunUntil([&] { return box.Observe().counters.frames >= 150; }));
  // Stops the sending before the counters are copied. Otherwise further frames would move the
  // program's counts past the snapshot they are compared with.
  box.GoSilent();
  const sim::Counters sent = box.Observe().counters;
  EXPECT_GT(sent.strayBytes, 0u);
  EXPECT_GT(sent.badChecksums, 0u);
  EXPECT_GT(sent.repeats, 0u);
  // Each frame falls into exactly one of the three groups. Repeats are kept apart because the
  // program raises no data event for them.
  EXPECT_EQ(sent.frames, sent.validFrames + sent.repeats + sent.badChecksums);

  // The result is ignored on purpose: if the counts never meet, the separate checks below show
  // which one is off and by how much.
  RunUntil([&] {
    return program.Count("data") == sent.validFrames &&
           program.Count("error:leSynch") == sent.strayBytes &&
           program.Count("error:leChecksum") == sent.badChecksums;
  });
  EXPECT_EQ(program.Count("data"), sent.validFrames);
  EXPECT_EQ(program.Count("error:leSynch"), sent.strayBytes);
  EXPECT_EQ(program.Count("error:leChecksum"), sent.badChecksums);
  EXPECT_EQ(program.Count("log:Checksum error!"), sent.badChecksums);
  EXPECT_TRUE(program.link->Connected());
}

// A program that disconnects and connects again must find the line as a real port would: the
// frames sent while it was closed are gone, and the first bytes it reads are the answer.
TEST_F(BoxOverPty, AProgramThatConnectsAgainReadsNoStaleFrames) {
  box.SetScenario(true);
  program.link->Connect();
  ASSERT_TRUE(RunUntil([&] { return program.Count("data") >= 5; }));
  program.link->Disconnect();
  // The box learns of the closing in its own time, so the frame count is taken once it has
  // noticed; a frame sent in between would spoil the comparison.
  ASSERT_TRUE(box.WaitUntil([](const sim::Snapshot& s) { return !s.portHeld; }, kGuard));
  const std::uint64_t framesWhileHeld = box.Observe().counters.frames;
  std::this_thread::sleep_for(200ms);  // ten frames' time, none of which may go out
  EXPECT_EQ(box.Observe().counters.frames, framesWhileHeld);

  // Drops the first connection's events, so that index 1 and the counts below speak of the second
  // connection alone.
  program.events.lines.clear();
  program.link->Connect();
  ASSERT_TRUE(program.link->Connected());
  EXPECT_EQ(program.events.Logs().at(1), sim::kAnswer);
  ASSERT_TRUE(RunUntil([&] { return program.Count("data") >= 5; }));
  // A leftover or cut-off frame ahead of the answer would show up here as a synchronisation or
  // checksum error.
  EXPECT_EQ(program.Count("error:leSynch"), 0u);
  EXPECT_EQ(program.Count("error:leChecksum"), 0u);
}

TEST_F(BoxOverPty, AfterAHangUpTheProgramConnectsAgainToTheFreshPty) {
  program.link->Connect();
  ASSERT_TRUE(program.link->Connected());
  box.HangUp();
  EXPECT_TRUE(box.Observe().hungUp);
  ASSERT_TRUE(RunUntil([&] { return program.Count("error:leNoContact") == 1; }));
  EXPECT_FALSE(program.link->Connected());

  box.Resume();
  const sim::Snapshot back = box.Observe();
  EXPECT_FALSE(back.hungUp);
  // The fresh terminal may have another path, so the link needs the one from a snapshot taken
  // after `Resume`.
  program.link->SetPortName(back.path);
  program.link->Connect();
  EXPECT_TRUE(program.link->Connected());
  // One answer for each of the two connections; the counter carries on across the hang-up.
  EXPECT_EQ(box.Observe().counters.answers, 2u);
}

struct AnswerRow {
  const char* what;
  sim::Faults faults;
  bool connects;
  // The exact number of greetings the box should have counted, one per attempt: an answer due at
  // 300 ms misses the first 200 ms attempt, so a second greeting goes out before it arrives.
  std::uint64_t greetings;
};

class AnswerModes : public BoxOverPty, public testing::WithParamInterface<AnswerRow> {
 protected:
  // The faults go in through the constructor so that they hold before the first greeting.
  // `GetParam` and `WithFaults` are static, so both can be called before the bases exist.
  AnswerModes() : BoxOverPty(WithFaults(GetParam().faults)) {}
  static sim::Settings WithFaults(const sim::Faults& faults) {
    sim::Settings settings = Manual();
    settings.faults = faults;
    return settings;
  }
};

TEST_P(AnswerModes, TheProgramSeesTheAnswerOrNone) {
  program.link->Connect();
  EXPECT_EQ(program.link->Connected(), GetParam().connects);
  // Waits for at least the expected number, then demands equality, so that both a missing greeting
  // and a surplus one fail.
  ASSERT_TRUE(box.WaitUntil(
      [](const sim::Snapshot& s) { return s.counters.greetings >= GetParam().greetings; }, kGuard));
  EXPECT_EQ(box.Observe().counters.greetings, GetParam().greetings);
}

// Attempts last 200 ms: an answer 80 ms late still falls into the first, one 300 ms late into the
// second.
INSTANTIATE_TEST_SUITE_P(
    Faults, AnswerModes,
    testing::Values(AnswerRow{"OnTime", {}, true, 1},
                    AnswerRow{"LateWithinTheAttempt", {.answerDelay = 80ms}, true, 1},
                    AnswerRow{"LateIntoTheNextAttempt", {.answerDelay = 300ms}, true, 2},
                    AnswerRow{"NoAnswer", {.noAnswer = true}, false, 5}),
    support::RowName<AnswerRow>);

// The box's own rule, with the port driven by hand: asleep after `sleepAfter` without a byte.
class Sleep : public testing::Test {
 protected:
  static sim::Settings Sleepy() {
    sim::Settings settings = Manual();
    settings.sleepAfter = 300ms;
    return settings;
  }
  void SetUp() override {
    ASSERT_TRUE(port->Open(box.Observe().path).opened);
    // The steps run in this order and stop at the first failure: the current settings are read
    // before new ones are applied.
    ASSERT_TRUE(port->ReadSettings() && port->ApplyLineSettings() && port->ApplyTimeouts());
  }
  // A failed assertion in here leaves this helper only; the calling test is marked as failed but
  // runs on.
  void Send(std::span<const std::uint8_t> bytes) { ASSERT_EQ(port->Write(bytes), bytes.size()); }
  bool Awake() const { return box.Observe().awake; }

  // Declared before the port, so the port is destroyed first, while the box still exists.
  sim::Box box{Sleepy()};
  std::unique_ptr<device::SerialPort> port = platform::CreateSerialPort();
};

TEST_F(Sleep, FallsAsleepWithoutBytesAndWakesOnTheNextGreeting) {
  Send(device::protocol::kGreeting);
  ASSERT_TRUE(box.WaitUntil([](const sim::Snapshot& s) { return s.awake; }, kGuard));
  const std::uint8_t allOn[] = {0x91, 0xFF};
  Send(allOn);
  // Keep-alives three times as often as the box needs them keep it awake.
  for (int i = 0; i < 10; ++i) {
    // Ten rounds of 100 ms make a full second, well past the 300 ms limit, so the box would have
    // fallen asleep without these bytes.
    std::this_thread::sleep_for(100ms);
    Send(device::protocol::kKeepAlive);
    ASSERT_TRUE(Awake()) << "after keep-alive " << i;
  }
  ASSERT_TRUE(box.WaitUntil([](const sim::Snapshot& s) { return !s.awake; }, kGuard));
  const sim::Snapshot asleep = box.Observe();
  // Falling asleep switches off the outputs that `allOn` had set; the first and the last stand for
  // all eight.
  EXPECT_FALSE(asleep.outputs[0].on);
  EXPECT_FALSE(asleep.outputs[7].on);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(box.Observe().counters.frames, asleep.counters.frames);

  Send(device::protocol::kGreeting);
  EXPECT_TRUE(box.WaitUntil([](const sim::Snapshot& s) { return s.awake; }, kGuard));
  // One answer per greeting: a keep-alive gets none, and the box answers again after sleeping.
  EXPECT_EQ(box.Observe().counters.answers, 2u);
}

}  // namespace
