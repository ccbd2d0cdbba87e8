// SPDX-License-Identifier: GPL-3.0-or-later
// The device link on the real platform (termios port, steady clock, Qt timers) against the box
// on a pseudo-terminal.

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
#include "tests/support/PtyBox.h"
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

using support::RealLink;

// In4 (channel 3) on, value 187, one rotation step up.
const ByteString kExampleFrame = framebuilder::FrameWith(3, {0x2E, 0xC5});

class LinkOverPty : public testing::Test {
 protected:
  support::PtyBox box{fakes::Bytes("$$$")};
  RealLink real{box.SlavePath()};
};

TEST_F(LinkOverPty, ConnectsReceivesAFrameAndDisconnects) {
  real.link->Connect();
  ASSERT_TRUE(real.link->Connected());
  EXPECT_THAT(real.events.lines, ElementsAre("log:" + box.SlavePath() + " successfully opened...",
                                             "connect", "log:$$$"));
  EXPECT_EQ(box.ReadExactly(kGreeting.size(), 5s), ByteString(kGreeting.begin(), kGreeting.end()));

  ASSERT_TRUE(box.Write(kExampleFrame));
  ASSERT_TRUE(RunUntil([&] { return real.Saw("data"); }));
  EXPECT_TRUE(real.Saw("log:0 0 2E C5 0 0 0 0 0 0 0 0 0 0 0 0 0 0 C "));
  EXPECT_TRUE(real.link->InputOn(3));
  EXPECT_EQ(real.link->InputValue(3), 187);
  EXPECT_EQ(real.link->InputAngle(3), 1);

  real.link->Disconnect();
  EXPECT_FALSE(real.link->Connected());
  EXPECT_EQ(box.ReadExactly(2, 5s), (ByteString{0x90, 0xFF}));
}

// The keep-alive runs on a real timer, so this waits one interval of 1900 ms in real time while
// the box plays frames to keep the link up.
TEST_F(LinkOverPty, OutputCommandsAndTheKeepAliveReachTheBox) {
  real.link->Connect();
  ASSERT_TRUE(real.link->Connected());
  ASSERT_EQ(box.ReadExactly(kGreeting.size(), 5s).size(), kGreeting.size());

  real.link->OutputsOn({2});
  real.link->SetPower({7}, 8);
  real.link->SetDirection({0}, device::dirLeft);
  EXPECT_EQ(box.ReadExactly(6, 5s), (ByteString{0x91, 0x04, 0xB7, 0x80, 0x94, 0x01}));

  QTimer player;
  QObject::connect(&player, &QTimer::timeout, [&] { box.Write(kExampleFrame); });
  player.start(300);
  ByteString keepAlive;
  EXPECT_TRUE(RunUntil([&] {
    if (keepAlive.empty()) {
      keepAlive = box.ReadExactly(1, 0ms);
    }
    return !keepAlive.empty();
  }));
  EXPECT_EQ(keepAlive, ByteString{0x02});
  EXPECT_TRUE(real.link->Connected());
}

// Waits out the link's silence limit in real time: the platform must turn the hang-up into
// silence, without a hang, a busy loop or a stream of log lines.
TEST_F(LinkOverPty, EndsByItselfWhenTheFarEndHangsUp) {
  real.link->Connect();
  ASSERT_TRUE(real.link->Connected());
  box.CloseMaster();

  ASSERT_TRUE(RunUntil([&] { return real.Saw("error:leNoContact"); }));
  EXPECT_FALSE(real.link->Connected());
  EXPECT_THAT(real.events.lines,
              ElementsAre("log:" + box.SlavePath() + " successfully opened...", "connect",
                          "log:$$$", "log:Lost contact with the Lego Control Box!", "disconnect",
                          "error:leNoContact"));
}

TEST_F(LinkOverPty, SecondLinkOnTheSamePortIsRefused) {
  real.link->Connect();
  ASSERT_TRUE(real.link->Connected());

  RealLink second(box.SlavePath());
  second.link->Connect();
  EXPECT_FALSE(second.link->Connected());
  ASSERT_EQ(second.events.lines.size(), 3u);
  EXPECT_EQ(second.events.lines[0], "log:Can't create serial port handle");
  EXPECT_THAT(second.events.lines[1], HasSubstr(box.SlavePath() + " is in use by another program"));
  EXPECT_EQ(second.events.lines[2], "error:leOpenPort");
  EXPECT_EQ(box.Greetings(), 1);
}

TEST(LinkOnNoPort, LogsOneLineAndReportsOpenPort) {
  RealLink real("vantorel-no-such-port");
  real.link->Connect();
  EXPECT_FALSE(real.link->Connected());
  EXPECT_THAT(real.events.lines,
              ElementsAre("log:Can't create serial port handle", "error:leOpenPort"));
}

}  // namespace
