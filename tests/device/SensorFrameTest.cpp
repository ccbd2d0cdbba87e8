// SPDX-License-Identifier: GPL-3.0-or-later
// The pure frame functions, on frames written out as hex whose checksums were worked out by hand.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "device/SensorFrame.h"

namespace {

using device::FrameBuffer;
using device::FrameVerdict;

FrameBuffer FromHex(const std::string& hex) {
  FrameBuffer frame;
  std::istringstream in(hex);
  unsigned byte = 0;
  while (in >> std::hex >> byte) {
    frame.Push(static_cast<std::uint8_t>(byte));
  }
  return frame;
}

// The example frame of the box's documentation: In4 reads 187, on, one step up.
const char* const kExample = "00 00 2E C5 00 00 00 00 00 00 00 00 00 00 00 00 00 00 0C";

TEST(EvaluateFrame, AppliesRepeatThenHeaderThenChecksum) {
  const struct {
    const char* name;
    const char* frame;
    const char* last;
    FrameVerdict verdict;
  } cases[] = {
      {"example", kExample, "", FrameVerdict::Accepted},
      {"stop button pressed", "10 00 2E C5 00 00 00 00 00 00 00 00 00 00 00 00 00 00 FC", "",
       FrameVerdict::Accepted},
      {"all records 0xFF", "00 00 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF 0F", "",
       FrameVerdict::Accepted},
      {"repeat", kExample, kExample, FrameVerdict::Repeat},
      {"differs from last", kExample, "00 00 2E C6 00 00 00 00 00 00 00 00 00 00 00 00 00 00 0B",
       FrameVerdict::Accepted},
      {"status 0x01", "01 00 2E C5 00 00 00 00 00 00 00 00 00 00 00 00 00 00 0B", "",
       FrameVerdict::BadHeader},
      {"status 0x20", "20 00 2E C5 00 00 00 00 00 00 00 00 00 00 00 00 00 00 EC", "",
       FrameVerdict::BadHeader},
      {"second byte not zero", "00 01 2E C5 00 00 00 00 00 00 00 00 00 00 00 00 00 00 0B", "",
       FrameVerdict::BadHeader},
      {"bad header wins over bad sum", "55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55",
       "", FrameVerdict::BadHeader},
      {"checksum one too high", "00 00 2E C5 00 00 00 00 00 00 00 00 00 00 00 00 00 00 0D", "",
       FrameVerdict::BadChecksum},
      {"all zero", "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", "",
       FrameVerdict::BadChecksum},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(device::EvaluateFrame(FromHex(c.frame), FromHex(c.last)), c.verdict) << c.name;
  }
}

TEST(DecodeRecord, ValueAndOnFlag) {
  const struct {
    std::uint8_t a, b;
    int value;
    bool on;
  } cases[] = {
      {0xFF, 0xC0, 1023, false}, {0x2E, 0x00, 184, true}, {0x2E, 0xC0, 187, true},
      {0x2F, 0x00, 188, false},  {0x2D, 0xC0, 183, false}, {0x00, 0x3F, 0, false},
      {0x2E, 0xC5, 187, true},   {0x01, 0x40, 5, false},
  };
  for (const auto& c : cases) {
    const auto record = device::DecodeRecord(c.a, c.b);
    EXPECT_EQ(record.value, c.value) << int{c.a} << " " << int{c.b};
    EXPECT_EQ(record.on, c.on) << int{c.a} << " " << int{c.b};
  }
}

TEST(DecodeRecord, RotationStepsAndTheirDirectionWrapBothWays) {
  const struct {
    int angle;
    std::uint8_t b;
    int after;
  } cases[] = {
      {15, 0x07, 2},   // three up
      {1, 0x03, 14},   // three down
      {0, 0x01, 15},   // one down from zero
      {15, 0x05, 0},   // one up from fifteen
      {7, 0x04, 7},    // no steps, up bit set
      {7, 0x00, 7},    // no steps
      {7, 0xFA, 5},    // ignored bits 5..3 and value bits do not matter: two down
      {3, 0xC6, 5},    // two up
  };
  for (const auto& c : cases) {
    const auto record = device::DecodeRecord(0x00, c.b);
    EXPECT_EQ(device::TurnAngle(c.angle, record.steps), c.after)
        << c.angle << " with B " << int{c.b};
  }
}

TEST(DumpLine, HexWithoutLeadingZerosEachFollowedByASpace) {
  EXPECT_EQ(device::DumpLine(FromHex(kExample)), "0 0 2E C5 0 0 0 0 0 0 0 0 0 0 0 0 0 0 C ");
  EXPECT_EQ(device::DumpLine(FromHex("10 00 0F F0 FF 01 00 00 00 00 00 00 00 00 00 00 00 00 F0")),
            "10 0 F F0 FF 1 0 0 0 0 0 0 0 0 0 0 0 0 F0 ");
}

TEST(StopButtonBit, IsBitFourOfTheStatus) {
  EXPECT_FALSE(device::StopButtonBit(FromHex(kExample)));
  EXPECT_TRUE(device::StopButtonBit(
      FromHex("10 00 2E C5 00 00 00 00 00 00 00 00 00 00 00 00 00 00 FC")));
}

TEST(FrameBuffer, DropFirstShiftsTheWindowByOneByte) {
  FrameBuffer frame = FromHex("01 02 03");
  frame.DropFirst();
  EXPECT_EQ(frame, FromHex("02 03"));
  frame.Push(0x04);
  EXPECT_EQ(frame, FromHex("02 03 04"));
  EXPECT_FALSE(frame == FromHex("02 03"));
}

}  // namespace
