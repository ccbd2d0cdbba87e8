// SPDX-License-Identifier: GPL-3.0-or-later
// Sends the port does not take at once, on the real platform against the box on a
// pseudo-terminal that drains at a set rate, or not at all, while it plays a frame every 20 ms.
// The pseudo-terminal takes about 15 KB before it is full, so a send must be longer than that to
// wait; a real line at 9600 baud drains 960 bytes a second, and the long send here drains faster
// so that it takes seconds, not minutes. Each test notes the longest time the thread was held
// (the longest gap between the ticks of a 1 ms timer) as a property of its result.

#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "device/LD70909.h"
#include "device/Protocol.h"
#include "tests/fakes/Fakes.h"
#include "tests/support/FrameBuilder.h"
#include "tests/support/PtyBox.h"
#include "tests/support/Pulse.h"
#include "tests/support/RealLink.h"
#include "tests/support/RunUntil.h"

namespace {

using device::ByteString;
using device::protocol::kClosing;
using device::protocol::kGreeting;
using support::PtyBox;
using support::RunUntil;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

ByteString Payload(std::size_t size) {
  ByteString bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<std::uint8_t>(i % 251);
  }
  return bytes;
}

ByteString Prefix(const ByteString& bytes, std::size_t count) {
  return ByteString(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

class SendOverPty : public testing::Test {
 protected:
  void SetUp() override {
    real.link->Connect();
    ASSERT_TRUE(real.link->Connected());
    ASSERT_EQ(box.ReadExactly(kGreeting.size(), 5s).size(), kGreeting.size());
    real.events.lines.clear();
    // Two frames in turn: the link drops a frame that repeats the last one.
    QObject::connect(&player, &QTimer::timeout, [this] {
      box.Write(framebuilder::FrameWith(0, {static_cast<std::uint8_t>(++played % 2), 0x00}));
    });
    player.start(20);
  }
  void TearDown() override { RecordProperty("longest_hold_ms", std::to_string(pulse.LongestMs())); }

  // The log lines about sends, in order.
  std::vector<std::string> SendLines() const {
    std::vector<std::string> lines;
    for (const std::string& line : real.events.Logs()) {
      if (line.starts_with("Send")) {
        lines.push_back(line);
      }
    }
    return lines;
  }
  // N of "<what>: N of <asked> bytes sent", or -1 when the line is not that.
  static long Sent(const std::string& line, const std::string& what, std::size_t asked) {
    long sent = -1;
    unsigned long of = 0;
    const std::string format = what + ": %ld of %lu bytes sent";
    return std::sscanf(line.c_str(), format.c_str(), &sent, &of) == 2 && of == asked ? sent : -1;
  }
  bool Done() const { return real.link->SendProgress().asked == 0; }

  PtyBox box{fakes::Bytes("$$$")};
  support::RealLink real{box.SlavePath()};
  QTimer player;
  unsigned played = 0;
  support::Pulse pulse;
};

TEST_F(SendOverPty, AFarEndThatStopsReadingEndsTheSendWhileFramesGoOn) {
  box.SetDrainRate(0);
  const ByteString payload = Payload(100000);
  const auto start = Clock::now();
  real.link->Send(payload);
  const std::size_t framesBefore = real.Count("data");

  // Two seconds after the line time of the last piece the port took (3.5 KB here, 3.7 s).
  ASSERT_TRUE(RunUntil([&] { return real.Saw("error:leSendError"); }));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(device::kSendStallMs));
  const auto lines = SendLines();
  ASSERT_EQ(lines.size(), 1u);
  const long sent = Sent(lines[0], "Send error", payload.size());
  EXPECT_GT(sent, 0);
  EXPECT_LT(sent, 100000);
  // The log line first, then the code.
  const auto error = std::ranges::find(real.events.lines, "error:leSendError");
  ASSERT_NE(error, real.events.lines.begin());
  EXPECT_EQ(*(error - 1), "log:" + lines[0]);
  // About a hundred frames came meanwhile, and the link is still up.
  EXPECT_GT(real.Count("data") - framesBefore, 20u);
  EXPECT_TRUE(real.link->Connected());

  // What the log counts as sent is what the box gets, once it reads again.
  box.SetDrainRate(PtyBox::kAsFastAsItCan);
  EXPECT_EQ(box.ReadExactly(static_cast<std::size_t>(sent), 5s),
            Prefix(payload, static_cast<std::size_t>(sent)));
}

TEST_F(SendOverPty, AFarEndAtTheLinesPaceTakesTheSendWithoutAnError) {
  box.SetDrainRate(960);
  // About 12 KB more than the pseudo-terminal holds, which it takes 3.5 KB at a time, 2 to 4 s
  // apart at this pace.
  const ByteString payload = Payload(27000);
  int progressSteps = 0;
  real.link->OnSendProgress = [&] { ++progressSteps; };
  real.link->Send(payload);
  ASSERT_FALSE(Done());

  ASSERT_TRUE(RunUntil([&] { return Done(); }, 30s));
  EXPECT_THAT(SendLines(), testing::IsEmpty());
  EXPECT_FALSE(real.Saw("error:leSendError"));
  EXPECT_TRUE(real.link->Connected());
  EXPECT_GT(progressSteps, 2);  // it went out piece by piece as the line drained
  EXPECT_GT(real.Count("data"), 20u);

  box.SetDrainRate(PtyBox::kAsFastAsItCan);
  EXPECT_EQ(box.ReadExactly(payload.size(), 10s), payload);
}

TEST_F(SendOverPty, AMillionBytesGoOutWholeAndInOrderWhileFramesKeepComing) {
  box.SetDrainRate(250000);  // four seconds; at 960 bytes a second it would be seventeen minutes
  const ByteString payload = Payload(1000000);
  real.link->Send(payload);
  std::size_t framesWhileSending = 0;
  real.link->OnData = [&] { ++framesWhileSending; };

  ASSERT_TRUE(RunUntil([&] { return Done(); }, 30s));
  EXPECT_FALSE(real.Saw("error:leSendError"));
  EXPECT_TRUE(real.link->Connected());
  EXPECT_GT(framesWhileSending, 50u);
  // The keep-alives that fell due meanwhile waited behind the send.
  EXPECT_EQ(box.ReadExactly(payload.size(), 10s), payload);
}

TEST_F(SendOverPty, CancelDropsWhatWaitsAndLaterCommandsStillGoOut) {
  box.SetDrainRate(0);
  const ByteString payload = Payload(100000);
  real.link->Send(payload);
  RunUntil([] { return false; }, 200ms);
  real.link->CancelSend();
  ASSERT_TRUE(Done());
  const auto lines = SendLines();
  ASSERT_EQ(lines.size(), 1u);
  const long sent = Sent(lines[0], "Send cancelled", payload.size());
  ASSERT_GT(sent, 0);

  real.link->OutputsOn({0});
  box.SetDrainRate(PtyBox::kAsFastAsItCan);
  ByteString expected = Prefix(payload, static_cast<std::size_t>(sent));
  expected.insert(expected.end(), {0x91, 0x01});
  EXPECT_EQ(box.ReadExactly(expected.size(), 5s), expected);
  RunUntil([&] { return Done(); });
  EXPECT_FALSE(real.Saw("error:leSendError"));
}

// The write readiness of a port that has hung up must not spin either: the silence ends the
// link, which drops what waits.
TEST_F(SendOverPty, AFarEndThatHangsUpDuringASendEndsTheLinkOnce) {
  box.SetDrainRate(0);
  real.link->Send(Payload(100000));
  box.CloseMaster();

  ASSERT_TRUE(RunUntil([&] { return real.Saw("error:leNoContact"); }));
  EXPECT_FALSE(real.link->Connected());
  EXPECT_FALSE(real.Saw("error:leSendError"));
  const auto lines = SendLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_GT(Sent(lines[0], "Send dropped at disconnect", 100000), 0);
  const auto lost =
      std::ranges::find(real.events.lines, "log:Lost contact with the Lego Control Box!");
  ASSERT_NE(lost, real.events.lines.end());
  EXPECT_THAT(std::vector<std::string>(lost, real.events.lines.end()),
              testing::ElementsAre("log:Lost contact with the Lego Control Box!", "log:" + lines[0],
                                   "disconnect", "error:leNoContact"));
}

TEST_F(SendOverPty, DisconnectDuringASendWritesTheClosingCommandAtOnce) {
  box.SetDrainRate(0);
  const ByteString payload = Payload(100000);
  real.link->Send(payload);
  RunUntil([] { return false; }, 200ms);

  const auto start = Clock::now();
  real.link->Disconnect();
  // Not a speed target: a Disconnect that waited for the queue would take for ever here.
  EXPECT_LT(Clock::now() - start, 1s);
  EXPECT_FALSE(real.link->Connected());
  const auto lines = SendLines();
  ASSERT_EQ(lines.size(), 1u);
  const long sent = Sent(lines[0], "Send dropped at disconnect", payload.size());
  ASSERT_GT(sent, 0);

  // The box gets the start of the send (the port dropped what it had not sent yet), then the
  // closing command.
  box.SetDrainRate(PtyBox::kAsFastAsItCan);
  ASSERT_TRUE(RunUntil([&] { return box.Heard() >= kGreeting.size() + 2; }));
  // Once the link has closed the terminal it has restored the terminal's own settings, whose
  // echo sends the box's frames back to it: what the link wrote ends at the closing command.
  ByteString heard = box.ReadExactly(SIZE_MAX, 500ms);
  const auto closing = std::ranges::search(heard, kClosing);
  ASSERT_FALSE(closing.empty());
  heard.erase(closing.end(), heard.end());
  ASSERT_LE(heard.size() - 2, static_cast<std::size_t>(sent));
  EXPECT_EQ(Prefix(heard, heard.size() - 2), Prefix(payload, heard.size() - 2));
}

}  // namespace
