// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/LoopTimers.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace support {

// Timers that fire only while RunUntil polls them, on the thread that calls it. Each one lists
// itself with its owner when made and drops out when destroyed, so the owner must outlive its
// timers.
class LoopTimers::LoopTimer : public device::Timer {
 public:
  explicit LoopTimer(LoopTimers& owner) : owner_(owner) { owner_.timers_.push_back(this); }
  ~LoopTimer() override { std::erase(owner_.timers_, this); }

  void SetEnabled(bool enabled) override {
    // Enabling a running timer again does not put off its next tick.
    if (enabled && !enabled_) {
      started_ = owner_.clock_.Now();
    }
    enabled_ = enabled;
  }
  bool Enabled() const override { return enabled_; }
  void SetInterval(std::uint32_t ms) override {
    interval_ = ms;
    started_ = owner_.clock_.Now();
  }
  std::uint32_t Interval() const override { return interval_; }
  void SetHandler(std::function<void()> handler) override { handler_ = std::move(handler); }

  void FireIfDue() {
    const std::uint32_t now = owner_.clock_.Now();
    // Unsigned subtraction survives the counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
    if (enabled_ && now - started_ >= interval_) {
      // Counts from now, so missed ticks are dropped: a 10 ms timer polled 35 ms late fires once.
      started_ = now;
      if (handler_) {
        handler_();
      }
    }
  }

 private:
  LoopTimers& owner_;
  bool enabled_ = false;
  std::uint32_t interval_ = 0;
  std::uint32_t started_ = 0;
  std::function<void()> handler_;
};

std::unique_ptr<device::Timer> LoopTimers::CreateTimer() {
  return std::make_unique<LoopTimer>(*this);
}

bool LoopTimers::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds guard) {
  const std::uint32_t start = clock_.Now();
  while (!done() && clock_.Now() - start < static_cast<std::uint32_t>(guard.count())) {
    // By index: a handler may disable a timer, but none is made or freed inside a tick.
    for (std::size_t i = 0; i < timers_.size(); ++i) {
      timers_[i]->FireIfDue();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Asked again, since the last round may have met the condition as the guard ran out.
  return done();
}

}  // namespace support
