// SPDX-License-Identifier: GPL-3.0-or-later
// The box's side of the wire: the frames it builds, checked against frames written out by hand
// and against the program's own frame functions, and the commands it reads.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "device/Protocol.h"
#include "device/SensorFrame.h"
#include "sim/Wire.h"
#include "tests/support/RowName.h"
#include "tests/support/Shown.h"

namespace {

using support::PrintTo;

using device::protocol::kGreeting;
using sim::Received;

// Reads tokens split by white space, so "91 04" gives 0x91 and 0x04. Extraction goes into an
// unsigned, since extracting into a byte type would read a single character. Reading ends at the
// first token that is not hex, and an empty string gives no bytes.
std::vector<std::uint8_t> FromHex(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  std::istringstream in(hex);
  unsigned byte = 0;
  while (in >> std::hex >> byte) {
    bytes.push_back(static_cast<std::uint8_t>(byte));
  }
  return bytes;
}

// Pushes the bytes in wire order into a fresh buffer, the form EvaluateFrame and StopButtonBit
// take.
device::FrameBuffer ToBuffer(const sim::Frame& frame) {
  device::FrameBuffer buffer;
  for (const std::uint8_t byte : frame) {
    buffer.Push(byte);
  }
  return buffer;
}

// One frame to encode. Both arrays are indexed from 0, so In4 is entry 3; entries left out of a
// row are off, at 0 and unturned. Positive steps turn up, negative ones down.
struct FrameRow {
  std::string what;
  std::array<sim::Input, 8> inputs;
  std::array<int, 8> steps;
  bool stop;
  std::string frame;  // checksums worked out by hand
};

class EncodeFrameTest : public testing::TestWithParam<FrameRow> {};

// Checks the bytes first, then decodes the same frame, so an encoder and a decoder that share a
// mistake still fail against the handwritten hex.
TEST_P(EncodeFrameTest, BuildsTheFrameAndTheProgramTakesItAsTold) {
  const FrameRow& row = GetParam();
  const sim::Frame frame = sim::EncodeFrame(row.inputs, row.steps, row.stop);
  EXPECT_EQ(std::vector<std::uint8_t>(frame.begin(), frame.end()), FromHex(row.frame));

  const device::FrameBuffer buffer = ToBuffer(frame);
  // Compared with an empty last frame. The assertion ends the test here, so the records of a
  // refused frame are not decoded.
  ASSERT_EQ(device::EvaluateFrame(buffer, {}), device::FrameVerdict::Accepted);
  EXPECT_EQ(device::StopButtonBit(buffer), row.stop);
  for (const auto& [channel, offset] : device::protocol::kRecordLayout) {
    const auto record = device::DecodeRecord(frame[offset], frame[offset + 1]);
    // The expected flag and value come from the frame, not from the row, because encoding can
    // change the value: On(2) arrives as 186. The 5 is the angle before the frame and must match
    // the one given to TurnAngle below.
    const support::Shown shown = support::ShowRecord(frame, channel, 5);
    SCOPED_TRACE("channel " + std::to_string(channel));
    EXPECT_EQ(record.on, shown.on);
    EXPECT_EQ(record.value, shown.value);
    EXPECT_EQ(device::TurnAngle(5, record.steps), shown.angle);
    EXPECT_EQ(record.steps, row.steps[static_cast<std::size_t>(channel)]);
  }
}

// On the wire an input that is on reads 184..187, and only the low two bits of `value` survive:
// On(187) stays 187, On(2) becomes 184 + 2 = 186.
sim::Input On(int value) {
  return {.on = true, .value = value};
}
sim::Input Value(int value) {
  return {.on = false, .value = value};
}

// A record holds the value in its top ten bits and the steps in the low ones. For In4 at 187, one
// step up: 187 / 4 = 46 is 2E, the remainder 3 gives C0, and the step adds 05, hence 2E C5. The
// last byte is FF less the low byte of the sum of the others: 2E + C5 = F3, leaving 0C.
INSTANTIATE_TEST_SUITE_P(
    Frames, EncodeFrameTest,
    testing::Values(
        FrameRow{
            "AllQuiet", {}, {}, false, "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 FF"},
        FrameRow{"DocumentedExample",
                 {Value(0), Value(0), Value(0), On(187)},
                 {0, 0, 0, 1},
                 false,
                 "00 00 2E C5 00 00 00 00 00 00 00 00 00 00 00 00 00 00 0C"},
        FrameRow{
            "StopButtonAndIn8AtTheTop",
            {Value(0), Value(0), Value(0), Value(0), Value(0), Value(0), Value(0), Value(1023)},
            {},
            true,
            "10 00 00 00 FF C0 00 00 00 00 00 00 00 00 00 00 00 00 30"},
        FrameRow{"In1ThreeStepsDownAt188",
                 {Value(188)},
                 {-3},
                 false,
                 "00 00 00 00 00 00 00 00 00 00 00 00 00 00 2F 03 00 00 CD"},
        FrameRow{"OnFlagKeepsTheLowBitsIn5TwoStepsUp",
                 {Value(0), Value(0), Value(0), Value(0), Value(1), On(2)},
                 {0, 0, 0, 0, 2, 0},
                 false,
                 "00 00 00 00 00 00 00 00 00 00 00 00 2E 80 00 00 00 46 0B"}),
    support::RowName<FrameRow>);

// Items as short text: "greeting", "keep-alive", "command 91 04", "unknown AA".
std::string Describe(const std::vector<Received>& items) {
  // Hex without padding: byte 04 prints as "4", and the expected texts must be written that way.
  std::ostringstream text;
  for (const Received& item : items) {
    text << (text.tellp() > 0 ? ", " : "") << std::hex << std::uppercase;
    switch (item.kind) {
      case Received::Kind::Greeting:
        text << "greeting";
        break;
      case Received::Kind::KeepAlive:
        text << "keep-alive";
        break;
      case Received::Kind::Command:
        // int{} makes the stream print a number; a byte type would come out as a character.
        text << "command " << int{item.command} << ' ' << int{item.mask};
        break;
      case Received::Kind::Unknown:
        text << "unknown " << int{item.byte};
        break;
    }
  }
  return text.str();
}

// Outputs as short text, 1 to 8: "off7R ON3L ...".
std::string Describe(const sim::Outputs& outputs) {
  std::string text;
  for (const sim::Output& output : outputs) {
    text += (text.empty() ? "" : " ") + std::string(output.on ? "ON" : "off") +
            std::to_string(output.power) + (output.direction == sim::Direction::Left ? "L" : "R");
  }
  return text;
}

// Bytes sent to a new reader, with the items and the final outputs expected as Describe writes
// them.
struct ReadRow {
  std::string what;
  std::vector<std::uint8_t> bytes;
  std::string items;
  std::string outputs;
};

class CommandReaderTest : public testing::TestWithParam<ReadRow> {};

TEST_P(CommandReaderTest, SplitsTheBytesAndKeepsTheOutputs) {
  const ReadRow& row = GetParam();
  // One reader for the whole row, since it has to remember a command byte until its mask arrives,
  // and the start of a greeting until it is complete or broken off.
  sim::CommandReader reader;
  std::vector<Received> items;
  sim::Outputs outputs{};
  for (const std::uint8_t byte : row.bytes) {
    // A byte may add no item (a command still lacking its mask) or several (one that breaks off a
    // greeting), so everything from `before` on is new and is applied once.
    const std::size_t before = items.size();
    reader.Feed(byte, {}, items);
    for (std::size_t i = before; i < items.size(); ++i) {
      if (items[i].kind == Received::Kind::Command) {
        sim::ApplyCommand(outputs, items[i].command, items[i].mask);
      }
    }
  }
  EXPECT_EQ(Describe(items), row.items);
  EXPECT_EQ(Describe(outputs), row.outputs);
}

std::vector<std::uint8_t> Greeting() {
  return {kGreeting.begin(), kGreeting.end()};
}
std::vector<std::uint8_t> Join(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// What outputs nobody has commanded show: off, full power 7, turning right.
const std::string kAsNew = "off7R off7R off7R off7R off7R off7R off7R off7R";

// Bit 0 of a mask is output 1, so 04 means output 3 and 80 output 8. In "AMaskMayLookLikeAnything"
// the 70 follows a command byte and is therefore its mask, not the start of a greeting; it selects
// outputs 5 to 7, which already turn right. After a stray 70, the second 70 must still be able to
// begin a greeting. Unknown bytes take no mask: each is reported alone.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandReaderTest,
    testing::Values(ReadRow{"OnForOutput3", FromHex("91 04"), "command 91 4",
                            "off7R off7R ON7R off7R off7R off7R off7R off7R"},
                    ReadRow{"OnForAllThenOffForAll", FromHex("91 FF 90 FF"),
                            "command 91 FF, command 90 FF", kAsNew},
                    ReadRow{"EmptyMaskChangesNothing", FromHex("91 00"), "command 91 0", kAsNew},
                    ReadRow{"PowerLevelsAreTheLowThreeBits", FromHex("B0 04 B7 80 B3 01"),
                            "command B0 4, command B7 80, command B3 1",
                            "off3R off7R off0R off7R off7R off7R off7R off7R"},
                    ReadRow{"PowerDoesNotSwitchOn", FromHex("B2 01"), "command B2 1",
                            "off2R off7R off7R off7R off7R off7R off7R off7R"},
                    ReadRow{"LeftIsTheHigherByte", FromHex("94 03 93 02"),
                            "command 94 3, command 93 2",
                            "off7L off7R off7R off7R off7R off7R off7R off7R"},
                    ReadRow{"AMaskMayLookLikeAnything", FromHex("91 02 93 70"),
                            "command 91 2, command 93 70",
                            "off7R ON7R off7R off7R off7R off7R off7R off7R"},
                    ReadRow{"KeepAlive", FromHex("02 02"), "keep-alive, keep-alive", kAsNew},
                    ReadRow{"Greeting", Greeting(), "greeting", kAsNew},
                    ReadRow{"GreetingBrokenOffByAKeepAlive", FromHex("70 00 23 02"),
                            "unknown 70, unknown 0, unknown 23, keep-alive", kAsNew},
                    ReadRow{"GreetingAfterAStrayLetterP", Join(FromHex("70"), Greeting()),
                            "unknown 70, greeting", kAsNew},
                    ReadRow{"NoOutputCommands", FromHex("92 95 B8 FF 00"),
                            "unknown 92, unknown 95, unknown B8, unknown FF, unknown 0", kAsNew}),
    support::RowName<ReadRow>);

}  // namespace
