// SPDX-License-Identifier: GPL-3.0-or-later
// The device link on the real platform (termios port, steady clock, Qt timers) against a
// pseudo-terminal that plays the box.

#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "device/LD70909.h"
#include "device/Protocol.h"
#include "tests/fakes/Fakes.h"
#include "tests/support/FrameBuilder.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/RealLink.h"
#include "tests/support/RunUntil.h"

namespace {

using device::ByteString;
using device::protocol::kGreeting;
using testing::ElementsAre;
using testing::HasSubstr;
using Lines = std::vector<std::string>;
using namespace std::chrono_literals;

using support::RunUntil;

// A link on the real platform with its events recorded.
struct RealLink {
  explicit RealLink(const std::string& portName) : real(portName) { events.Attach(link); }
  bool Saw(const std::string& line) const { return events.Count(line) > 0; }

  fakes::EventLog events;  // before the link: the link's destructor still raises OnDisconnect
  support::RealLink real;
  device::TLDInterface& link = real.link;
};

// In4 (channel 3) on, value 187, one rotation step up.
const ByteString kExampleFrame = framebuilder::FrameWith(3, {0x2E, 0xC5});

class LinkOverPty : public testing::Test {
 protected:
  support::PtyPeer peer{fakes::Bytes("$$$")};
  RealLink box{peer.SlavePath()};
};

TEST_F(LinkOverPty, ConnectsReceivesAFrameAndDisconnects) {
  box.link.Connect();
  ASSERT_TRUE(box.link.Connected());
  EXPECT_THAT(box.events.lines, ElementsAre("log:" + peer.SlavePath() + " successfully opened...",
                                            "connect", "log:$$$"));
  EXPECT_EQ(peer.ReadExactly(kGreeting.size(), 5s), ByteString(kGreeting.begin(), kGreeting.end()));

  ASSERT_TRUE(peer.Write(kExampleFrame));
  ASSERT_TRUE(RunUntil([&] { return box.Saw("data"); }));
  EXPECT_TRUE(box.Saw("log:0 0 2E C5 0 0 0 0 0 0 0 0 0 0 0 0 0 0 C "));
  EXPECT_TRUE(box.link.InputOn(3));
  EXPECT_EQ(box.link.InputValue(3), 187);
  EXPECT_EQ(box.link.InputAngle(3), 1);

  box.link.Disconnect();
  EXPECT_FALSE(box.link.Connected());
  EXPECT_EQ(peer.ReadExactly(2, 5s), (ByteString{0x90, 0xFF}));
}

// The keep-alive runs on a real timer, so this waits one interval of 1900 ms in real time while
// the peer plays frames to keep the link up.
TEST_F(LinkOverPty, OutputCommandsAndTheKeepAliveReachTheBox) {
  box.link.Connect();
  ASSERT_TRUE(box.link.Connected());
  ASSERT_EQ(peer.ReadExactly(kGreeting.size(), 5s).size(), kGreeting.size());

  box.link.OutputsOn({2});
  box.link.SetPower({7}, 8);
  box.link.SetDirection({0}, device::dirLeft);
  EXPECT_EQ(peer.ReadExactly(6, 5s), (ByteString{0x91, 0x04, 0xB7, 0x80, 0x94, 0x01}));

  QTimer player;
  QObject::connect(&player, &QTimer::timeout, [&] { peer.Write(kExampleFrame); });
  player.start(300);
  ByteString keepAlive;
  EXPECT_TRUE(RunUntil([&] {
    if (keepAlive.empty()) {
      keepAlive = peer.ReadExactly(1, 0ms);
    }
    return !keepAlive.empty();
  }));
  EXPECT_EQ(keepAlive, ByteString{0x02});
  EXPECT_TRUE(box.link.Connected());
}

// Waits out the link's silence limit in real time: the platform must turn the hang-up into
// silence, without a hang, a busy loop or a stream of log lines.
TEST_F(LinkOverPty, EndsByItselfWhenTheFarEndHangsUp) {
  box.link.Connect();
  ASSERT_TRUE(box.link.Connected());
  peer.CloseMaster();

  ASSERT_TRUE(RunUntil([&] { return box.Saw("error:leNoContact"); }));
  EXPECT_FALSE(box.link.Connected());
  EXPECT_THAT(box.events.lines,
              ElementsAre("log:" + peer.SlavePath() + " successfully opened...", "connect",
                          "log:$$$", "log:Lost contact with the Lego Control Box!", "disconnect",
                          "error:leNoContact"));
}

TEST_F(LinkOverPty, SecondLinkOnTheSamePortIsRefused) {
  box.link.Connect();
  ASSERT_TRUE(box.link.Connected());

  RealLink second(peer.SlavePath());
  second.link.Connect();
  EXPECT_FALSE(second.link.Connected());
  ASSERT_EQ(second.events.lines.size(), 3u);
  EXPECT_EQ(second.events.lines[0], "log:Can't create serial port handle");
  EXPECT_THAT(second.events.lines[1],
              HasSubstr(peer.SlavePath() + " is in use by another program"));
  EXPECT_EQ(second.events.lines[2], "error:leOpenPort");
  EXPECT_EQ(peer.Greetings(), 1);
}

TEST(LinkOnNoPort, LogsOneLineAndReportsOpenPort) {
  RealLink box("vantorel-no-such-port");
  box.link.Connect();
  EXPECT_FALSE(box.link.Connected());
  EXPECT_THAT(box.events.lines,
              ElementsAre("log:Can't create serial port handle", "error:leOpenPort"));
}

}  // namespace
