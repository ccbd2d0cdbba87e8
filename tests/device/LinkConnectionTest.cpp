// SPDX-License-Identifier: GPL-3.0-or-later
// The link's connection layer on fakes: handshake, failures of Connect, keep-alive, Disconnect,
// destruction, port changes and Send. Times are moved by hand; nothing sleeps.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/Link.h"
#include "tests/support/RowName.h"

namespace {

using device::ByteString;
using fakes::Bytes;
using Rig = support::FakeLink;
using support::PrintTo;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Drives the link through its public calls and reads back what it did to a fake port, fake timers
// and a list of events. Replies queued in greetingReplies answer the greetings one by one, and
// Connect runs the whole handshake before it returns, moving the fake clock as it waits. After
// that, time passes when a test runs the timers. Logs, errors, connects and disconnects share one
// list, so a test that compares the list checks their order too. Tests that install a handler of
// their own replace the recording one for that event.
const ByteString kGreeting = [] {
  // Two bytes ahead of 32 characters of text make the 34 bytes of the greeting. The text goes in
  // without a closing NUL.
  ByteString greeting = {0x70, 0x00};
  const std::string text = "###Do you byte, when I knock?$$$";
  greeting.insert(greeting.end(), text.begin(), text.end());
  return greeting;
}();
// The last thing written before the link lets go of a port, whether through Disconnect, its
// destructor or a change of port name.
const ByteString kClosing = {0x90, 0xFF};

// One entry per write, in order and without its time. Tests that take back() of the result rely on
// at least one write having been made.
std::vector<ByteString> WrittenBytes(const fakes::FakePort& port) {
  std::vector<ByteString> all;
  for (const auto& w : port.writes) {
    all.push_back(w.bytes);
  }
  return all;
}

// Picks out the writes that equal the greeting whole, so its size is also the number of attempts
// made.
std::vector<std::uint32_t> GreetingTimes(const fakes::FakePort& port) {
  std::vector<std::uint32_t> times;
  for (const auto& w : port.writes) {
    if (w.bytes == kGreeting) {
      times.push_back(w.at);
    }
  }
  return times;
}

// The intervals, 1900 ms and 1 ms, are set from the start while both timers are off, so Connect
// has only to switch them on.
TEST(LinkConstruction, StartsDownWithBothTimersOffAndTouchesNoPort) {
  Rig rig;
  EXPECT_EQ(rig.link->PortName(), "COM1");
  EXPECT_FALSE(rig.link->Connected());
  EXPECT_FALSE(rig.link->StopButton());
  EXPECT_FALSE(rig.timers.KeepAlive().Enabled());
  EXPECT_EQ(rig.timers.KeepAlive().Interval(), 1900u);
  EXPECT_FALSE(rig.timers.Poll().Enabled());
  EXPECT_EQ(rig.timers.Poll().Interval(), 1u);
  EXPECT_THAT(rig.port.calls, IsEmpty());
  EXPECT_THAT(rig.events.lines, IsEmpty());
}

TEST(Handshake, GreetingIsTheThirtyFourBytesOfTheBox) {
  Rig rig;
  rig.ConnectAnswered();
  ASSERT_FALSE(rig.port.writes.empty());
  // A literal number, because kGreeting is this file's own copy: a slip in its text that changed
  // its length would show here.
  EXPECT_EQ(rig.port.writes[0].bytes.size(), 34u);
  EXPECT_EQ(rig.port.writes[0].bytes, kGreeting);
}

struct AnswerRow {
  const char* what;
  // The first string answers the first greeting, and so on. An empty one is silence, and so is a
  // greeting past the end of the list.
  std::vector<std::string> replies;  // per greeting
  bool connects;
  std::size_t greetings;
};

class HandshakeAnswer : public ::testing::TestWithParam<AnswerRow> {};

// The count of dollars starts again with each greeting. "x$y$z$" holds three within one attempt
// and connects at once; "$$" followed by "$" makes two and then one, so the link goes on to its
// fifth greeting and gives up.
TEST_P(HandshakeAnswer, CountsThreeDollarsWithinOneAttempt) {
  const auto& c = GetParam();
  Rig rig;
  for (const auto& reply : c.replies) {
    rig.port.greetingReplies.push_back(Bytes(reply));
  }
  rig.link->Connect();
  EXPECT_EQ(rig.link->Connected(), c.connects);
  EXPECT_EQ(GreetingTimes(rig.port).size(), c.greetings);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, HandshakeAnswer,
    ::testing::Values(AnswerRow{"AdjacentDollars", {"$$$"}, true, 1},
                      AnswerRow{"DollarsWithBytesBetween", {"x$y$z$"}, true, 1},
                      AnswerRow{"TwoThenOneInTheNextAttempt", {"$$", "$"}, false, 5},
                      AnswerRow{"AnswerOnlyToTheThirdGreeting", {"", "", "ok $$$"}, true, 3},
                      AnswerRow{"AnswerToTheFifthGreeting", {"", "", "", "", "$$$"}, true, 5},
                      AnswerRow{"NeverThreeDollars", {"$$", "$$", "$$", "$$", "$$"}, false, 5}),
    support::RowName<AnswerRow>);

TEST(Handshake, SilentBoxGetsFiveGreetings200msApartThenNoContact) {
  Rig rig;
  rig.clock.now = 5000;
  rig.link->Connect();

  EXPECT_THAT(GreetingTimes(rig.port), ElementsAre(5000, 5200, 5400, 5600, 5800));
  // The fifth attempt waits its full 200 ms as well: 5000 + 5 x 200.
  EXPECT_EQ(rig.clock.now, 6000u);
  // The port did open, so that is logged before the failure. Neither a connect nor a disconnect is
  // raised for a link that never came up.
  EXPECT_THAT(rig.events.lines,
              ElementsAre("log:COM1 successfully opened...",
                          "log:Lego Control Box is not responding.", "error:leNoContact"));
  // Giving up has to close the port again, as it was opened for this attempt.
  EXPECT_FALSE(rig.port.isOpen);
  EXPECT_FALSE(rig.link->Connected());
  EXPECT_FALSE(rig.timers.KeepAlive().Enabled());
  EXPECT_FALSE(rig.timers.Poll().Enabled());
}

// The clock starts 50 ms before its highest value, so the first attempt ends at tick 149, past the
// wrap. Comparing the time with that deadline directly would end the attempt at once; the time
// elapsed, taken as an unsigned difference, stays right.
TEST(Handshake, AttemptStartingJustBeforeTheTickWrapStillLasts200ms) {
  Rig rig;
  rig.clock.now = 0xFFFFFFFFu - 50;
  rig.link->Connect();

  // The sums below wrap in 32 bits just as the clock does.
  const std::uint32_t t = 0xFFFFFFFFu - 50;
  EXPECT_THAT(GreetingTimes(rig.port), ElementsAre(t, t + 200, t + 400, t + 600, t + 800));
  EXPECT_EQ(rig.clock.now, t + 1000);
}

// A greeting cut short raises leSendError, but the link still listens for the answer. Here the
// answer comes, so the error stands before the connect in the list and no second full greeting is
// sent.
TEST(Handshake, ShortGreetingWriteIsReportedAndTheAttemptGoesOn) {
  Rig rig;
  rig.port.shortWrites = {10};
  rig.ConnectAnswered();

  EXPECT_TRUE(rig.link->Connected());
  EXPECT_EQ(GreetingTimes(rig.port).size(), 1u);
  EXPECT_THAT(rig.events.lines, ElementsAre("log:COM1 successfully opened...", "log:Write failed",
                                            "error:leSendError", "connect", "log:$$$"));
}

struct ReplyRow {
  const char* what;
  std::string reply;
  // Without the "log:" that the event list puts before it, since Logs() gives the bare text.
  std::string line;
};

class ReplyLine : public ::testing::TestWithParam<ReplyRow> {};

TEST_P(ReplyLine, HoldsTheLastThirtyTwoBytesEndingInTheThirdDollar) {
  Rig rig;
  rig.port.greetingReplies = {Bytes(GetParam().reply)};
  rig.link->Connect();
  // A failed handshake logs a last line too, so the check below means something only once the link
  // is up.
  ASSERT_TRUE(rig.link->Connected());
  EXPECT_EQ(rig.events.Logs().back(), GetParam().line);
}

// The first reply is 19 + 1 + 18 + 2 = 40 bytes long, so its first 8 are dropped and 11 of the a's
// remain. In the last row 300 z's and 7 more bytes make 307, of which 25 z's and the 7 are kept.
INSTANTIATE_TEST_SUITE_P(
    Handshake, ReplyLine,
    ::testing::Values(ReplyRow{"LongerReplyKeepsItsLastThirtyTwoBytes",
                               std::string(19, 'a') + "$" + std::string(18, 'b') + "$$",
                               std::string(11, 'a') + "$" + std::string(18, 'b') + "$$"},
                      ReplyRow{"ShortReplyWhole", "abc$def$g$", "abc$def$g$"},
                      // More than the 256-byte reply buffer before the answer: the newest bytes
                      // are kept.
                      ReplyRow{"ReplyPastItsBufferKeepsTheNewestBytes",
                               std::string(300, 'z') + "1234$$$",
                               std::string(25, 'z') + "1234$$$"}),
    support::RowName<ReplyRow>);

// The handshake must stop reading at the third dollar. A read that took whatever was there would
// swallow the three bytes after it. The poll timer is on by now, but no time passes in this test,
// so they are still waiting.
TEST(Handshake, BytesAfterTheThirdDollarStayQueuedForTheFrames) {
  Rig rig;
  rig.port.greetingReplies = {Bytes("$$$\x01\x02\x03")};
  rig.link->Connect();
  EXPECT_EQ(rig.events.Logs().back(), "$$$");
  EXPECT_EQ(rig.port.Pending(), 3u);
}

TEST(Connect, SuccessLogsOpenThenConnectThenReplyAndStartsTheTimers) {
  Rig rig;
  rig.link->SetPortName("COM2");
  rig.port.greetingReplies = {Bytes("#$#$#$")};
  rig.link->Connect();

  EXPECT_THAT(rig.port.opened, ElementsAre("COM2"));
  EXPECT_THAT(rig.port.calls, ElementsAre("open", "settings", "line", "timeouts"));
  // The connect event comes before the reply is logged, so a connect handler runs ahead of that
  // line.
  EXPECT_THAT(rig.events.lines,
              ElementsAre("log:COM2 successfully opened...", "connect", "log:#$#$#$"));
  EXPECT_TRUE(rig.link->Connected());
  EXPECT_TRUE(rig.timers.KeepAlive().Enabled());
  EXPECT_TRUE(rig.timers.Poll().Enabled());
}

struct FailingStepRow {
  const char* what;
  // A plain function pointer, so the lambdas in the table cannot capture anything; they get the
  // port as their argument.
  void (*breakIt)(fakes::FakePort&);
  std::vector<std::string> lines;
  std::vector<std::string> calls;
};

class FailingStep : public ::testing::TestWithParam<FailingStepRow> {};

TEST_P(FailingStep, ReportsItsLineAndLeavesTheLinkDown) {
  const FailingStepRow& row = GetParam();
  Rig rig;
  // A good answer is waiting, so the broken step is the one thing that can keep the link down.
  rig.port.greetingReplies = {Bytes("$$$")};
  row.breakIt(rig.port);
  rig.link->Connect();

  EXPECT_EQ(rig.events.lines, row.lines);
  EXPECT_EQ(rig.port.calls, row.calls);
  // The greeting goes out after the last of these steps, so none may have been written.
  EXPECT_THAT(rig.port.writes, IsEmpty());
  EXPECT_FALSE(rig.link->Connected());
  EXPECT_FALSE(rig.timers.KeepAlive().Enabled());
  EXPECT_FALSE(rig.timers.Poll().Enabled());
  EXPECT_EQ(rig.link->PortName(), "COM1");
}

// When the open itself fails there is nothing to close; a failure in a later step ends in a close.
// The line about a successful open is logged after the line settings and before the time-outs,
// which is why the last row has it although the connect fails.
INSTANTIATE_TEST_SUITE_P(
    Connect, FailingStep,
    ::testing::Values(FailingStepRow{"Open",
                                     [](fakes::FakePort& p) {
                                       // With detail and reason both empty, the general line is
                                       // followed directly by the error.
                                       p.openResult = {.opened = false, .detail = {}, .reason = {}};
                                     },
                                     {"log:Can't create serial port handle", "error:leOpenPort"},
                                     {"open"}},
                      FailingStepRow{"OpenWithAReason",
                                     [](fakes::FakePort& p) {
                                       // The detail gets a log line of its own, between the
                                       // general line and the error.
                                       p.openResult = {
                                           .opened = false, .detail = "COM1 is busy", .reason = {}};
                                     },
                                     {"log:Can't create serial port handle", "log:COM1 is busy",
                                      "error:leOpenPort"},
                                     {"open"}},
                      FailingStepRow{
                          "Settings",
                          [](fakes::FakePort& p) { p.readSettingsOk = false; },
                          {"log:Can't get initial com port parameters", "error:leOpenPort"},
                          {"open", "settings", "close"}},
                      FailingStepRow{"LineSettings",
                                     [](fakes::FakePort& p) { p.applyLineSettingsOk = false; },
                                     {"log:Can't set communication parameters", "error:leOpenPort"},
                                     {"open", "settings", "line", "close"}},
                      FailingStepRow{"TimeOuts",
                                     [](fakes::FakePort& p) { p.applyTimeoutsOk = false; },
                                     {"log:COM1 successfully opened...",
                                      "log:Can't set communication time-outs", "error:leOpenPort"},
                                     {"open", "settings", "line", "timeouts", "close"}}),
    support::RowName<FailingStepRow>);

TEST(Connect, TheOpenFailuresReasonIsReadableWhileItsCodeIsRaisedAndTakesNoLogLine) {
  Rig rig;
  rig.port.openResult = {.opened = false, .detail = {}, .reason = "There is no port COM1."};
  std::vector<std::string> reasons;
  // Reads the reason inside the handler, as the next error replaces it. This also takes the place
  // of the recording handler, so errors no longer show in the event list.
  rig.link->OnError = [&](device::TLDError) { reasons.push_back(rig.link->ErrorReason()); };
  rig.link->Connect();
  EXPECT_THAT(rig.events.Logs(), ElementsAre("Can't create serial port handle"));

  // The next code brings its own reason, here none.
  rig.port.openResult = {.opened = true, .detail = {}, .reason = {}};
  // The port opens this time, but no reply is queued, so the error is raised by the silent
  // handshake. The earlier reason must not still be there.
  rig.link->Connect();  // no answer
  EXPECT_THAT(reasons, ElementsAre("There is no port COM1.", ""));
}

// Runs 60 x 100 ms = 6000 ms, enough for three keep-alives; a fourth would be due at 7600.
TEST(KeepAlive, GoesOutEvery1900msWhileFramesArriveAndStopsWithTheLink) {
  Rig rig;
  rig.ConnectAnswered();
  // The times are counted from the connect, since the handshake may have moved the clock already.
  const std::uint32_t connectedAt = rig.clock.now;
  const std::size_t before = rig.port.writes.size();

  // A byte every 100 ms keeps the silence watchdog quiet; it is a bad header each time, which is
  // traffic all the same.
  for (int i = 0; i < 60; ++i) {
    rig.port.Feed(Bytes("\x55"));
    rig.timers.Run(100);
  }
  std::vector<std::uint32_t> keepAlives;
  for (std::size_t i = before; i < rig.port.writes.size(); ++i) {
    // While frames arrive and nothing is sent, the keep-alive is all that is written, one byte
    // each time.
    EXPECT_EQ(rig.port.writes[i].bytes, ByteString{0x02});
    keepAlives.push_back(rig.port.writes[i].at - connectedAt);
  }
  EXPECT_THAT(keepAlives, ElementsAre(1900, 3800, 5700));

  rig.link->Disconnect();
  // Counted after Disconnect, which writes the closing command itself. The 4000 ms that follow
  // would hold two more keep-alives if the timer were still on.
  const std::size_t afterDisconnect = rig.port.writes.size();
  rig.timers.Run(4000);
  EXPECT_EQ(rig.port.writes.size(), afterDisconnect);
}

TEST(Disconnect, WhileUpSwitchesAllOutputsOffClosesAndReportsDown) {
  Rig rig;
  rig.ConnectAnswered();
  rig.events.lines.clear();
  // Both start as true, so the checks below also fail if the handler is never called.
  bool connectedSeenByHandler = true;
  bool pollSeenByHandler = true;
  rig.link->OnDisconnect = [&] {
    connectedSeenByHandler = rig.link->Connected();
    pollSeenByHandler = rig.timers.Poll().Enabled();
    // This handler replaces the recording one, so it adds the line itself.
    rig.events.lines.emplace_back("disconnect");
  };
  rig.link->Disconnect();

  EXPECT_EQ(WrittenBytes(rig.port).back(), kClosing);
  // The closing command has to go out before the close, or it would not reach the box.
  EXPECT_TRUE(rig.port.writes.back().whileOpen);
  EXPECT_EQ(rig.port.calls.back(), "close");
  EXPECT_THAT(rig.events.lines, ElementsAre("disconnect"));
  // The link is down and its poll timer off before the event is raised, so a handler that asks
  // finds the final state.
  EXPECT_FALSE(connectedSeenByHandler);
  EXPECT_FALSE(pollSeenByHandler);
  EXPECT_FALSE(rig.timers.KeepAlive().Enabled());
}

// The event is raised for a link that was never up, so a handler cannot count on a connect before
// it.
TEST(Disconnect, WhileDownWritesNothingAndStillReportsOnce) {
  Rig rig;
  rig.link->Disconnect();
  EXPECT_THAT(rig.port.writes, IsEmpty());
  EXPECT_THAT(rig.port.calls, IsEmpty());
  EXPECT_THAT(rig.events.lines, ElementsAre("disconnect"));
}

TEST(Destroy, WhileUpClosesAndReportsBeforeTheTimersAreFreed) {
  Rig rig;
  rig.ConnectAnswered();
  std::size_t timersAliveInHandler = 0;
  // Runs inside the destructor. All five timers must still exist then, which means the destructor
  // disconnects first and frees them afterwards.
  rig.link->OnDisconnect = [&] { timersAliveInHandler = rig.timers.Alive(); };
  rig.link.reset();

  EXPECT_EQ(WrittenBytes(rig.port).back(), kClosing);
  EXPECT_FALSE(rig.port.isOpen);
  EXPECT_EQ(timersAliveInHandler, 5u);  // keep-alive, poll, write, attempt and retry
  EXPECT_EQ(rig.timers.Alive(), 0u);
}

// Destruction reports a disconnect even when there was no connection, just as Disconnect does.
TEST(Destroy, WhileDownOnlyReports) {
  Rig rig;
  rig.link.reset();
  EXPECT_THAT(rig.port.writes, IsEmpty());
  EXPECT_THAT(rig.events.lines, ElementsAre("disconnect"));
}

// Setting the name the link already has must not cost the connection: no closing command, no new
// greeting.
TEST(SetPortName, SameNameDoesNothingEvenWhileUp) {
  Rig rig;
  rig.ConnectAnswered();
  rig.events.lines.clear();
  const std::size_t writes = rig.port.writes.size();
  rig.link->SetPortName("COM1");
  EXPECT_TRUE(rig.link->Connected());
  EXPECT_EQ(rig.port.writes.size(), writes);
  EXPECT_THAT(rig.events.lines, IsEmpty());
}

TEST(SetPortName, WhileDownOnlyStoresTheNameAndTheComparisonIsCaseSensitive) {
  Rig rig;
  // "com1" differs from "COM1" by case alone and still replaces it.
  rig.link->SetPortName("com1");
  EXPECT_EQ(rig.link->PortName(), "com1");
  rig.link->SetPortName("/dev/ttyUSB0");
  EXPECT_EQ(rig.link->PortName(), "/dev/ttyUSB0");
  EXPECT_THAT(rig.port.calls, IsEmpty());
  EXPECT_THAT(rig.events.lines, IsEmpty());
}

TEST(SetPortName, NewNameWhileUpClosesTheOldPortAndConnectsTheNewOne) {
  Rig rig;
  // One answer for each of the two connections; without the second the new port would stay silent.
  rig.port.greetingReplies = {Bytes("$$$"), Bytes("$$$")};
  rig.link->Connect();
  rig.events.lines.clear();
  const std::size_t writes = rig.port.writes.size();
  rig.link->SetPortName("COM2");

  // The count taken before the change is the index of the first write after it. The closing
  // command goes to the old port, and the greeting for the new one follows directly.
  EXPECT_EQ(rig.port.writes[writes].bytes, kClosing);
  EXPECT_EQ(rig.port.writes[writes + 1].bytes, kGreeting);
  EXPECT_THAT(rig.port.opened, ElementsAre("COM1", "COM2"));
  EXPECT_THAT(rig.events.lines,
              ElementsAre("disconnect", "log:COM2 successfully opened...", "connect", "log:$$$"));
  EXPECT_TRUE(rig.link->Connected());
}

TEST(SetPortName, FailedReconnectLeavesTheLinkDownWithTheNewName) {
  Rig rig;
  rig.ConnectAnswered();
  rig.events.lines.clear();
  // Set after the first connect, so just the second open fails.
  rig.port.openResult = {.opened = false, .detail = {}, .reason = {}};
  rig.link->SetPortName("COM7");

  EXPECT_THAT(rig.events.lines,
              ElementsAre("disconnect", "log:Can't create serial port handle", "error:leOpenPort"));
  EXPECT_FALSE(rig.link->Connected());
  // The old name is not brought back, so a later Connect would try COM7.
  EXPECT_EQ(rig.link->PortName(), "COM7");
}

TEST(Send, WritesOnlyWhileUp) {
  Rig rig;
  const ByteString bytes = {0x91, 0x00, 0xFF};
  rig.link->Send(bytes);
  EXPECT_THAT(rig.port.writes, IsEmpty());

  rig.ConnectAnswered();
  rig.events.lines.clear();
  const std::size_t before = rig.port.writes.size();

  rig.link->Send(bytes);
  EXPECT_EQ(rig.port.WrittenAfter(before), bytes);
  // The command goes out in one write, not byte by byte.
  EXPECT_EQ(rig.port.writes.size(), before + 1);

  // An empty command adds no bytes and raises no error.
  rig.link->Send({});
  EXPECT_EQ(rig.port.WrittenAfter(before), bytes);
  EXPECT_THAT(rig.events.lines, IsEmpty());
}

TEST(Send, KeepAliveAndClosingCommandFailuresAreNotReported) {
  Rig rig;
  rig.ConnectAnswered();
  rig.events.lines.clear();
  // Two writes that take nothing: the keep-alive at 1900 ms and then the closing command. A short
  // greeting raises leSendError, but these two fail silently.
  rig.port.shortWrites = {0, 0};
  for (const std::uint32_t at : {500u, 1000u, 1500u}) {
    rig.port.Feed(Bytes("\x55"), at);  // keeps the silence watchdog quiet up to the keep-alive
  }
  // Just long enough for the first keep-alive to fall due.
  rig.timers.Run(1900);
  rig.link->Disconnect();
  EXPECT_EQ(rig.events.Count("error:leSendError"), 0u);
  EXPECT_EQ(rig.events.lines.back(), "disconnect");
}

}  // namespace
