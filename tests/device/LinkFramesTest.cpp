// SPDX-License-Identifier: GPL-3.0-or-later
// Reception of sensor frames by a connected link on fakes: assembly over ticks, the evaluation
// rules in their order, decoding into the per-channel state, and the silence watchdog.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/FrameBuilder.h"
#include "tests/support/Link.h"

namespace {

using device::ByteString;
using framebuilder::Frame;
using framebuilder::FrameWith;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The bytes of the frame add up to 0xFF modulo 256: 0x2E + 0xC5 + 0x0C = 0xFF. Channel 3 has bytes
// 2 and 3. Its value is the first byte followed by the top two bits of the second, 0x2E * 4 + 3 =
// 187, and the low three bits, 101, are one step up.
const ByteString kExample = {0x00, 0x00, 0x2E, 0xC5, 0, 0, 0, 0, 0,   0,
                             0,    0,    0,    0,    0, 0, 0, 0, 0x0C};
const char* const kExampleDump = "log:0 0 2E C5 0 0 0 0 0 0 0 0 0 0 0 0 0 0 C ";

// Each test gets a fresh link that is already connected, with the events of connecting cleared, so
// the expected lines hold only what the delivered bytes cause.
class Frames : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.ConnectAnswered();
    rig.events.lines.clear();
  }

  // Delivers the bytes in reads of the given sizes, one poll tick each.
  void Deliver(const ByteString& bytes, std::initializer_list<std::size_t> reads) {
    auto from = bytes.begin();
    for (const std::size_t n : reads) {
      rig.port.Feed(ByteString(from, from + static_cast<std::ptrdiff_t>(n)));
      from += static_cast<std::ptrdiff_t>(n);
      rig.Tick();
    }
    // The sizes have to add up to the length of bytes, because from has already been advanced by
    // all of them here.
    ASSERT_EQ(from, bytes.end());
  }
  void Deliver(const ByteString& bytes) {
    rig.port.Feed(bytes);
    // One tick may leave bytes in the port, so ticking goes on until it is empty. This relies on
    // the link reading something at every tick.
    while (rig.port.Pending() > 0) {
      rig.Tick();
    }
  }

  support::FakeLink rig;
};

TEST_F(Frames, ExampleFrameIsLoggedAndDecoded) {
  Deliver(kExample);

  EXPECT_THAT(rig.events.lines, ElementsAre(kExampleDump, "data"));
  EXPECT_TRUE(rig.link->InputOn(3));
  EXPECT_EQ(rig.link->InputValue(3), 187);
  EXPECT_EQ(rig.link->InputAngle(3), 1);
  for (const int channel : {0, 1, 2, 4, 5, 6, 7}) {
    EXPECT_FALSE(rig.link->InputOn(channel));
    EXPECT_EQ(rig.link->InputValue(channel), 0);
    EXPECT_EQ(rig.link->InputAngle(channel), 0);
  }
  EXPECT_FALSE(rig.link->StopButton());
}

TEST_F(Frames, EachRecordGoesToItsChannel) {
  std::array<framebuilder::Record, 8> records;
  for (std::size_t c = 0; c < 8; ++c) {
    // The second byte has bit 2 clear, so its steps count down. Channel 7 gets 0x80 and 3: value
    // 0x80 * 4 = 0x200, and an angle of 0 - 3, which wraps to 13 of 16.
    records[c] = {static_cast<std::uint8_t>(0x10 * (c + 1)), static_cast<std::uint8_t>(c % 4)};
  }
  Deliver(Frame(0x00, records));
  for (int c = 0; c < 8; ++c) {
    EXPECT_EQ(rig.link->InputValue(c), 0x40 * (c + 1)) << c;
    EXPECT_EQ(rig.link->InputAngle(c), (16 - c % 4) % 16) << c;
  }
}

TEST_F(Frames, AFrameOverSeveralTicksIsEvaluatedAtItsNineteenthByte) {
  rig.port.Feed(ByteString(kExample.begin(), kExample.begin() + 7));
  rig.Tick();
  rig.port.Feed(ByteString(kExample.begin() + 7, kExample.begin() + 14));
  rig.Tick();
  EXPECT_THAT(rig.events.lines, IsEmpty());
  rig.port.Feed(ByteString(kExample.begin() + 14, kExample.end()));
  rig.Tick();
  EXPECT_THAT(rig.events.lines, ElementsAre(kExampleDump, "data"));
}

