// SPDX-License-Identifier: GPL-3.0-or-later
// The pure frame functions, on frames written out as hex whose checksums were worked out by hand.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "device/SensorFrame.h"
#include "tests/support/RowName.h"

namespace {

using device::FrameBuffer;
using device::FrameVerdict;
using support::PrintTo;

// An empty string gives an empty frame, which is how the rows below say that no frame was accepted
// before. Parsing ends at the first token that is not hex, and the bytes after it are left out
// without an error.
FrameBuffer FromHex(const std::string& hex) {
  FrameBuffer frame;
  std::istringstream in(hex);
  unsigned byte = 0;
  // The bytes are read into an unsigned because extraction into a std::uint8_t would take a single
  // character instead of a hex number.
  while (in >> std::hex >> byte) {
    frame.Push(static_cast<std::uint8_t>(byte));
  }
  return frame;
}

// The example frame of the box's documentation: In4 reads 187, on, one step up.
const char* const kExample = "00 00 2E C5 00 00 00 00 00 00 00 00 00 00 00 00 00 00 0C";

// One call of EvaluateFrame. An empty `last` can't equal a full frame, so such a row gets past the
// repeat check and tests the header and the checksum.
struct VerdictRow {
  const char* what;
  const char* frame;
  const char* last;
  FrameVerdict verdict;
};

class EvaluateFrame : public testing::TestWithParam<VerdictRow> {};

TEST_P(EvaluateFrame, AppliesRepeatThenHeaderThenChecksum) {
  EXPECT_EQ(device::EvaluateFrame(FromHex(GetParam().frame), FromHex(GetParam().last)),
            GetParam().verdict);
}

// A good frame's 19 bytes add up to 0xFF modulo 256: in the example 2E + C5 + 0C = FF, and with
// status 10 the last byte becomes FC, as 10 + 2E + C5 + FC = 1FF. The rows with a wrong status or
// second byte keep a matching checksum, so the header alone can reject them. The row of 55s is
// wrong in both ways (its sum ends in 4F) and so fixes the order of the two checks.
INSTANTIATE_TEST_SUITE_P(
    Frames, EvaluateFrame,
    testing::Values(
        VerdictRow{"Example", kExample, "", FrameVerdict::Accepted},
        VerdictRow{"StopButtonPressed", "10 00 2E C5 00 00 00 00 00 00 00 00 00 00 00 00 00 00 FC",
                   "", FrameVerdict::Accepted},
        VerdictRow{"AllRecords0xFF", "00 00 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF 0F", "",
                   FrameVerdict::Accepted},
        VerdictRow{"Repeat", kExample, kExample, FrameVerdict::Repeat},
        VerdictRow{"DiffersFromLast", kExample,
                   "00 00 2E C6 00 00 00 00 00 00 00 00 00 00 00 00 00 00 0B",
                   FrameVerdict::Accepted},
        VerdictRow{"Status0x01", "01 00 2E C5 00 00 00 00 00 00 00 00 00 00 00 00 00 00 0B", "",
                   FrameVerdict::BadHeader},
        VerdictRow{"Status0x20", "20 00 2E C5 00 00 00 00 00 00 00 00 00 00 00 00 00 00 EC", "",
                   FrameVerdict::BadHeader},
        VerdictRow{"SecondByteNotZero", "00 01 2E C5 00 00 00 00 00 00 00 00 00 00 00 00 00 00 0B",
                   "", FrameVerdict::BadHeader},
        VerdictRow{"BadHeaderWinsOverBadSum",
                   "55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55", "",
                   FrameVerdict::BadHeader},
        VerdictRow{"ChecksumOneTooHigh", "00 00 2E C5 00 00 00 00 00 00 00 00 00 00 00 00 00 00 0D",
                   "", FrameVerdict::BadChecksum},
        VerdictRow{"AllZero", "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", "",
                   FrameVerdict::BadChecksum}),
    support::RowName<VerdictRow>);

// The value is a * 4 plus the top two bits of b, so 2E C0 gives 46 * 4 + 3 = 187. The on flag
// depends on a being exactly 2E, whatever b holds, so on goes with the values 184 to 187; the rows
// for 183 and 188 test both edges.
struct RecordRow {
  const char* what;
  std::uint8_t a, b;
  int value;
  bool on;
};

class DecodeRecord : public testing::TestWithParam<RecordRow> {};

TEST_P(DecodeRecord, ValueAndOnFlag) {
  const auto record = device::DecodeRecord(GetParam().a, GetParam().b);
  EXPECT_EQ(record.value, GetParam().value);
  EXPECT_EQ(record.on, GetParam().on);
}

INSTANTIATE_TEST_SUITE_P(Records, DecodeRecord,
                         testing::Values(RecordRow{"TopValueOff", 0xFF, 0xC0, 1023, false},
                                         RecordRow{"OnFlagLowBitsZero", 0x2E, 0x00, 184, true},
                                         RecordRow{"OnFlagLowBitsSet", 0x2E, 0xC0, 187, true},
                                         RecordRow{"OneAboveTheOnFlag", 0x2F, 0x00, 188, false},
                                         RecordRow{"OneBelowTheOnFlag", 0x2D, 0xC0, 183, false},
                                         RecordRow{"StepBitsAreNoValue", 0x00, 0x3F, 0, false},
                                         RecordRow{"OnWithSteps", 0x2E, 0xC5, 187, true},
                                         RecordRow{"SmallValue", 0x01, 0x40, 5, false}),
                         support::RowName<RecordRow>);

// The low two bits of b are the number of steps and bit 2 is the direction, set for up. The angle
// stays within 0..15: 15 with 07 goes three up to 18, which wraps to 2, and 1 with 03 goes three
// down to -2, which wraps to 14.
struct TurnRow {
  const char* what;
  int angle;
  std::uint8_t b;
  int after;
};

class Rotation : public testing::TestWithParam<TurnRow> {};

TEST_P(Rotation, StepsAndTheirDirectionWrapBothWays) {
  // Only record.steps is handed on, so it has to carry the direction as well as the number of
  // steps.
  const auto record = device::DecodeRecord(0x00, GetParam().b);
  EXPECT_EQ(device::TurnAngle(GetParam().angle, record.steps), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Records, Rotation,
    testing::Values(TurnRow{"ThreeUpPastFifteen", 15, 0x07, 2},
                    TurnRow{"ThreeDownPastZero", 1, 0x03, 14},
                    TurnRow{"OneDownFromZero", 0, 0x01, 15},
                    TurnRow{"OneUpFromFifteen", 15, 0x05, 0},
                    TurnRow{"NoStepsWithTheUpBit", 7, 0x04, 7}, TurnRow{"NoSteps", 7, 0x00, 7},
                    // Ignored bits 5..3 and the value bits do not matter: two down.
                    TurnRow{"OtherBitsDoNotMatter", 7, 0xFA, 5}, TurnRow{"TwoUp", 3, 0xC6, 5}),
    support::RowName<TurnRow>);

TEST(DumpLine, HexWithoutLeadingZerosEachFollowedByASpace) {
  EXPECT_EQ(device::DumpLine(FromHex(kExample)), "0 0 2E C5 0 0 0 0 0 0 0 0 0 0 0 0 0 0 C ");
  // A zero is dropped only at the front of a byte: 0F becomes F, while 10 and F0 keep theirs.
  EXPECT_EQ(device::DumpLine(FromHex("10 00 0F F0 FF 01 00 00 00 00 00 00 00 00 00 00 00 00 F0")),
            "10 0 F F0 FF 1 0 0 0 0 0 0 0 0 0 0 0 0 F0 ");
}

TEST(StopButtonBit, IsBitFourOfTheStatus) {
  EXPECT_FALSE(device::StopButtonBit(FromHex(kExample)));
  EXPECT_TRUE(
      device::StopButtonBit(FromHex("10 00 2E C5 00 00 00 00 00 00 00 00 00 00 00 00 00 00 FC")));
}

// After a drop the next Push must land right behind the bytes that moved up, and equality must
// take the length into account: 02 03 04 differs from its own beginning 02 03.
TEST(FrameBuffer, DropFirstShiftsTheWindowByOneByte) {
  FrameBuffer frame = FromHex("01 02 03");
  frame.DropFirst();
  EXPECT_EQ(frame, FromHex("02 03"));
  frame.Push(0x04);
  EXPECT_EQ(frame, FromHex("02 03 04"));
  EXPECT_FALSE(frame == FromHex("02 03"));
}

}  // namespace
