// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Fakes of the link's seams, for tests, fuzz targets and benchmarks: a clock moved by hand, timers
// fired by hand or by moving the clock, and a port that records what is written and plays bytes
// that arrive at given times.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/LD70909.h"
#include "device/Seams.h"

namespace fakes {

using device::ByteString;

ByteString Bytes(std::string_view text);

class FakeClock : public device::TickCounter {
 public:
  std::uint32_t Now() override { return now; }
  void Advance(std::uint32_t ms) { now += ms; }

  std::uint32_t now = 0;
};

class FakeTimer : public device::Timer {
 public:
  explicit FakeTimer(FakeClock& clock) : clock_(clock) {}

  void SetEnabled(bool enabled) override;
  bool Enabled() const override { return enabled_; }
  void SetInterval(std::uint32_t ms) override;
  std::uint32_t Interval() const override { return interval_; }
  void SetHandler(std::function<void()> handler) override { handler_ = std::move(handler); }

  // Runs the handler once, as the event loop would on a tick.
  void Fire();
  // Fires if a full interval has passed since the timer was enabled or last fired; says whether
  // it fired.
  bool FireIfDue();

  bool freed = false;  // the link has let go of it

 private:
  FakeClock& clock_;
  bool enabled_ = false;
  std::uint32_t interval_ = 0;
  std::uint32_t started_ = 0;
  std::function<void()> handler_;
};

// Keeps every timer it made, in the order made (the link makes the keep-alive timer first, then
// the poll timer, the write timer, the attempt timer and the retry timer). A timer outlives the
// link so that tests can look at it afterwards.
class FakeTimers : public device::TimerFactory {
 public:
  explicit FakeTimers(FakeClock& clock) : clock_(clock) {}
  std::unique_ptr<device::Timer> CreateTimer() override;

  FakeTimer& KeepAlive() { return *made_.at(0); }
  FakeTimer& Poll() { return *made_.at(1); }
  FakeTimer& Write() { return *made_.at(2); }
  FakeTimer& Attempt() { return *made_.at(3); }
  FakeTimer& Retry() { return *made_.at(4); }
  std::size_t Alive() const;

  // Moves the clock one millisecond at a time and fires each timer when it is due.
  void Run(std::uint32_t ms);

 private:
  class Handle;
  FakeClock& clock_;
  std::vector<std::shared_ptr<FakeTimer>> made_;
};

class FakePort : public device::SerialPort {
 public:
  struct WriteRecord {
    ByteString bytes;  // what the link asked to write
    std::uint32_t at;  // the clock when written
    bool whileOpen;
    std::size_t taken;  // how many of them the port took
  };

  explicit FakePort(FakeClock& clock) : clock_(clock) {}

  OpenResult Open(const std::string& name) override;
  bool ReadSettings() override;
  bool ApplyLineSettings() override;
  bool ApplyTimeouts() override;
  std::size_t Read(std::span<std::uint8_t> into, std::uint32_t waitMs = 0) override;
  std::size_t Write(std::span<const std::uint8_t> bytes) override;
  void DiscardOutput() override;
  std::size_t Unsent() const override { return unsent; }
  void Close() override;
  std::string StableName() const override { return isOpen ? stableName : std::string(); }

  // Bytes that arrive now, or `delayMs` from now.
  void Feed(std::span<const std::uint8_t> bytes, std::uint32_t delayMs = 0);
  // What the box answers to the next greetings, one entry each, `replyDelayMs` after the greeting
  // was written; a greeting that finds the list empty gets no answer.
  std::deque<ByteString> greetingReplies;
  std::uint32_t replyDelayMs = 5;

  // Knobs for failures.
  OpenResult openResult{.opened = true, .detail = {}, .reason = {}};
  bool readSettingsOk = true;
  bool applyLineSettingsOk = true;
  bool applyTimeoutsOk = true;
  // Counts to return from the next writes instead of the full length.
  std::deque<std::size_t> shortWrites;
  // How many more bytes the port takes before its buffer is full; a test raises it as the line
  // drains. Each write takes at most this many; DiscardOutput empties the buffer (SIZE_MAX).
  std::size_t room = SIZE_MAX;
  // What Unsent reports: bytes the port holds that have not gone out yet. DiscardOutput drops them.
  std::size_t unsent = 0;
  // What StableName reports while open.
  std::string stableName;

  // What happened.
  bool isOpen = false;
  std::vector<std::string> opened;  // names passed to Open
  // "open", "settings", "line", "timeouts", "discard", "close", in order
  std::vector<std::string> calls;
  std::vector<WriteRecord> writes;
  std::size_t largestRead = 0;  // largest request of a read without waiting
  ByteString lastRead;          // what the last read without waiting returned
  // For each close of an open port, how many writes had been made by then.
  std::vector<std::size_t> closedAfterWrites;

  std::size_t Pending() const;
  // All bytes the port took in the writes from `index` on.
  ByteString WrittenAfter(std::size_t index) const;

 private:
  struct Arrival {
    std::uint32_t at;
    std::uint8_t byte;
  };
  bool Due(const Arrival& a) const;

  FakeClock& clock_;
  std::deque<Arrival> incoming_;
};

// All the fakes a link needs, held together so that they outlive it.
struct FakeSeams {
  FakeClock clock;
  FakeTimers timers{clock};
  FakePort port{clock};

  device::Seams Seams() { return {port, clock, timers}; }
};

}  // namespace fakes
