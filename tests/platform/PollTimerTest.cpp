// SPDX-License-Identifier: GPL-3.0-or-later
// The poll timer paced by a real pseudo-terminal: it ticks when bytes arrive and at the silence
// deadline, never on its own 1 ms interval, and it does not spin on a port that has hung up.

#include <sys/resource.h>

#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "device/Protocol.h"
#include "platform/QtTimers.h"
#include "platform/SerialPort.h"
#include "tests/fakes/Fakes.h"
#include "tests/support/PtyBox.h"
#include "tests/support/RunUntil.h"

namespace {

using Clock = std::chrono::steady_clock;
using device::ByteString;
using namespace std::chrono_literals;
using support::RunUntil;

double ThreadCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

struct Tick {
  Clock::time_point at;
  std::size_t bytes;
};

// The link's receiving half in small: each tick makes one read of at most a frame, and the poll
// ends once more than the silence limit has passed since the last bytes, as the watchdog does.
class PacedPoll {
 public:
  PacedPoll(device::SerialPort& port, std::chrono::milliseconds silence)
      : port_(port), silence_(silence) {
    timer_ = factory_.CreatePollTimer(port, static_cast<std::uint32_t>(silence.count()));
    timer_->SetInterval(device::protocol::kPollIntervalMs);
    timer_->SetHandler([this] { OnTick(); });
  }
  void Start() {
    lastBytes = started = Clock::now();
    timer_->SetEnabled(true);
  }
  bool Ended() const { return !timer_->Enabled(); }

  std::vector<Tick> ticks;
  Clock::time_point started;
  Clock::time_point lastBytes;
  Clock::time_point endedAt;

 private:
  void OnTick() {
    std::array<std::uint8_t, device::protocol::kFrameSize> into;
    const std::size_t count = port_.Read(into);
    const auto now = Clock::now();
    ticks.push_back({now, count});
    if (count > 0) {
      lastBytes = now;
    }
    if (now - lastBytes > silence_) {
      endedAt = now;
      timer_->SetEnabled(false);
    }
  }

  device::SerialPort& port_;
  std::chrono::milliseconds silence_;
  platform::QtTimerFactory factory_;
  std::unique_ptr<device::Timer> timer_;
};

class PollTimerOverPty : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(port->Open(box.SlavePath()).opened);
    ASSERT_TRUE(port->ReadSettings());
    ASSERT_TRUE(port->ApplyLineSettings());
    ASSERT_TRUE(port->ApplyTimeouts());
  }
  // Runs the event loop for a while, whatever happens.
  static void RunFor(std::chrono::milliseconds span) {
    RunUntil([] { return false; }, span);
  }

  support::PtyBox box;
  std::unique_ptr<device::SerialPort> port = platform::CreateSerialPort();
};

TEST_F(PollTimerOverPty, TicksWhenBytesArriveOneFrameAtATime) {
  PacedPoll poll(*port, 10s);
  poll.Start();
  RunFor(200ms);
  EXPECT_TRUE(poll.ticks.empty()) << "a 1 ms poll would have ticked about 200 times";

  // Two frames and a half at once: one read of at most a frame per tick, the rest on the next.
  ASSERT_TRUE(box.Write(ByteString(50, 0x55)));
  ASSERT_TRUE(RunUntil([&] {
    std::size_t got = 0;
    for (const Tick& t : poll.ticks) {
      got += t.bytes;
    }
    return got == 50;
  }));
  RunFor(100ms);
  std::vector<std::size_t> reads;
  for (const Tick& t : poll.ticks) {
    reads.push_back(t.bytes);
  }
  EXPECT_EQ(reads, (std::vector<std::size_t>{19, 19, 12}));
  EXPECT_FALSE(poll.Ended());
}

// The deadline is the only tick of a silent port, and it comes after more than the silence
// limit since the last bytes, never before; bytes move it on.
TEST_F(PollTimerOverPty, DeadlineTicksAfterTheSilenceLimitSinceTheLastBytes) {
  constexpr auto kSilence = 300ms;
  PacedPoll poll(*port, kSilence);
  poll.Start();
  RunFor(150ms);
  ASSERT_TRUE(box.Write(ByteString{0x00}));
  ASSERT_TRUE(RunUntil([&] { return poll.Ended(); }, 5s));

  ASSERT_GE(poll.ticks.size(), 2u);
  EXPECT_EQ(poll.ticks.front().bytes, 1u);
  EXPECT_GT(poll.endedAt - poll.lastBytes, kSilence);
  for (std::size_t i = 1; i < poll.ticks.size(); ++i) {
    EXPECT_EQ(poll.ticks[i].bytes, 0u);
    EXPECT_GT(poll.ticks[i].at - poll.lastBytes, kSilence) << "tick " << i << " came early";
  }
}

TEST_F(PollTimerOverPty, RestsAfterAHangUpUntilTheDeadlineEndsThePoll) {
  constexpr auto kSilence = 1000ms;
  PacedPoll poll(*port, kSilence);
  poll.Start();
  ASSERT_TRUE(box.Write(ByteString(19, 0x00)));
  ASSERT_TRUE(RunUntil([&] { return !poll.ticks.empty(); }));

  box.CloseMaster();
  const double cpuBefore = ThreadCpuMs();
  const std::size_t ticksBefore = poll.ticks.size();
  RunFor(700ms);
  // The hang-up makes the port readable for good; one tick finds it empty and stops listening.
  EXPECT_LE(poll.ticks.size() - ticksBefore, 2u);
  EXPECT_LT(ThreadCpuMs() - cpuBefore, 50.0) << "ms of CPU in the 700 ms after the hang-up";
  EXPECT_FALSE(poll.Ended());

  ASSERT_TRUE(RunUntil([&] { return poll.Ended(); }, 5s));
  EXPECT_GT(poll.endedAt - poll.lastBytes, kSilence);
}

// A tick whose handler lets the link go down and up again (a message box's loop can) leaves the
// timer as the new connection set it: waiting for bytes or the deadline, not polling.
TEST_F(PollTimerOverPty, AReconnectDuringATickStartsAfresh) {
  platform::QtTimerFactory factory;
  auto timer = factory.CreatePollTimer(*port, 100);
  timer->SetInterval(device::protocol::kPollIntervalMs);
  int ticks = 0;
  timer->SetHandler([&] {
    if (++ticks == 1) {
      timer->SetEnabled(false);
      timer->SetEnabled(true);
    }
  });
  timer->SetEnabled(true);
  ASSERT_TRUE(RunUntil([&] { return ticks == 1; }, 5s));
  RunFor(60ms);
  EXPECT_EQ(ticks, 1) << "the new connection's deadline is 100 ms away";
}

// A port without a readiness handle (the Windows one) gets the plain poll on the interval.
TEST(PollTimerWithoutHandle, TicksOnItsInterval) {
  fakes::FakeClock clock;
  fakes::FakePort port(clock);
  platform::QtTimerFactory factory;
  auto timer = factory.CreatePollTimer(port, 1000);
  timer->SetInterval(5);
  int ticks = 0;
  timer->SetHandler([&] { ++ticks; });
  timer->SetEnabled(true);
  EXPECT_TRUE(RunUntil([&] { return ticks >= 10; }, 5s));
  timer->SetEnabled(false);
  EXPECT_FALSE(timer->Enabled());
}

}  // namespace
