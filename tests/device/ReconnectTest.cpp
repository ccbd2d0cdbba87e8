// SPDX-License-Identifier: GPL-3.0-or-later
// The handshake run from the link's timers (StartConnect) against the one that holds its caller
// (Connect), and the link reconnecting by itself after a loss. Times are moved by hand.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "device/Protocol.h"
#include "tests/support/Link.h"
#include "tests/support/RowName.h"

namespace {

using fakes::Bytes;
using Rig = support::FakeLink;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The clock at each greeting from `from` on, counted from `from`.
std::vector<std::uint32_t> GreetingTimes(const fakes::FakePort& port, std::uint32_t from) {
  std::vector<std::uint32_t> times;
  for (const auto& w : port.writes) {
    if (std::ranges::equal(w.bytes, device::protocol::kGreeting) &&
        static_cast<std::int32_t>(w.at - from) >= 0) {
      times.push_back(w.at - from);
    }
  }
  return times;
}

struct HandshakeRow {
  const char* what;
  std::vector<std::string> replies;  // per greeting
  std::deque<std::size_t> shortWrites;
  bool opens;
};

class BothHandshakes : public ::testing::TestWithParam<HandshakeRow> {
 protected:
  static void SetUp(Rig& rig, const HandshakeRow& row) {
    rig.clock.now = 0xFFFFFFFFu - 300;  // an attempt across the tick counter's wrap
    for (const auto& reply : row.replies) {
      rig.port.greetingReplies.push_back(Bytes(reply));
    }
    rig.port.shortWrites = row.shortWrites;
    rig.port.openResult.opened = row.opens;
  }
};

// The same bytes at the same times, the same log lines and events in the same order, the same
// outcome: only who waits differs.
TEST_P(BothHandshakes, StartConnectDoesWhatConnectDoesWithoutHoldingTheCaller) {
  const HandshakeRow& row = GetParam();
  Rig held;
  SetUp(held, row);
  const std::uint32_t start = held.clock.now;
  held.link->Connect();

  Rig timed;
  SetUp(timed, row);
  timed.link->StartConnect();
  EXPECT_EQ(timed.clock.now, start);  // returned at once
  EXPECT_EQ(timed.link->Connecting(), row.opens);
  while (timed.link->Connecting() && timed.clock.now - start < 1100) {
    timed.timers.Run(1);
  }

  EXPECT_FALSE(timed.link->Connecting());
  EXPECT_EQ(timed.link->Connected(), held.link->Connected());
  EXPECT_EQ(timed.events.lines, held.events.lines);
  EXPECT_EQ(GreetingTimes(timed.port, start), GreetingTimes(held.port, start));
  EXPECT_EQ(timed.port.calls, held.port.calls);
  EXPECT_EQ(timed.timers.Poll().Enabled(), held.link->Connected());
  EXPECT_EQ(timed.timers.KeepAlive().Enabled(), held.link->Connected());
  EXPECT_FALSE(timed.timers.Attempt().Enabled());
  EXPECT_EQ(timed.port.Pending(), held.port.Pending());  // bytes after the answer stay queued
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, BothHandshakes,
    ::testing::Values(
        HandshakeRow{"AnswersTheFirstGreeting", {"$$$ and a frame's start"}, {}, true},
        HandshakeRow{"AnswersTheThirdGreeting", {"", "$$", "ok $ $ $"}, {}, true},
        HandshakeRow{"LongAnswer", {"0123456789012345678901234567890123456789$$$"}, {}, true},
        HandshakeRow{"NeverAnswers", {}, {}, true},
        HandshakeRow{"GreetingWrittenShort", {"", "$$$"}, {10}, true},
        HandshakeRow{"PortDoesNotOpen", {"$$$"}, {}, false}),
    support::RowName<HandshakeRow>);

// Up, reconnecting on, and then the box falls silent: the watchdog fires at 1001 ms.
struct LostRig : Rig {
  LostRig() {
    ConnectAnswered();
    link->SetReconnect(true);
    link->OnDisconnect = [this] {
      events.lines.emplace_back(link->Reconnecting() ? "disconnect, reconnecting" : "disconnect");
    };
    events.lines.clear();
    timers.Run(1001);
    lostAt = clock.now;
  }
  std::uint32_t lostAt = 0;
};

TEST(Reconnect, TriesASecondAfterEachAttemptEndsUntilTheBoxAnswers) {
  LostRig rig;
  EXPECT_THAT(rig.events.lines, ElementsAre("log:Lost contact with the Lego Control Box!",
                                            "disconnect, reconnecting", "error:leNoContact"));
  EXPECT_TRUE(rig.link->Reconnecting());
  EXPECT_FALSE(rig.link->Connected());

  // A box that does not answer the first round of five greetings, then answers.
  rig.port.greetingReplies = {Bytes(""), Bytes(""), Bytes(""), Bytes(""), Bytes(""), Bytes("$$$")};
  rig.events.lines.clear();
  rig.timers.Run(3100);

  EXPECT_THAT(GreetingTimes(rig.port, rig.lostAt), ElementsAre(1000, 1200, 1400, 1600, 1800, 3000));
  EXPECT_THAT(
      rig.events.lines,
      ElementsAre("log:COM1 successfully opened...", "log:Lego Control Box is not responding.",
                  "error:leNoContact", "log:COM1 successfully opened...", "connect", "log:$$$"));
  EXPECT_TRUE(rig.link->Connected());
  EXPECT_FALSE(rig.link->Reconnecting());
  EXPECT_TRUE(rig.timers.Poll().Enabled());
  EXPECT_TRUE(rig.timers.KeepAlive().Enabled());
  EXPECT_FALSE(rig.timers.Retry().Enabled());
}

TEST(Reconnect, APortThatIsGoneIsTriedOnceASecondAndTheWaitCostsNoTicks) {
  LostRig rig;
  rig.port.openResult.opened = false;
  const std::size_t opensBefore = rig.port.opened.size();
  rig.timers.Run(5000);
  EXPECT_EQ(rig.port.opened.size() - opensBefore, 5u);
  // Between attempts only the retry timer runs, on its one-second interval.
  EXPECT_FALSE(rig.timers.Poll().Enabled());
  EXPECT_FALSE(rig.timers.Attempt().Enabled());
  EXPECT_TRUE(rig.timers.Retry().Enabled());
  EXPECT_EQ(rig.timers.Retry().Interval(), 1000u);
}

struct StopRow {
  const char* what;
  std::function<void(device::TLDInterface&)> stop;
  bool handshakeUnderWay;  // stopped during an attempt's handshake, else while waiting
  std::vector<std::string> events;
};

class StopsReconnecting : public ::testing::TestWithParam<StopRow> {};

TEST_P(StopsReconnecting, NoAttemptFollowsAndAnOpenHandshakeIsClosed) {
  const StopRow& row = GetParam();
  LostRig rig;
  if (row.handshakeUnderWay) {
    rig.timers.Run(1000);  // a box that stays silent: the first greeting is out
    ASSERT_TRUE(rig.link->Connecting());
  }
  rig.events.lines.clear();
  rig.port.greetingReplies = {Bytes("$$$")};
  const std::size_t opensBefore = rig.port.opened.size();

  row.stop(*rig.link);
  rig.timers.Run(5000);

  EXPECT_EQ(rig.port.opened.size(), opensBefore);
  EXPECT_FALSE(rig.port.isOpen);
  EXPECT_FALSE(rig.link->Reconnecting());
  EXPECT_FALSE(rig.link->Connecting());
  EXPECT_FALSE(rig.link->Connected());
  EXPECT_EQ(rig.events.lines, row.events);
}

const auto kDisconnect = [](device::TLDInterface& link) { link.Disconnect(); };
const auto kNewPort = [](device::TLDInterface& link) { link.SetPortName("COM2"); };
const auto kOff = [](device::TLDInterface& link) { link.SetReconnect(false); };

INSTANTIATE_TEST_SUITE_P(
    Actions, StopsReconnecting,
    ::testing::Values(StopRow{"DisconnectWhileWaiting", kDisconnect, false, {"disconnect"}},
                      StopRow{"DisconnectDuringTheHandshake", kDisconnect, true, {"disconnect"}},
                      StopRow{"NewPortWhileWaiting", kNewPort, false, {}},
                      StopRow{"NewPortDuringTheHandshake", kNewPort, true, {}},
                      StopRow{"TurnedOffWhileWaiting", kOff, false, {"disconnect"}},
                      StopRow{"TurnedOffDuringTheHandshake", kOff, true, {"disconnect"}}),
    support::RowName<StopRow>);

TEST(Reconnect, FollowsThePortsStableNameFromTheMomentItWasLost) {
  Rig rig;
  rig.link->SetPortName("ttyUSB0");
  rig.port.stableName = "/dev/serial/by-id/usb-FTDI_box-if00-port0";
  rig.ConnectAnswered();
  rig.link->SetReconnect(true);
  rig.timers.Run(1001);
  EXPECT_EQ(rig.link->PortName(), "/dev/serial/by-id/usb-FTDI_box-if00-port0");

  rig.port.greetingReplies = {Bytes("$$$")};
  rig.timers.Run(1100);
  EXPECT_TRUE(rig.link->Connected());
  EXPECT_EQ(rig.port.opened.back(), "/dev/serial/by-id/usb-FTDI_box-if00-port0");
}

TEST(Reconnect, OffALostLinkStaysDownAndKeepsItsName) {
  Rig rig;
  rig.port.stableName = "/dev/serial/by-id/usb-FTDI_box-if00-port0";
  rig.ConnectAnswered();
  rig.timers.Run(1001);
  rig.timers.Run(5000);
  EXPECT_EQ(rig.port.opened.size(), 1u);
  EXPECT_EQ(rig.link->PortName(), "COM1");
  EXPECT_FALSE(rig.link->Reconnecting());
}

}  // namespace