TEST_F(Frames, AReadTakesAtMostNineteenBytesAndBytesAfterAFrameStartTheNext) {
  const ByteString second = FrameWith(0, {0xFF, 0xC0});
  ByteString both = kExample;
  both.insert(both.end(), second.begin(), second.end());

  // The second read brings 12 + 19 = 31 bytes: one frame is evaluated and 12 bytes stay behind.
  // The last 7 complete the second frame, whose record for channel 0 gives 0xFF * 4 + 3 = 1023.
  Deliver(both, {12, 19, 7});

  EXPECT_THAT(rig.events.Logs(),
              ElementsAre(kExampleDump + 4, "0 0 0 0 0 0 0 0 0 0 0 0 0 0 FF C0 0 0 40 "));
  EXPECT_EQ(rig.port.largestRead, 19u);
  EXPECT_EQ(rig.link->InputValue(0), 1023);
  EXPECT_EQ(rig.link->InputValue(3), 0);
}

// Steps are relative, so counting a repeated frame again would turn the angle from 2 to 6 after
// the two repeats.
TEST_F(Frames, RepeatChangesNothingAndItsStepsAreNotCounted) {
  const ByteString turning = FrameWith(5, {0x10, 0x06});  // two steps up
  Deliver(turning);
  rig.events.lines.clear();
  Deliver(turning);
  Deliver(turning);
  EXPECT_THAT(rig.events.lines, IsEmpty());
  EXPECT_EQ(rig.link->InputAngle(5), 2);
}

// The link gives up one byte at a time. Dropping 19 bytes at the first bad header would take most
// of the good frame behind the three stray bytes with it.
TEST_F(Frames, StrayBytesAreSlidPastOneSynchErrorEach) {
  ByteString stream = {0x55, 0xAA, 0x01};
  stream.insert(stream.end(), kExample.begin(), kExample.end());
  Deliver(stream);
  EXPECT_THAT(rig.events.lines,
              ElementsAre("error:leSynch", "error:leSynch", "error:leSynch", kExampleDump, "data"));
}

TEST_F(Frames, BadChecksumDropsTheWholeFrameAndKeepsTheLastOne) {
  Deliver(kExample);
  rig.events.lines.clear();

  // If decoded, this record would give the value 1023 and three more steps up, so a leak into the
  // state would show in both checks below.
  ByteString corrupt = FrameWith(3, {0xFF, 0xC7});
  corrupt.back() ^= 0x01;
  Deliver(corrupt);
  EXPECT_THAT(rig.events.lines, ElementsAre("log:Checksum error!", "error:leChecksum"));
  EXPECT_EQ(rig.link->InputValue(3), 187);
  EXPECT_EQ(rig.link->InputAngle(3), 1);

  // Still the last accepted frame: a repeat of it is dropped quietly.
  rig.events.lines.clear();
  Deliver(kExample);
  EXPECT_THAT(rig.events.lines, IsEmpty());
}

TEST_F(Frames, StopButtonChangeIsReportedAfterTheDumpAndBeforeTheInputsAreDecoded) {
  // Starts at -1 to tell a handler that never ran from one that ran and saw the undecoded value 0.
  int valueWhenStopped = -1;
  rig.link->OnError = [&](device::TLDError code) {
    rig.events.lines.push_back("error:" + std::to_string(code));
    valueWhenStopped = rig.link->InputValue(3);
  };

  ByteString pressed = kExample;
  pressed[0] = 0x10;
  // The header's 0x10 is part of the sum, so the checksum changes too: 0x10 + 0x2E + 0xC5 + 0xFC =
  // 0x1FF, low byte 0xFF.
  pressed[18] = 0xFC;
  Deliver(pressed);
  EXPECT_THAT(rig.events.lines,
              ElementsAre("log:10 0 2E C5 0 0 0 0 0 0 0 0 0 0 0 0 0 0 FC ", "error:5", "data"));
  EXPECT_EQ(valueWhenStopped, 0);
  EXPECT_TRUE(rig.link->StopButton());

  rig.events.lines.clear();
  // 0xC4 instead of 0xC5 keeps this from being dropped as a repeat. The button bit is unchanged,
  // so no second report comes.
  Deliver(FrameWith(3, {0x2E, 0xC4}, 0x10));  // still pressed
  EXPECT_THAT(rig.events.lines, ElementsAre(::testing::StartsWith("log:"), "data"));

  Deliver(kExample);
  EXPECT_EQ(rig.events.Count("error:5"), 1u);
  EXPECT_FALSE(rig.link->StopButton());
}

