// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated box's rules on a clock moved by hand: no pseudo-terminal, no thread, no sleep.
// Each row plays a script against the core and checks what went out on the line.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/Protocol.h"
#include "sim/BoxCore.h"
#include "tests/support/RowName.h"

namespace {

using support::PrintTo;

using namespace std::chrono_literals;
using device::protocol::kGreeting;
using device::protocol::kKeepAlive;
using sim::Clock;
using Bytes = std::vector<std::uint8_t>;

// The answer as a vector, so that it compares directly with a recorded write.
const Bytes kAnswerBytes(sim::kAnswer.begin(), sim::kAnswer.end());

// The core on a hand-moved clock, with a line that records what was written and when.
class HandClock {
 public:
  struct Write {
    Clock::duration at;  // since the start
    Bytes bytes;
  };

  // Without a source of its own a test gets the built-in scenario, which plays only if the
  // settings leave the scenario on.
  explicit HandClock(sim::Settings settings,
                     std::unique_ptr<sim::FrameSource> source = sim::BuiltInScenario())
      : core(settings, std::move(source)) {}

  // The step at the same instant lets an answer that is due at once go out without the clock
  // moving.
  void Receive(const Bytes& bytes) {
    core.Receive(bytes, now);
    Step();
  }
  void Greet() { Receive(Bytes(kGreeting.begin(), kGreeting.end())); }
  // Moves the clock by `span`, stopping at every deadline the core names, as the box's thread does.
  void Run(Clock::duration span) {
    const auto end = now + span;
    // A deadline exactly at `end` is still played, which the tests that stop 1 ns short and then
    // add 1 ns rely on. The loop ends only if each step moves a due deadline on.
    for (auto next = core.NextDeadline(); next && *next <= end; next = core.NextDeadline()) {
      // A deadline may already lie in the past, for example after a Jump, and the clock must not
      // run backwards.
      now = std::max(now, *next);
      Step();
    }
    now = end;
    // A last step at `end` itself, for whatever depends on the time but had no deadline there.
    Step();
  }
  // Moves the clock in one go, as a box held up meanwhile would find it.
  void Jump(Clock::duration span) {
    // Only one step follows, however many deadlines were passed, so the core meets them all at
    // once.
    now += span;
    Step();
  }
  void Step() {
    const sim::BoxCore::Step step = core.Advance(now, portHeld, write);
    // The core only says that a hang-up is due. It is recorded here and not carried out, so a test
    // that wants the line hung up calls core.HangUp itself.
    if (step.hangUp) {
      hangUps.push_back(now - start);
    }
  }

  // Whatever is not exactly the answer counts as a frame, so damaged frames and frames with a
  // stray byte are included.
  std::vector<Write> Frames() const {
    std::vector<Write> frames;
    for (const Write& w : writes) {
      if (w.bytes != kAnswerBytes) {
        frames.push_back(w);
      }
    }
    return frames;
  }
  std::size_t Answers() const {
    return static_cast<std::size_t>(
        std::ranges::count_if(writes, [](const Write& w) { return w.bytes == kAnswerBytes; }));
  }

  sim::BoxCore core;
  // The clock starts at its zero point and no real time is read, so every run gives the same
  // times.
  const Clock::time_point start{};
  Clock::time_point now{};
  // Whether a program has the port open, passed to the core at every step. A test flips it between
  // runs.
  bool portHeld = true;
  bool refuseWrites = false;
  std::vector<Write> writes;
  std::vector<Clock::duration> hangUps;
  // The lambda holds a pointer to this object and reads `now` and `refuseWrites` when it is
  // called, so a test can change them between steps. An empty result tells the core that the line
  // took nothing; otherwise it gets the time of the write.
  const sim::Writer write =
      [this](std::span<const std::uint8_t> bytes) -> std::optional<Clock::time_point> {
    if (refuseWrites) {
      return std::nullopt;
    }
    writes.push_back({now - start, Bytes(bytes.begin(), bytes.end())});
    return now;
  };
};

// With the scenario off the inputs stand still until a test sets them, so the content of each
// frame can be foretold.
sim::Settings Manual() {
  sim::Settings settings;
  settings.scenario = false;
  return settings;
}

// Lets a row of a table make its settings in one expression, starting from the manual ones.
template <typename Change>
sim::Settings Manual(Change change) {
  sim::Settings settings = Manual();
  change(settings);
  return settings;
}

Bytes FrameBytes(const sim::Frame& frame) {
  return {frame.begin(), frame.end()};
}

// Counts the frames it was asked for, in order.
class CountingSource : public sim::FrameSource {
 public:
  // The box owns the source, so the list is kept by reference for the test to read. It has to
  // outlive the box.
  explicit CountingSource(std::vector<std::uint64_t>& played) : played_(played) {}
  void Play(std::uint64_t frame, sim::BoxInputs& inputs) override {
    played_.push_back(frame);
    // A value that follows the frame number makes the frames differ, so the number can be found
    // again in the bytes sent.
    inputs.channels[0].value = static_cast<int>(frame);
  }

