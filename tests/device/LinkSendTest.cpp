// SPDX-License-Identifier: GPL-3.0-or-later
// Sends the port does not take at once: the queue behind them, its progress, the 2 s rule, cancel
// and Disconnect. The fake port's room stands for its output buffer; the clock is moved by hand.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "device/Protocol.h"
#include "tests/support/FrameBuilder.h"
#include "tests/support/Link.h"
#include "tests/support/RowName.h"

namespace {

using device::ByteString;
using device::TLDSendProgress;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const ByteString kClosing = {0x90, 0xFF};

// Bytes that tell their place in a long string.
ByteString Payload(std::size_t size) {
  ByteString bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<std::uint8_t>(i % 251);
  }
  return bytes;
}

ByteString Joined(std::initializer_list<ByteString> parts) {
  ByteString all;
  for (const ByteString& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// Up, with every progress the link reports recorded.
struct SendRig : support::FakeLink {
  explicit SendRig(std::uint32_t startAt = 0) {
    clock.now = startAt;
    ConnectAnswered();
    events.lines.clear();
    from = port.writes.size();
    link->OnSendProgress = [this] { progress.push_back(link->SendProgress()); };
    link->OnSent = [this](std::span<const std::uint8_t> bytes) {
      reported.emplace_back(bytes.begin(), bytes.end());
    };
  }
  // The link outlives `progress` and `reported`, and its Disconnect may still report.
  ~SendRig() {
    link->OnSendProgress = {};
    link->OnSent = {};
  }
  // What reached the box since the link came up.
  ByteString Out() const { return port.WrittenAfter(from); }

  std::size_t from = 0;
  std::vector<TLDSendProgress> progress;
  std::vector<ByteString> reported;  // OnSent
};

TEST(SendQueue, WhatThePortDoesNotTakeGoesOutAsItDrainsWithLaterWritesBehindIt) {
  SendRig rig;
  const ByteString payload = Payload(5000);
  rig.port.room = 1000;
  rig.link->Send(payload);
  EXPECT_EQ(rig.Out().size(), 1000u);
  EXPECT_EQ(rig.link->SendProgress(), (TLDSendProgress{1000, 5000}));
  EXPECT_TRUE(rig.timers.Write().Enabled());

  // Behind the send, not between its bytes: the command and the keep-alive wait their turn.
  rig.link->OutputsOn({1});
  rig.timers.KeepAlive().Fire();
  EXPECT_EQ(rig.Out().size(), 1000u);
  EXPECT_EQ(rig.link->SendProgress(), (TLDSendProgress{1000, 5002}));
  // Each reported whole as the link takes it, the keep-alive not at all.
  EXPECT_THAT(rig.reported, ElementsAre(payload, ByteString{0x91, 0x02}));

  while (rig.timers.Write().Enabled()) {
    rig.clock.Advance(500);
    rig.port.room += 1500;
    rig.timers.Write().Fire();
  }
  EXPECT_EQ(rig.Out(), Joined({payload, {0x91, 0x02}, {0x02}}));
  EXPECT_THAT(rig.progress, ElementsAre(TLDSendProgress{1000, 5000}, TLDSendProgress{1000, 5002},
                                        TLDSendProgress{2500, 5002}, TLDSendProgress{4000, 5002},
                                        TLDSendProgress{}));
  EXPECT_THAT(rig.events.lines, IsEmpty());
  EXPECT_TRUE(rig.link->Connected());

  // Nothing waits now: the next send is written at once.
  rig.link->Send(ByteString{0x91, 0xFF});
  EXPECT_EQ(rig.Out().size(), payload.size() + 5);
}

TEST(SendQueue, AKeepAliveThePortCannotTakeIsNotKept) {
  SendRig rig;
  rig.port.room = 0;
  rig.timers.KeepAlive().Fire();
  EXPECT_FALSE(rig.timers.Write().Enabled());
  EXPECT_EQ(rig.link->SendProgress(), TLDSendProgress{});
  EXPECT_THAT(rig.progress, IsEmpty());
}

struct StallRow {
  const char* what;
  std::uint32_t startAt;  // the clock when the send begins
  std::size_t taken;      // what the port takes 1500 ms later, its last piece
  std::uint32_t stuckMs;  // how long the port then takes nothing
  bool fails;
};

class SendStall : public testing::TestWithParam<StallRow> {};

TEST_P(SendStall, APortThatTakesNothingForTwoSecondsBeyondTheLineTimeEndsTheSend) {
  const StallRow& row = GetParam();
  SendRig rig(row.startAt);
  rig.port.room = 1000;
  rig.link->Send(Payload(5000));
  rig.link->OutputsOn({0});
  // Progress in the middle starts the time again.
  rig.clock.Advance(1500);
  rig.port.room = row.taken;
  rig.timers.Write().Fire();

  rig.clock.Advance(row.stuckMs);
  rig.timers.Write().Fire();
  if (!row.fails) {
    EXPECT_THAT(rig.events.lines, IsEmpty());
    EXPECT_TRUE(rig.timers.Write().Enabled());
    return;
  }
  const std::size_t sent = 1000 + row.taken;
  EXPECT_THAT(rig.events.lines,
              ElementsAre("log:Send error: " + std::to_string(sent) + " of 5002 bytes sent",
                          "error:leSendError"));
  EXPECT_EQ(rig.link->SendProgress(), TLDSendProgress{});
  EXPECT_FALSE(rig.timers.Write().Enabled());
  EXPECT_TRUE(rig.link->Connected());

  // The rest was dropped: a port that drains again gets only what is sent from now on.
  rig.port.room = SIZE_MAX;
  rig.link->OutputsOff({0});
  EXPECT_EQ(rig.Out(), Joined({Payload(sent), {0x90, 0x01}}));
}

// 500 bytes take 521 ms at 960 bytes a second, 3584 bytes 3734 ms (both rounded up).
const StallRow kStalls[] = {
    {"TwoSecondsAfterTheLineTimeAreStillWithin", 0, 500, 2521, false},
    {"OneMillisecondMoreFails", 0, 500, 2522, true},
    {"ALargePieceIsGivenItsLineTime", 0, 3584, 5734, false},
    {"ALargePieceAndOneMillisecondMoreFails", 0, 3584, 5735, true},
    {"AcrossTheCountersWrapStillWithin", 0xFFFFF800u, 500, 2521, false},
    {"AcrossTheCountersWrapFails", 0xFFFFF800u, 500, 2522, true},
};
INSTANTIATE_TEST_SUITE_P(Rule, SendStall, testing::ValuesIn(kStalls), support::RowName<StallRow>);

// A line at 9600 baud takes 960 bytes a second; the box goes on sending frames all the while.
TEST(SendQueue, ALineAtItsPaceNeverStallsAndFramesKeepComingThroughout) {
  SendRig rig;
  const ByteString payload = Payload(20000);
  rig.port.room = 4096;
  rig.link->Send(payload);

  std::size_t frames = 0;
  rig.link->OnData = [&] { ++frames; };
  rig.link->OnLog = {};  // the frames' dump lines; any error still shows
  for (int step = 0; rig.timers.Write().Enabled() && step < 1000; ++step) {
    rig.port.room += 96;
    rig.port.Feed(framebuilder::FrameWith(0, {static_cast<std::uint8_t>(step % 2), 0x00}));
    rig.timers.Run(100);
  }
  EXPECT_FALSE(rig.timers.Write().Enabled());
  EXPECT_THAT(rig.events.lines, IsEmpty());
  EXPECT_TRUE(rig.link->Connected());
  // About 16 s at the line's pace; a frame read every 100 ms of it.
  EXPECT_GE(frames, 160u);
  // Of the eight keep-alives that fell due meanwhile, one waited behind the send.
  EXPECT_EQ(rig.Out(), Joined({payload, {0x02}}));
}

TEST(SendQueue, CancelDropsTheSendsButNotTheCommandsBehindThem) {
  SendRig rig;
  rig.link->CancelSend();
  EXPECT_THAT(rig.events.lines, IsEmpty());

  rig.port.room = 1000;
  rig.link->Send(Payload(5000));
  rig.link->OutputsOn({0});
  rig.link->Send(ByteString{1, 2, 3});
  rig.link->CancelSend();
  EXPECT_THAT(rig.events.lines, ElementsAre("log:Send cancelled: 1000 of 5005 bytes sent"));
  EXPECT_EQ(rig.link->SendProgress(), (TLDSendProgress{1000, 1002}));

  rig.port.room = SIZE_MAX;
  rig.timers.Write().Fire();
  EXPECT_EQ(rig.Out(), Joined({Payload(1000), {0x91, 0x01}}));
  EXPECT_EQ(rig.link->SendProgress(), TLDSendProgress{});
  EXPECT_FALSE(rig.timers.Write().Enabled());
}

struct DisconnectRow {
  const char* what;
  bool sendWaits;      // else the send already failed
  std::size_t room;    // what the port takes now: 0 while its buffer is full
  std::size_t unsent;  // what the port holds that has not gone out yet
  std::vector<std::string> events;
  bool discards;  // the port drops what it holds
};

class DisconnectDuringSend : public testing::TestWithParam<DisconnectRow> {};

TEST_P(DisconnectDuringSend, TheClosingCommandGoesOutAtOnceAndTheRestIsDropped) {
  const DisconnectRow& row = GetParam();
  SendRig rig;
  rig.port.room = 1000;
  rig.link->Send(Payload(5000));
  if (!row.sendWaits) {
    rig.clock.Advance(4000);  // two seconds beyond the line time of the 1000 bytes taken
    rig.timers.Write().Fire();
    rig.events.lines.clear();
  }
  rig.port.room = row.room;
  rig.port.unsent = row.unsent;
  rig.link->Disconnect();

  EXPECT_EQ(rig.events.lines, row.events);
  EXPECT_EQ(std::ranges::count(rig.port.calls, "discard"), row.discards ? 1 : 0);
  EXPECT_EQ(rig.port.calls.back(), "close");
  ASSERT_EQ(rig.port.closedAfterWrites.size(), 1u);
  const auto& last = rig.port.writes.at(rig.port.closedAfterWrites[0] - 1);
  EXPECT_EQ(last.bytes, kClosing);
  EXPECT_EQ(last.taken, kClosing.size());
  EXPECT_FALSE(rig.timers.Write().Enabled());
  EXPECT_EQ(rig.link->SendProgress(), TLDSendProgress{});
}

// 96 bytes are 100 ms of the line.
const DisconnectRow kDisconnects[] = {
    {"WhileTheSendWaits",
     true,
     0,
     0,
     {"log:Send dropped at disconnect: 1000 of 5000 bytes sent", "disconnect"},
     true},
    {"WhileTheSendWaitsAndThePortHoldsPartOfIt",
     true,
     0,
     3000,
     {"log:Send dropped at disconnect: 1000 of 5000 bytes sent", "disconnect"},
     true},
    {"AfterTheSendFailedThePortFull", false, 0, 0, {"disconnect"}, true},
    {"AfterTheSendFailedThePortStillHoldingMuch",
     false,
     SIZE_MAX,
     3000,
     {"log:Send dropped at disconnect: 3000 bytes not sent yet", "disconnect"},
     true},
    {"AfterTheSendFailedThePortHoldingAMoment", false, SIZE_MAX, 96, {"disconnect"}, false},
};
INSTANTIATE_TEST_SUITE_P(Closing, DisconnectDuringSend, testing::ValuesIn(kDisconnects),
                         support::RowName<DisconnectRow>);

}  // namespace