// Reconnecting forgets the frame that repeats are compared with, but not the decoded inputs. The
// same single step is therefore counted twice, 1 + 1 = 2.
TEST_F(Frames, FirstFrameAfterAReconnectIsAcceptedEvenIfItRepeatsTheLastOne) {
  Deliver(kExample);
  rig.link->Disconnect();
  rig.ConnectAnswered();
  rig.events.lines.clear();

  Deliver(kExample);
  EXPECT_THAT(rig.events.lines, ElementsAre(kExampleDump, "data"));
  // The input state is never reset: the angle goes on counting.
  EXPECT_EQ(rig.link->InputAngle(3), 2);
}

class Watchdog : public Frames {};

// The limit is exclusive: the link ends only when more than 1000 ms have passed. The closing
// command, all outputs off, is still written before the port is closed.
TEST_F(Watchdog, SilenceOfExactly1000msKeepsTheLinkAnd1001msEndsIt) {
  rig.clock.Advance(1000);
  rig.Tick();
  EXPECT_TRUE(rig.link->Connected());
  EXPECT_THAT(rig.events.lines, IsEmpty());

  const std::size_t writes = rig.port.writes.size();
  rig.clock.Advance(1);
  rig.Tick();
  EXPECT_THAT(rig.events.lines, ElementsAre("log:Lost contact with the Lego Control Box!",
                                            "disconnect", "error:leNoContact"));
  EXPECT_FALSE(rig.link->Connected());
  EXPECT_FALSE(rig.timers.Poll().Enabled());
  EXPECT_FALSE(rig.timers.KeepAlive().Enabled());
  EXPECT_EQ(rig.port.WrittenAfter(writes), (ByteString{0x90, 0xFF}));
  EXPECT_FALSE(rig.port.isOpen);
}

// The second tick comes 1900 ms after connecting but only 1000 ms after the stray byte, so the
// link survives only if that byte restarted the time.
TEST_F(Watchdog, AnyByteCountsAsTraffic) {
  rig.clock.Advance(900);
  rig.port.Feed(ByteString{0x55});  // a bad header byte, not even a frame
  rig.Tick();
  rig.clock.Advance(1000);
  rig.Tick();
  EXPECT_TRUE(rig.link->Connected());
}

// The clock must be set before connecting, so this test has its own rig instead of the fixture.
// 0xFFFFFED3 + 1000 wraps to 699, and only a difference taken modulo 2^32 still gives 1000.
TEST(WatchdogWrap, TickCountThatWrapsSinceTheLastByteDoesNotEndTheLinkEarly) {
  support::FakeLink rig;
  rig.clock.now = 0xFFFFFFFFu - 300;
  rig.ConnectAnswered();
  rig.clock.Advance(1000);  // now past the wrap
  rig.Tick();
  EXPECT_TRUE(rig.link->Connected());
  rig.clock.Advance(1);
  rig.Tick();
  EXPECT_FALSE(rig.link->Connected());
}

TEST_F(Watchdog, RunsOnTheRealTimerCadenceAndStopsPolling) {
  rig.timers.Run(1001);
  EXPECT_EQ(rig.events.Count("error:leNoContact"), 1u);
  // Five more seconds of silence would report the loss again if the poll timer were still running.
  rig.timers.Run(5000);
  EXPECT_EQ(rig.events.Count("error:leNoContact"), 1u);
  EXPECT_EQ(rig.events.Count("disconnect"), 1u);
}

}  // namespace