 private:
  std::vector<std::uint64_t>& played_;
};

struct RuleRow {
  const char* what;
  sim::Settings settings;
  // Returns nothing, as the ASSERT macros need. A failed ASSERT leaves only this function, and
  // nothing follows it in the test.
  std::function<void(HandClock&)> check;  // plays the script and checks, with EXPECTs
};

class BoxRules : public testing::TestWithParam<RuleRow> {};

TEST_P(BoxRules, Hold) {
  // A new box for each row: no clock, counter or write carries over to the next.
  HandClock box(GetParam().settings);
  GetParam().check(box);
}

INSTANTIATE_TEST_SUITE_P(
    Greeting, BoxRules,
    testing::Values(RuleRow{"AnsweredAtOnceAndTheBoxWakes", Manual(),
                            [](HandClock& box) {
                              box.Greet();
                              // Stops the row before the index below could reach past an empty
                              // list.
                              ASSERT_EQ(box.writes.size(), 1u);
                              EXPECT_EQ(box.writes[0].bytes, kAnswerBytes);
                              EXPECT_EQ(box.writes[0].at, 0ms);
                              EXPECT_TRUE(box.core.Observe().awake);
                              EXPECT_EQ(box.core.Observe().counters.answers, 1u);
                            }},
                    RuleRow{"AnsweredLateByTheAnswerDelay",
                            Manual([](sim::Settings& s) { s.faults.answerDelay = 80ms; }),
                            [](HandClock& box) {
                              box.Greet();
                              box.Run(79ms);
                              // At 79 ms there is no answer yet and the box still sleeps: it wakes
                              // with the answer, not with the greeting.
                              EXPECT_EQ(box.Answers(), 0u);
                              EXPECT_FALSE(box.core.Observe().awake);
                              box.Run(1ms);
                              // The single write is the answer. The first frame is due only one
                              // frame time after it.
                              ASSERT_EQ(box.writes.size(), 1u);
                              EXPECT_EQ(box.writes[0].at, 80ms);
                            }},
                    RuleRow{"ReadButNeverAnsweredWithTheNoAnswerFault",
                            Manual([](sim::Settings& s) { s.faults.noAnswer = true; }),
                            [](HandClock& box) {
                              box.Greet();
                              box.Run(1s);
                              EXPECT_TRUE(box.writes.empty());
                              // The greeting is counted although no answer follows, which tells
                              // this fault from a greeting that was not understood.
                              EXPECT_EQ(box.core.Observe().counters.greetings, 1u);
                            }},
                    RuleRow{"BrokenOffItIsNoGreeting", Manual(),
                            [](HandClock& box) {
                              box.Receive({0x70, 0x00, 0x23, 0x23, 0x02});
                              // The second that passes must not complete the broken greeting
                              // either.
                              box.Run(1s);
                              EXPECT_TRUE(box.writes.empty());
                              EXPECT_EQ(box.core.Observe().counters.greetings, 0u);
                            }},
                    RuleRow{"SplitOverManyReadsItIsOneGreeting", Manual(),
                            [](HandClock& box) {
                              for (const std::uint8_t byte : kGreeting) {
                                // Checked before each byte, the last one included, so an answer to
                                // a part of the greeting would show.
                                EXPECT_EQ(box.Answers(), 0u);
                                box.Receive({byte});
                                box.Run(5ms);
                              }
                              // Answers are counted, not writes, since the last 5 ms belong to a
                              // box that is already awake.
                              EXPECT_EQ(box.Answers(), 1u);
                            }},
                    RuleRow{"NotAnsweredWhileSilent", Manual(),
                            [](HandClock& box) {
                              box.core.GoSilent();
                              box.Greet();
                              box.Run(1s);
                              EXPECT_TRUE(box.writes.empty());
                            }},
                    RuleRow{"AnsweredAgainWhileAwakeAndTheFramesStartAfresh", Manual(),
                            [](HandClock& box) {
                              box.Greet();
                              box.Run(100ms);
                              // The frame schedule restarts at the second answer, so exactly one
                              // more frame falls within the next frame time, whatever was due on
                              // the old schedule.
                              const std::size_t before = box.Frames().size();
                              box.Greet();
                              EXPECT_EQ(box.Answers(), 2u);
                              box.Run(sim::FrameTime(1));
                              // The program forgets its last frame on connecting: the same frame is
                              // new again.
                              EXPECT_EQ(box.core.Observe().counters.validFrames, 2u);
                              EXPECT_EQ(box.Frames().size(), before + 1);
                            }},
                    RuleRow{"AnswerNotCountedWhileNobodyHoldsThePort", Manual(),
                            [](HandClock& box) {
                              box.portHeld = false;
                              box.Greet();
                              EXPECT_TRUE(box.writes.empty());
                              EXPECT_EQ(box.core.Observe().counters.answers, 0u);
                              // The greeting was read and wakes the box, even though its answer
                              // reached nobody.
                              EXPECT_TRUE(box.core.Observe().awake);
                            }}),
    support::RowName<RuleRow>);

INSTANTIATE_TEST_SUITE_P(
    Frames, BoxRules,
    testing::Values(
        RuleRow{"TheFirstComesOneFrameTimeAfterTheAnswer", Manual(),
                [](HandClock& box) {
                  box.Greet();
                  // Checked from both sides: nothing 1 ns early, one frame exactly on time.
                  box.Run(sim::FrameTime(1) - 1ns);
                  EXPECT_TRUE(box.Frames().empty());
                  box.Run(1ns);
                  ASSERT_EQ(box.Frames().size(), 1u);
                  EXPECT_EQ(box.Frames()[0].at, sim::FrameTime(1));
                }},
        RuleRow{"TheKthComesAtKFrameTimesWithoutDrift", Manual(),
                [](HandClock& box) {
                  box.Greet();
                  box.Run(3s);
                  const auto frames = box.Frames();
                  ASSERT_EQ(frames.size(), static_cast<std::size_t>(sim::FramesWithin(3s)));
                  for (std::size_t k = 0; k < frames.size(); ++k) {
                    // `k` counts from 0 and frames from 1. Each time is reckoned from the answer,
                    // here at 0, so a rounding error per frame would add up over the 3 s and show.
                    EXPECT_EQ(frames[k].at, sim::FrameTime(static_cast<std::int64_t>(k) + 1));
                  }
                }},
        RuleRow{"ABoxHeldUpSkipsTheFramesItMissed", Manual(),
                [](HandClock& box) {
                  box.Greet();
                  // Five frame times have passed by then, but the single step sends one frame
                  // only.
                  box.Jump(100ms);
                  ASSERT_EQ(box.Frames().size(), 1u);
                  // The next frame keeps to the old schedule and comes at the sixth frame time,
                  // not one frame time after the late one.
                  box.Run(sim::FrameTime(6) - 100ms - 1ns);
                  EXPECT_EQ(box.Frames().size(), 1u) << "no burst to catch up";
                  box.Run(1ns);
                  EXPECT_EQ(box.Frames().size(), 2u);
                }},
        RuleRow{"TheyCarryTheInputsAndTheStopButton", Manual(),
                [](HandClock& box) {
                  // Set before the greeting, so that the very first frame must carry them.
                  box.core.SetInput(3, {.on = true, .value = 1023});
                  box.core.SetInput(6, {.on = false, .value = 517});
                  box.core.SetInput(7, {.on = false, .value = 5000});  // clamped to 1023
                  box.core.SetInput(8, {.on = true, .value = 1});      // no such channel
                  box.core.SetStopButton(true);
                  box.Greet();
                  box.Run(sim::FrameTime(1));
                  // Channels left alone, and the one that does not exist, keep their defaults
                  // here. A stray write to channel 8 would show in the bytes.
                  sim::BoxInputs expected;
                  expected.channels[3] = {.on = true, .value = 1023};
                  expected.channels[6] = {.on = false, .value = 517};
                  expected.channels[7] = {.on = false, .value = 1023};
                  ASSERT_EQ(box.Frames().size(), 1u);
                  EXPECT_EQ(box.Frames()[0].bytes,
                            FrameBytes(sim::EncodeFrame(expected.channels, {}, true)));
                }},
        RuleRow{"UnchangedInputsRepeatTheLastValidFrame", Manual(),
                [](HandClock& box) {
                  box.Greet();
                  box.Run(sim::FrameTime(3));
                  const sim::Counters counters = box.core.Observe().counters;
                  // Each frame sent counts as either valid or a repeat: 3 = 1 + 2.
                  EXPECT_EQ(counters.frames, 3u);
                  EXPECT_EQ(counters.validFrames, 1u);
                  EXPECT_EQ(counters.repeats, 2u);
                }},
        // A second frame of three steps would repeat the first, and the program would drop it
        // with its steps: the steps wait a frame.
        RuleRow{"RotationGoesOutThreeStepsAFrameAndNeverAsARepeat", Manual(),
                [](HandClock& box) {
                  // Seven steps go out as 3, 0, 3, 1, 0. The second frame waits because another 3
                  // would look the same. The last single step need not wait, because 1 already
                  // differs from the 3 before it.
                  box.core.Rotate(1, 7);
                  box.Greet();
                  box.Run(sim::FrameTime(5));
                  const auto frames = box.Frames();
                  ASSERT_EQ(frames.size(), 5u);
                  const std::size_t at = 10 + 1;  // In2's record is the fifth: bytes 10 and 11
                  Bytes steps;
                  for (const auto& frame : frames) {
                    steps.push_back(frame.bytes[at]);
                  }
                  EXPECT_EQ(steps, (Bytes{0x04 | 3, 0x00, 0x04 | 3, 0x04 | 1, 0x00}));
                  EXPECT_EQ(box.core.Observe().inputs.pendingSteps[1], 0);
                  // Each of the five differs from the one before it, so none counts as a repeat.
                  EXPECT_EQ(box.core.Observe().counters.validFrames, 5u);
                }},
        RuleRow{"NoneGoesOutWhileNobodyHoldsThePortAndTheInputsStandStill", sim::Settings{},
                [](HandClock& box) {
                  // The port is still held here, so the answer goes out and the frames are running
                  // when it is let go.
                  box.Greet();
                  box.portHeld = false;
                  box.Run(1s);
                  EXPECT_TRUE(box.Frames().empty());
                  EXPECT_EQ(box.core.Observe().counters.frames, 0u);
                  box.portHeld = true;
                  box.Run(sim::FrameTime(1));
                  ASSERT_EQ(box.Frames().size(), 1u);
                  // The scenario has not moved on during the second without a holder: the first
                  // frame sent is its frame 0.
                  sim::BoxInputs first;
                  sim::PlayScenario(0, first);
                  EXPECT_EQ(box.Frames()[0].bytes, FrameBytes(sim::TakeFrame(first, {})));
                }},
        RuleRow{"OneTheLineRefusesIsNotCounted", Manual(),
                [](HandClock& box) {
                  // The answer must get through before the line starts refusing, or the box would
                  // have no frames to send.
                  box.Greet();
                  box.refuseWrites = true;
                  box.Run(sim::FrameTime(2));
                  EXPECT_EQ(box.core.Observe().counters.frames, 0u);
                  // A refused frame leaves no time behind either, as if it had not been tried.
                  EXPECT_FALSE(box.core.Observe().lastFrameAt);
                }}),
    support::RowName<RuleRow>);

INSTANTIATE_TEST_SUITE_P(
    Faults, BoxRules,
    testing::Values(RuleRow{"EveryChecksumBadAtRateOne",
                            Manual([](sim::Settings& s) { s.faults.badChecksumRate = 1; }),
                            [](HandClock& box) {
                              box.Greet();
                              box.Run(sim::FrameTime(20));
                              const sim::Frame good = sim::EncodeFrame({}, {}, false);
                              for (const auto& frame : box.Frames()) {
                                ASSERT_EQ(frame.bytes.size(), good.size());
                                // Only the last byte may be wrong. The comparison below leaves it
                                // out and wants the rest as in a good frame.
                                EXPECT_NE(frame.bytes.back(), good.back());
                                EXPECT_TRUE(
                                    std::equal(good.begin(), good.end() - 1, frame.bytes.begin()));
                              }
                              const sim::Counters counters = box.core.Observe().counters;
                              // All 20 frames are counted as bad and none as valid, although the
                              // inputs in them are right.
                              EXPECT_EQ(counters.badChecksums, 20u);
                              EXPECT_EQ(counters.validFrames, 0u);
                            }},
                    RuleRow{"AStrayByteAheadOfEveryFrameAtRateOneThatNeverStartsAFrame",
                            Manual([](sim::Settings& s) { s.faults.strayRate = 1; }),
                            [](HandClock& box) {
                              box.Greet();
                              // Two hundred frames give a forbidden stray value many chances to
                              // turn up.
                              box.Run(sim::FrameTime(200));
                              const Bytes good = FrameBytes(sim::EncodeFrame({}, {}, false));
                              for (const auto& frame : box.Frames()) {
                                // The stray byte travels in the same write as its frame, making it
                                // one byte longer.
                                ASSERT_EQ(frame.bytes.size(), good.size() + 1);
                                EXPECT_NE(frame.bytes[0], 0x00);
                                EXPECT_NE(frame.bytes[0], 0x10);
                                // Behind the stray byte the frame must be whole, so this fault
                                // damages nothing else.
                                EXPECT_EQ(Bytes(frame.bytes.begin() + 1, frame.bytes.end()), good);
                              }
                              EXPECT_EQ(box.core.Observe().counters.strayBytes, 200u);
                            }}),
    support::RowName<RuleRow>);

INSTANTIATE_TEST_SUITE_P(
    Time, BoxRules,
    testing::Values(RuleRow{"AsleepAfterSleepAfterWithoutABytesWithItsOutputsOff",
                            Manual([](sim::Settings& s) { s.sleepAfter = 300ms; }),
                            [](HandClock& box) {
                              box.Greet();
                              // Sent at the same instant as the greeting, so the 300 ms still
                              // count from 0. It gives the first output the power that is looked
                              // for after sleep.
                              box.Receive({0x91, 0xFF, 0xB2, 0x01});
                              box.Run(300ms);
                              EXPECT_TRUE(box.core.Observe().awake)
                                  << "300 ms is not more than 300 ms";
                              box.Run(1ms);
                              // One snapshot for all the checks that follow, so they speak of the
                              // same moment.
                              const sim::Snapshot asleep = box.core.Observe();
                              EXPECT_FALSE(asleep.awake);
                              for (const sim::Output& output : asleep.outputs) {
                                EXPECT_FALSE(output.on);
                              }
                              EXPECT_EQ(asleep.outputs[0].power, 2)
                                  << "sleep switches off, keeps the power";
                              const std::size_t frames = box.Frames().size();
                              box.Run(1s);
                              // A sleeping box sends nothing more, though the port is still held.
                              EXPECT_EQ(box.Frames().size(), frames);
                            }},
                    RuleRow{"KeptAwakeByKeepAlives",
                            Manual([](sim::Settings& s) { s.sleepAfter = 300ms; }),
                            [](HandClock& box) {
                              box.Greet();
                              for (int i = 0; i < 20; ++i) {
                                // Each pause is 50 ms short of the limit, but together they make 5
                                // s, so the box stays awake only if every keep-alive starts the
                                // count again.
                                box.Run(250ms);
                                box.Receive(Bytes(kKeepAlive.begin(), kKeepAlive.end()));
                              }
                              EXPECT_TRUE(box.core.Observe().awake);
                            }},
                    RuleRow{"SilentFromSilenceAfterTheFirstAnswer",
                            Manual([](sim::Settings& s) { s.silenceAfter = 100ms; }),
                            [](HandClock& box) {
                              box.Run(500ms);  // counted from the answer, not from the start
                              box.Greet();
                              box.Run(100ms);
                              const std::size_t frames = box.Frames().size();
                              EXPECT_EQ(frames, static_cast<std::size_t>(sim::FramesWithin(100ms)));
                              EXPECT_TRUE(box.core.Observe().silent);
                              // Once silent, a new greeting neither gets an answer nor starts the
                              // frames again.
                              box.Greet();
                              box.Run(1s);
                              EXPECT_EQ(box.Frames().size(), frames);
                              EXPECT_EQ(box.Answers(), 1u);
                            }},
                    RuleRow{"AHangUpDueOnceAtHangUpAfterTheFirstAnswer",
                            Manual([](sim::Settings& s) { s.hangUpAfter = 50ms; }),
                            [](HandClock& box) {
                              box.Run(20ms);
                              box.Greet();
                              box.Run(1s);
                              // Greeted at 20 ms and due 50 ms later gives 70 ms. The rest of the
                              // second must not report it again.
                              EXPECT_EQ(box.hangUps, (std::vector<Clock::duration>{70ms}));
                            }},
                    RuleRow{"AsleepAfterAHangUpUntilGreetedOnTheFreshLine", Manual(),
                            [](HandClock& box) {
                              box.Greet();
                              box.core.HangUp();
                              EXPECT_TRUE(box.core.Observe().hungUp);
                              EXPECT_FALSE(box.core.Observe().awake);
                              box.core.Resume();
                              EXPECT_FALSE(box.core.Observe().hungUp);
                              // Resuming brings back the line but does not wake the box, so a
                              // whole second passes without a frame.
                              box.Run(1s);
                              EXPECT_TRUE(box.Frames().empty());
                              box.Greet();
                              EXPECT_EQ(box.Answers(), 2u);
                            }}),
    support::RowName<RuleRow>);

TEST(BoxRulesOutputs, CommandsSetTheOutputsAlsoWhenSplitOverReads) {
  HandClock box(Manual());
  // Six bytes come in reads of one, two and three, so two of the three commands are cut in the
  // middle. The core has to keep the first half, here across 500 ms. No greeting is sent: the
  // commands must work without one.
  box.Receive({0x91});
  box.Run(500ms);
  // Half a command changes nothing yet.
  EXPECT_FALSE(box.core.Observe().outputs[2].on);
  box.Receive({0x04, 0xB2});
  box.Receive({0x04, 0x94, 0x04});
  const sim::Output expected{.on = true, .power = 2, .direction = sim::Direction::Left};
  EXPECT_EQ(box.core.Observe().outputs[2], expected);
  // The neighbouring output must stay untouched.
  EXPECT_EQ(box.core.Observe().outputs[3], sim::Output{});
}

// The seam a recording played back fits into: it is asked for each frame in order, while the
// scenario plays and the port is held.
TEST(BoxRulesSource, TheFrameSourceIsAskedForEachFrameInOrder) {
  // Declared before the box, so that it outlives the source that writes to it.
  std::vector<std::uint64_t> played;
  HandClock box(sim::Settings{}, std::make_unique<CountingSource>(played));
  box.Greet();
  box.Run(sim::FrameTime(3));
  EXPECT_EQ(played, (std::vector<std::uint64_t>{0, 1, 2}));
  ASSERT_EQ(box.Frames().size(), 3u);
  // The third frame has number 2, so the top two bits of this byte must read binary 10.
  EXPECT_EQ(box.Frames()[2].bytes[15] >> 6, 2) << "In1's low bits carry the frame number";

  box.core.SetScenario(false);
  box.Run(sim::FrameTime(3));
  // While the scenario is off the source is not asked, though time for three more frames goes by.
  EXPECT_EQ(played.size(), 3u);
  box.core.SetScenario(true);
  box.Run(sim::FrameTime(1));
  // The count goes on at 3: it neither starts again at 0 nor skips the numbers of the frames that
  // passed meanwhile.
  EXPECT_EQ(played.back(), 3u);
}

}  // namespace
