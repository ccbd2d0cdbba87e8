// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/fakes/Fakes.h"

#include <algorithm>

#include "device/Protocol.h"

namespace fakes {

// Simulates timers and a serial port on a clock that the test moves, so that device code runs
// without real waiting. Time advances when FakeTimers::Run steps it or when a port read waits.
// Bytes queued by Feed carry an arrival time and leave through Read once the clock reaches it,
// while opens, setup calls and writes are logged for the test to inspect.
ByteString Bytes(std::string_view text) {
  return ByteString(text.begin(), text.end());
}

void FakeTimer::SetEnabled(bool enabled) {
  // Enabling a timer that already runs keeps its start time; only off and then on begins a new
  // period.
  if (enabled && !enabled_) {
    started_ = clock_.Now();
  }
  enabled_ = enabled;
}

void FakeTimer::SetInterval(std::uint32_t ms) {
  interval_ = ms;
  // The period starts over even if the interval is unchanged: 300 ms into a 500 ms period, setting
  // 500 again makes the timer due at 800.
  started_ = clock_.Now();
}

void FakeTimer::Fire() {
  // Restarted before the handler runs, so time that the handler spends counts towards the next
  // period.
  started_ = clock_.Now();
  if (handler_) {
    handler_();
  }
}

bool FakeTimer::FireIfDue() {
  if (enabled_ && !freed && clock_.Now() - started_ >= interval_) {
    Fire();
    return true;
  }
  return false;
}

// The link owns its timers; the factory keeps them alive behind this handle so that a test can
// still see them after the link has freed them.
class FakeTimers::Handle : public device::Timer {
 public:
  explicit Handle(std::shared_ptr<FakeTimer> timer) : timer_(std::move(timer)) {}
  ~Handle() override {
    timer_->SetEnabled(false);
    timer_->freed = true;
  }
  void SetEnabled(bool enabled) override { timer_->SetEnabled(enabled); }
  bool Enabled() const override { return timer_->Enabled(); }
  void SetInterval(std::uint32_t ms) override { timer_->SetInterval(ms); }
  std::uint32_t Interval() const override { return timer_->Interval(); }
  void SetHandler(std::function<void()> handler) override {
    timer_->SetHandler(std::move(handler));
  }

 private:
  std::shared_ptr<FakeTimer> timer_;
};

std::unique_ptr<device::Timer> FakeTimers::CreateTimer() {
  made_.push_back(std::make_shared<FakeTimer>(clock_));
  return std::make_unique<Handle>(made_.back());
}

std::size_t FakeTimers::Alive() const {
  return static_cast<std::size_t>(
      std::ranges::count_if(made_, [](const auto& t) { return !t->freed; }));
}

void FakeTimers::Run(std::uint32_t ms) {
  for (std::uint32_t i = 0; i < ms; ++i) {
    clock_.Advance(1);
    // Indexed because a handler may create a timer, and growing made_ would invalidate iterators.
    for (std::size_t t = 0; t < made_.size(); ++t) {
      made_[t]->FireIfDue();
    }
  }
}

device::SerialPort::OpenResult FakePort::Open(const std::string& name) {
  opened.push_back(name);
  calls.emplace_back("open");
  isOpen = openResult.opened;
  return openResult;
}

bool FakePort::ReadSettings() {
  calls.emplace_back("settings");
  return readSettingsOk;
}

bool FakePort::ApplyLineSettings() {
  calls.emplace_back("line");
  return applyLineSettingsOk;
}

bool FakePort::ApplyTimeouts() {
  calls.emplace_back("timeouts");
  return applyTimeoutsOk;
}

// With now at 0xFFFFFFFE and an arrival at 5, the distance is -7, so the byte is not yet due.
bool FakePort::Due(const Arrival& a) const {
  // Signed distance, so that arrivals scheduled across the clock's wrap still order correctly.
  return static_cast<std::int32_t>(clock_.now - a.at) >= 0;
}

std::size_t FakePort::Read(std::span<std::uint8_t> into, std::uint32_t waitMs) {
  if (waitMs == 0) {
    largestRead = std::max(largestRead, into.size());
    lastRead.clear();
  }
  if (!isOpen || into.empty()) {
    // The wait still passes in full, so a caller's timeout runs out as on a silent line.
    clock_.Advance(waitMs);
    return 0;
  }
  if (waitMs > 0 && (incoming_.empty() || !Due(incoming_.front()))) {
    // The wait ends at the first arrival: a byte due in 30 ms ends a 100 ms wait after 30, one due
    // in 150 lets all 100 pass.
    const bool arrivesInTime = !incoming_.empty() && incoming_.front().at - clock_.now <= waitMs;
    clock_.Advance(arrivesInTime ? incoming_.front().at - clock_.now : waitMs);
  }
  std::size_t count = 0;
  while (count < into.size() && !incoming_.empty() && Due(incoming_.front())) {
    into[count++] = incoming_.front().byte;
    incoming_.pop_front();
  }
  if (waitMs == 0) {
    lastRead.assign(into.begin(), into.begin() + static_cast<std::ptrdiff_t>(count));
  }
  return count;
}

std::size_t FakePort::Write(std::span<const std::uint8_t> bytes) {
  std::size_t count = bytes.size();
  if (!isOpen) {
    count = 0;
  } else if (!shortWrites.empty()) {
    count = std::min(count, shortWrites.front());
    shortWrites.pop_front();
  }
  // SIZE_MAX means unlimited room and is never reduced. Otherwise the tightest limit wins: 10
  // bytes with a short write of 6 and room for 4 take 4.
  if (room != SIZE_MAX) {
    count = std::min(count, room);
    room -= count;
  }
  writes.push_back({ByteString(bytes.begin(), bytes.end()), clock_.now, isOpen, count});
  // Matches the bytes offered, not those taken, and needs the whole greeting in a single write.
  if (isOpen && !greetingReplies.empty() &&
      std::ranges::equal(bytes, device::protocol::kGreeting)) {
    Feed(greetingReplies.front(), replyDelayMs);
    greetingReplies.pop_front();
  }
  return count;
}

void FakePort::DiscardOutput() {
  calls.emplace_back("discard");
  room = SIZE_MAX;  // the buffer is empty again
  unsent = 0;
}

void FakePort::Close() {
  // Closing again logs nothing.
  if (isOpen) {
    calls.emplace_back("close");
    closedAfterWrites.push_back(writes.size());
    isOpen = false;
  }
}

void FakePort::Feed(std::span<const std::uint8_t> bytes, std::uint32_t delayMs) {
  for (const std::uint8_t b : bytes) {
    incoming_.push_back({clock_.now + delayMs, b});
  }
}

std::size_t FakePort::Pending() const {
  return incoming_.size();
}

// The index counts write calls, not bytes, and only the part each call took is joined.
ByteString FakePort::WrittenAfter(std::size_t index) const {
  ByteString all;
  for (std::size_t i = index; i < writes.size(); ++i) {
    const auto& write = writes[i];
    all.insert(all.end(), write.bytes.begin(),
               write.bytes.begin() + static_cast<std::ptrdiff_t>(write.taken));
  }
  return all;
}

}  // namespace fakes
