// SPDX-License-Identifier: GPL-3.0-or-later
// A recording played back, frame time by frame time, to a receiver made of the program's own frame
// functions: the program must show the recorded rows, in order, each at its time.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <vector>

#include "device/Protocol.h"
#include "device/SensorFrame.h"
#include "record/Recording.h"
#include "sim/Replay.h"
#include "tests/support/RowName.h"
#include "tests/support/ScratchFolder.h"

namespace {

using support::PrintTo;

using record::Row;

// What the program shows of a row: everything but the times.
struct Shown {
  bool stop = false;
  std::array<record::Input, 8> inputs{};
  friend bool operator==(const Shown&, const Shown&) = default;
};

Shown ShownOf(const Row& row) {
  return {row.stopButton, row.inputs};
}

struct Taken {
  std::int64_t frameTime = 0;
  Shown shown;
  friend bool operator==(const Taken&, const Taken&) = default;
};

void PrintTo(const Taken& t, std::ostream* out) {
  *out << "{at " << t.frameTime << (t.shown.stop ? " stop" : "");
  for (const auto& input : t.shown.inputs) {
    *out << " " << input.on << "/" << input.value << "/" << input.angle;
  }
  *out << "}";
}

// `rows` as a recording to play.
sim::Replay ReplayOf(const std::vector<Row>& rows, double speed, bool loop) {
  std::string text = record::HeaderLine();
  for (const Row& row : rows) {
    text += record::RowLine(row);
  }
  return sim::Replay(record::RecordingReader::OfText(std::move(text)), speed, loop);
}

// The frames of `frameTimes` frame times, as a program just started takes them.
std::vector<Taken> Play(sim::Replay& replay, std::int64_t frameTimes) {
  std::vector<Taken> taken;
  device::FrameBuffer last;
  std::optional<sim::Frame> lastFrame;
  Shown shown;
  for (std::int64_t t = 0; t < frameTimes; ++t) {
    const sim::Frame frame = replay.NextFrame(lastFrame);
    device::FrameBuffer buffer;
    for (const std::uint8_t byte : frame) {
      buffer.Push(byte);
    }
    const auto verdict = device::EvaluateFrame(buffer, last);
    if (verdict == device::FrameVerdict::Repeat) {
      continue;
    }
    EXPECT_EQ(verdict, device::FrameVerdict::Accepted);
    shown.stop = device::StopButtonBit(buffer);
    for (const auto& [channel, offset] : device::protocol::kRecordLayout) {
      const auto record = device::DecodeRecord(frame[offset], frame[offset + 1]);
      auto& input = shown.inputs[static_cast<std::size_t>(channel)];
      input = {record.on, record.value, device::TurnAngle(input.angle, record.steps)};
    }
    taken.push_back({t, shown});
    last = buffer;
    lastFrame = frame;
  }
  return taken;
}

// A row at `ms` with In3 at `value` (on at 184..187) and In2 at `angle`.
Row RowAt(std::int64_t ms, int value, int angle = 0, bool stop = false) {
  Row row;
  row.elapsedMs = ms;
  row.stopButton = stop;
  row.inputs[2] = {.on = value >= 184 && value <= 187, .value = value};
  row.inputs[1].angle = angle;
  return row;
}

struct TimingCase {
  const char* what;
  std::vector<Row> rows;
  double speed;
  std::vector<std::int64_t> frameTimes;  // at which each row is taken; one frame is 19.79 ms
};

class ReplayTiming : public testing::TestWithParam<TimingCase> {};

TEST_P(ReplayTiming, EachRowOnceAtItsFrameTime) {
  const TimingCase& c = GetParam();
  sim::Replay replay = ReplayOf(c.rows, c.speed, false);
  const auto taken = Play(replay, 200);
  std::vector<Taken> expected;
  for (std::size_t i = 0; i < c.rows.size(); ++i) {
    expected.push_back({c.frameTimes[i], ShownOf(c.rows[i])});
  }
  EXPECT_EQ(taken, expected);
  EXPECT_TRUE(replay.Done());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplayTiming,
    testing::Values(
        // Counted from the first row, which goes out at once.
        TimingCase{"AsRecorded",
                   {RowAt(500, 1), RowAt(540, 2), RowAt(600, 3), RowAt(1500, 4)},
                   1,
                   {0, 2, 5, 51}},
        TimingCase{"TwiceAsFast",
                   {RowAt(0, 1), RowAt(40, 2), RowAt(100, 3), RowAt(1000, 4)},
                   2,
                   {0, 1, 3, 25}},
        TimingCase{"HalfAsFast", {RowAt(0, 1), RowAt(40, 2), RowAt(100, 3)}, 0.5, {0, 4, 10}},
        // Faster than the line: every row still goes out, one per frame time.
        TimingCase{"FasterThanTheLineWaitTheirTurn",
                   {RowAt(0, 1), RowAt(20, 2), RowAt(40, 3), RowAt(60, 4), RowAt(2000, 5)},
                   100,
                   {0, 1, 2, 3, 4}},
        TimingCase{
            "RowsAtTheSameMillisecond", {RowAt(0, 1), RowAt(0, 2), RowAt(0, 3)}, 1, {0, 1, 2}},
        // A row that shows what the one before showed still goes out as a frame of its own.
        TimingCase{"RowsThatShowTheSame",
                   {RowAt(0, 7), RowAt(20, 7), RowAt(40, 7), RowAt(60, 8)},
                   1,
                   {0, 1, 2, 3}},
        TimingCase{"StopButtonAndOnFlag",
                   {RowAt(0, 186, 0, true), RowAt(20, 185, 0, false), RowAt(40, 183, 0, true)},
                   1,
                   {0, 1, 2}},
        // Up to three steps a frame, either way, the short way round 0..15.
        TimingCase{"AnglesWithinAFrame",
                   {RowAt(0, 1, 3), RowAt(20, 1, 0), RowAt(40, 1, 13), RowAt(60, 1, 0),
                    RowAt(80, 1, 0), RowAt(100, 1, 2)},
                   1,
                   {0, 1, 2, 3, 4, 5}}),
    support::RowName<TimingCase>);

TEST(Replay, OnFlagsOfEveryInput) {
  Row row = RowAt(0, 0);
  for (std::size_t c = 0; c < 8; ++c) {
    row.inputs[c] = {.on = c % 2 == 0,
                     .value = c % 2 == 0 ? 184 + static_cast<int>(c % 4) : 1023,
                     .angle = static_cast<int>(c % 4)};
  }
  sim::Replay replay = ReplayOf({row}, 1, false);
  const auto taken = Play(replay, 5);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].shown, ShownOf(row));
}

