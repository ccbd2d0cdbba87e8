// SPDX-License-Identifier: GPL-3.0-or-later
// What the command line and the console commands set. (Bad command lines end the program; they
// are tested on the program itself.)

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sim/Console.h"
#include "sim/Options.h"
#include "tests/support/RowName.h"

namespace {

using support::PrintTo;

using namespace std::chrono_literals;

// Checks that words typed by a user end up as the right settings, in two tables of named rows.
// Option rows go through the parser and a predicate inspects the resulting options. Command rows
// go through a console built on a box core, with no terminal involved, and a predicate inspects
// the core's snapshot. A further table holds lines the console must refuse, where the reply is
// compared in full and the state must be as it was at the start.
struct OptionRow {
  const char* what;
  std::vector<std::string> args;
  // Checks just the fields its row is about. It yields a plain bool, so a failure is traced by the
  // row's name and not by the differing value.
  std::function<bool(const sim::Options&)> holds;
};

class ParseOptionsTest : public testing::TestWithParam<OptionRow> {};

TEST_P(ParseOptionsTest, SetsWhatTheOptionSays) {
  const sim::ParsedOptions parsed = sim::ParseOptions(GetParam().args);
  // Stops here on a parse error, so that the predicate is not run on options from a refused
  // command line.
  ASSERT_EQ(parsed.error, "");
  EXPECT_TRUE(GetParam().holds(parsed.options));
}

INSTANTIATE_TEST_SUITE_P(
    Options, ParseOptionsTest,
    testing::Values(
        OptionRow{"Defaults",
                  {},
                  [](const sim::Options& o) {
                    // Link, replay, silence and hang-up are optional and start out empty, which is
                    // different from a time of zero: an unset `silenceAfter` means the box never
                    // falls silent by itself.
                    return o.announce && !o.link && !o.replay && o.box.scenario &&
                           o.box.sleepAfter == 4s && !o.box.silenceAfter && !o.box.hangUpAfter &&
                           !o.box.faults.noAnswer && o.box.faults.answerDelay == 0ms &&
                           o.box.faults.strayRate == 0;
                  }},
        OptionRow{"LinkWithEquals",
                  {"--link=/tmp/box"},
                  [](const sim::Options& o) { return o.link == "/tmp/box"; }},
        OptionRow{"SecondsWithAFraction",
                  {"--silence-after", "1.5", "--hangup-after", "2", "--sleep-after", "0.25"},
                  [](const sim::Options& o) {
                    // These three options take seconds, fractions included, and are kept as
                    // milliseconds: 1.5 becomes 1500 ms and 0.25 becomes 250 ms.
                    return o.box.silenceAfter == 1500ms && o.box.hangUpAfter == 2000ms &&
                           o.box.sleepAfter == 250ms;
                  }},
        OptionRow{"Faults",
                  {"--no-answer", "--late-answer", "250", "--stray-rate", "0.1",
                   "--bad-checksum-rate=1", "--seed", "4294967295"},
                  [](const sim::Options& o) {
                    // Unlike the options in seconds, the late answer is given in milliseconds. The
                    // other values sit at their limits: a rate of 1 is still allowed, and
                    // 4294967295 is the largest seed that fits 32 bits, so parsing it as a signed
                    // int would fail.
                    return o.box.faults.noAnswer && o.box.faults.answerDelay == 250ms &&
                           o.box.faults.strayRate == 0.1 && o.box.faults.badChecksumRate == 1 &&
                           o.box.seed == 4294967295u;
                  }},
        OptionRow{"Flags",
                  {"--manual", "--no-announce", "-h"},
                  [](const sim::Options& o) { return !o.box.scenario && !o.announce && o.help; }},
        OptionRow{"ReplayAlone",
                  {"--replay", "run.csv"},
                  [](const sim::Options& o) {
                    // Without further options a replay runs once, at speed 1.
                    return o.replay && o.replay->path == "run.csv" && o.replay->speed == 1 &&
                           !o.replay->loop;
                  }},
        OptionRow{"ReplaySpeedAndLoopInAnyOrder",
                  {"--speed=0.5", "--loop", "--replay", "run.csv"},
                  [](const sim::Options& o) {
                    // Speed and loop are stored inside the optional replay, so values met before
                    // `--replay` have to survive until the file name is known.
                    return o.replay && o.replay->path == "run.csv" && o.replay->speed == 0.5 &&
                           o.replay->loop;
                  }}),
    support::RowName<OptionRow>);

struct CommandRow {
  const char* what;
  const char* line;
  // Looks at the snapshot taken after the command. Commands count inputs from 1 and the arrays
  // from 0, so "turn 2 -5" must show up as -5 in `pendingSteps[1]`.
  std::function<bool(const sim::Snapshot&)> holds;
};

// The scenario stays off, so that a value found in a snapshot comes from the command under test or
// is the starting value.
sim::Settings Manual() {
  sim::Settings settings;
  settings.scenario = false;
  return settings;
}

// The console steers the box's rules as it steers the box on its line.
template <typename Row>
class ConsoleOn : public testing::TestWithParam<Row> {
 protected:
  // Has to be declared before the console, which is constructed from it. The tests look at this
  // same object to see what a command did.
  sim::BoxCore box{Manual()};
  sim::Console console{box};
};

using ConsoleTest = ConsoleOn<CommandRow>;

TEST_P(ConsoleTest, SteersTheBox) {
  // An empty reply means the command was carried out; a refused line gets a message instead.
  EXPECT_EQ(console.Execute(GetParam().line), "");
  EXPECT_TRUE(GetParam().holds(box.Observe()));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ConsoleTest,
    testing::Values(
        CommandRow{"InputValue", "in 8 1023",
                   [](const sim::Snapshot& s) {
                     // Input 8 is the last channel and 1023 the highest value accepted. Setting a
                     // value does not switch the input on, which is what the second half checks.
                     return s.inputs.channels[7].value == 1023 && !s.inputs.channels[7].on;
                   }},
        CommandRow{"OnFlag", " on  1 ",
                   [](const sim::Snapshot& s) { return s.inputs.channels[0].on; }},
        CommandRow{"TurnDown", "turn 2 -5",
                   [](const sim::Snapshot& s) { return s.inputs.pendingSteps[1] == -5; }},
        CommandRow{"Press", "press", [](const sim::Snapshot& s) { return s.inputs.stopButton; }},
        CommandRow{"Silent", "silent", [](const sim::Snapshot& s) { return s.silent; }},
        CommandRow{"HangUp", "hangup", [](const sim::Snapshot& s) { return s.hungUp; }},
        CommandRow{"NoAnswer", "answer off",
                   [](const sim::Snapshot& s) { return s.faults.noAnswer; }},
        CommandRow{"Late", "late 250",
                   [](const sim::Snapshot& s) { return s.faults.answerDelay == 250ms; }},
        CommandRow{"Strays", "stray 0.5",
                   [](const sim::Snapshot& s) { return s.faults.strayRate == 0.5; }},
        CommandRow{"BadChecksums", "badsum 1",
                   [](const sim::Snapshot& s) { return s.faults.badChecksumRate == 1; }}),
    support::RowName<CommandRow>);

// Uses the parameterised fixture without a row, so `GetParam` must not be called in here.
TEST_F(ConsoleTest, OffKeepsTheValueAndResumeAnswersAgain) {
  console.Execute("in 3 700");
  console.Execute("on 3");
  console.Execute("off 3");
  // The value and the on flag are independent: 700 outlives being switched on and off again.
  EXPECT_EQ(box.Observe().inputs.channels[2].value, 700);
  console.Execute("hangup");
  console.Execute("resume");
  EXPECT_FALSE(box.Observe().hungUp);
}

struct NotUnderstoodRow {
  const char* what;
  const char* line;
};

using ConsoleRefuses = ConsoleOn<NotUnderstoodRow>;

TEST_P(ConsoleRefuses, SaysSoAndChangesNothing) {
  // Made a std::string because the expected reply is put together with `+`, which cannot join two
  // character pointers.
  const std::string line = GetParam().line;
  EXPECT_EQ(console.Execute(line), "not understood: " + line + " (type help for the commands)");
  const sim::Snapshot after = box.Observe();
  // The refused lines aim at these very fields: "in 1 1024" at the first value, "stray 2" at the
  // rate and "press hard" at the button. A command applied before its arguments were fully checked
  // would be caught here.
  EXPECT_EQ(after.inputs.channels[0].value, 0);
  EXPECT_EQ(after.faults.strayRate, 0);
  EXPECT_FALSE(after.inputs.stopButton);
  EXPECT_FALSE(console.QuitRequested());
}

// Several rows lie one step beyond what is accepted: input 9 of 8, value 1024 over 1023, delay -1
// under 0. Others leave out an argument or add one too many.
INSTANTIATE_TEST_SUITE_P(Commands, ConsoleRefuses,
                         testing::Values(NotUnderstoodRow{"NoSuchInput", "in 9 5"},
                                         NotUnderstoodRow{"ValueAboveTheTop", "in 1 1024"},
                                         NotUnderstoodRow{"ValueMissing", "in 1"},
                                         NotUnderstoodRow{"StepsMissing", "turn 1"},
                                         NotUnderstoodRow{"InputMissing", "on"},
                                         NotUnderstoodRow{"RateAboveOne", "stray 2"},
                                         NotUnderstoodRow{"NegativeDelay", "late -1"},
                                         NotUnderstoodRow{"NeitherOnNorOff", "scenario maybe"},
                                         NotUnderstoodRow{"ArgumentWhereNoneIsTaken", "press hard"},
                                         NotUnderstoodRow{"UnknownCommand", "frobnicate"}),
                         support::RowName<NotUnderstoodRow>);

TEST_F(ConsoleTest, QuitAsksToQuit) {
  EXPECT_FALSE(console.QuitRequested());
  // The command merely raises a flag and replies with nothing; ending the program is left to
  // whoever asks `QuitRequested`.
  EXPECT_EQ(console.Execute("quit"), "");
  EXPECT_TRUE(console.QuitRequested());
}

}  // namespace