// More than three steps from one row to the next (the first row of a recording whose angles did
// not start at 0) takes extra frames, each turning as far as a frame can.
TEST(Replay, AngleChangesBeyondAFrameTakeExtraFrames) {
  sim::Replay replay = ReplayOf({RowAt(0, 1, 7), RowAt(20, 2, 6), RowAt(40, 3, 6)}, 1, false);
  const auto taken = Play(replay, 20);
  std::vector<int> angles;
  std::vector<int> values;
  for (const Taken& t : taken) {
    angles.push_back(t.shown.inputs[1].angle);
    values.push_back(t.shown.inputs[2].value);
  }
  EXPECT_EQ(angles, (std::vector<int>{3, 6, 7, 6, 6}));
  EXPECT_EQ(values, (std::vector<int>{1, 1, 1, 2, 3}));
  EXPECT_EQ(taken.back().frameTime, 4);
}

TEST(Replay, LoopStartsOverAfterTheLastRow) {
  sim::Replay replay = ReplayOf({RowAt(100, 1, 1), RowAt(140, 2, 2)}, 1, true);
  const auto taken = Play(replay, 8);
  std::vector<std::int64_t> times;
  std::vector<int> values;
  for (const Taken& t : taken) {
    times.push_back(t.frameTime);
    values.push_back(t.shown.inputs[2].value);
    // The angles go back from 2 to 1 and on again: the program's angles keep the recording's.
    EXPECT_EQ(t.shown.inputs[1].angle, t.shown.inputs[2].value);
  }
  EXPECT_EQ(times, (std::vector<std::int64_t>{0, 2, 3, 5, 6}));
  EXPECT_EQ(values, (std::vector<int>{1, 2, 1, 2, 1}));
  EXPECT_FALSE(replay.Done());
}

TEST(Replay, AfterTheLastRowTheBoxRepeatsIt) {
  sim::Replay replay = ReplayOf({RowAt(0, 1), RowAt(20, 2)}, 1, false);
  EXPECT_EQ(Play(replay, 2).size(), 2u);
  const sim::Frame last = replay.NextFrame(std::nullopt);
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(replay.NextFrame(last), last);
  }
}

// A row at `ms` with In3 at 1024, beyond what the box can send.
std::string BadRowAt(std::int64_t ms) {
  std::string line = record::RowLine(RowAt(ms, 5));
  return line.replace(line.find(",5,"), 3, ",1024,");
}

struct FileCase {
  const char* what;
  std::string text;
  std::string error;  // after "cannot play FILE: "
};

class LoadRecordingRefuses : public testing::TestWithParam<FileCase> {};

TEST_P(LoadRecordingRefuses, NamingTheLine) {
  const support::ScratchFolder folder;
  const std::string path = (folder.Path() / "r.csv").string();
  std::ofstream(path, std::ios::binary) << GetParam().text;
  const sim::LoadedRecording loaded = sim::LoadRecording({.path = path});
  EXPECT_EQ(loaded.error, "cannot play " + path + ": " + GetParam().error);
  EXPECT_FALSE(loaded.replay);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadRecordingRefuses,
    testing::Values(FileCase{"NoRows", record::HeaderLine(), "it holds no rows"},
                    FileCase{"FirstRowOutOfRange", record::HeaderLine() + BadRowAt(0),
                             "line 2: in3_value is \"1024\", not 0..1023"},
                    FileCase{"NotARecording", "a,b\r\n1,2\r\n",
                             "line 1: not the header of a recording, which reads \"" +
                                 record::HeaderLine().substr(0, record::HeaderLine().size() - 2) +
                                 "\""}),
    support::RowName<FileCase>);

// Neither a device nor a pipe is read: /dev/zero would be gathered up without end, and a pipe
// nobody writes to waited on for ever.
TEST(LoadRecording, RefusesWhatIsNotAFile) {
  const support::ScratchFolder folder;
  const std::string fifo = (folder.Path() / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {std::string("/dev/zero"), fifo}) {
    const sim::LoadedRecording loaded = sim::LoadRecording({.path = path});
    EXPECT_EQ(loaded.error, "cannot read " + path + ": " + std::string(record::kNotARegularFile));
    EXPECT_FALSE(loaded.replay);
  }
}

// The file is read as it plays, and read again from its start for each pass of a loop.
TEST(LoadRecording, LoopReadsTheFileAgain) {
  const support::ScratchFolder folder;
  const std::string path = (folder.Path() / "r.csv").string();
  std::ofstream(path, std::ios::binary)
      << record::HeaderLine() + record::RowLine(RowAt(0, 5)) + record::RowLine(RowAt(20, 6));
  sim::LoadedRecording loaded = sim::LoadRecording({.path = path, .speed = 1, .loop = true});
  ASSERT_EQ(loaded.error, "");
  std::vector<int> values;
  for (const Taken& taken : Play(*loaded.replay, 6)) {
    values.push_back(taken.shown.inputs[2].value);
  }
  EXPECT_EQ(values, (std::vector<int>{5, 6, 5, 6, 5, 6}));
}

// The console says so each time the last row has gone out: once, or at the end of every pass.
TEST(LoadRecording, CountsEachPassPlayedToTheEnd) {
  const support::ScratchFolder folder;
  const std::string path = (folder.Path() / "r.csv").string();
  std::ofstream(path, std::ios::binary)
      << record::HeaderLine() + record::RowLine(RowAt(0, 5)) + record::RowLine(RowAt(20, 6));
  for (const bool loop : {false, true}) {
    std::int64_t frameTime = 0;
    std::vector<std::int64_t> played;
    sim::LoadedRecording loaded = sim::LoadRecording({.path = path, .speed = 1, .loop = loop}, {},
                                                     [&] { played.push_back(frameTime); });
    ASSERT_EQ(loaded.error, "");
    std::optional<sim::Frame> last;
    for (; frameTime < 6; ++frameTime) {
      last = loaded.replay->NextFrame(last);
    }
    EXPECT_EQ(played, (loop ? std::vector<std::int64_t>{1, 3, 5} : std::vector<std::int64_t>{1}))
        << "loop " << loop;
  }
}

// Only the start is read before the playback: a bad row further on ends it there, says where,
// and leaves the box on the row before.
TEST(LoadRecording, BadRowFurtherOnEndsThePlayback) {
  const support::ScratchFolder folder;
  const std::string path = (folder.Path() / "r.csv").string();
  std::ofstream(path, std::ios::binary) << record::HeaderLine() + record::RowLine(RowAt(0, 5)) +
                                               record::RowLine(RowAt(20, 6)) + BadRowAt(40) +
                                               record::RowLine(RowAt(60, 7));
  std::vector<std::string> stopped;
  int played = 0;
  sim::LoadedRecording loaded = sim::LoadRecording(
      {.path = path, .speed = 1, .loop = true},
      [&stopped](const std::string& why) { stopped.push_back(why); }, [&played] { ++played; });
  ASSERT_EQ(loaded.error, "");
  std::vector<int> values;
  for (const Taken& taken : Play(*loaded.replay, 10)) {
    values.push_back(taken.shown.inputs[2].value);
  }
  EXPECT_EQ(values, (std::vector<int>{5, 6}));
  EXPECT_EQ(stopped, std::vector<std::string>{"cannot play " + path +
                                              ": line 4: in3_value is \"1024\", not 0..1023"});
  EXPECT_EQ(played, 0) << "a playback cut short is not a recording played";
  EXPECT_TRUE(loaded.replay->Done());
}

TEST(LoadRecording, MakesTheRecordingASourceOfFrames) {
  const support::ScratchFolder folder;
  const std::string path = (folder.Path() / "r.csv").string();
  std::ofstream(path, std::ios::binary)
      << record::HeaderLine() + record::RowLine(RowAt(0, 5)) + record::RowLine(RowAt(20, 6));
  sim::LoadedRecording loaded = sim::LoadRecording({.path = path, .speed = 1, .loop = false});
  ASSERT_EQ(loaded.error, "");
  ASSERT_TRUE(loaded.replay);
  sim::BoxInputs inputs;
  loaded.replay->Play(0, inputs);
  const sim::Frame first = loaded.replay->Take(inputs, std::nullopt);
  EXPECT_EQ(device::DecodeRecord(first[6], first[7]).value, 5);
  // The inputs follow, so that the box holds the last row with the playback off.
  EXPECT_EQ(inputs.channels[2].value, 5);
}

}  // namespace
