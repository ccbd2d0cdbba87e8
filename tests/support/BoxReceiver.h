// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the box at the far end of a line hears: every byte the link wrote, in order, and the
// greetings among them. Shared by the box on a pseudo-terminal (PtyBox) and the box on a COM port
// (tests/windows/ComBox); each reads its own port on a thread of its own and hands the bytes here,
// while the test takes them out.
//
// It knows the greeting from the protocol's constants only, not from the simulator, so that the
// box's idea of a greeting cannot share a fault with the code under test.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>

#include "device/LD70909.h"
#include "device/Protocol.h"

namespace support {

class BoxReceiver {
 public:
  // Takes bytes the link wrote; returns how many greetings they completed.
  int Take(std::span<const std::uint8_t> bytes) {
    using device::protocol::kGreeting;
    int completed = 0;
    {
      std::lock_guard lock(mutex_);
      for (const std::uint8_t byte : bytes) {
        received_.push_back(byte);
        if (received_.size() >= kGreeting.size() &&
            std::equal(kGreeting.begin(), kGreeting.end(),
                       received_.end() - static_cast<std::ptrdiff_t>(kGreeting.size()))) {
          ++completed;
        }
      }
      greetings_ += completed;
    }
    arrived_.notify_all();
    return completed;
  }

  // The next `count` bytes the link wrote, oldest first, waiting up to `timeout` for them; fewer
  // when they do not come in time.
  device::ByteString ReadExactly(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, timeout, [&] { return received_.size() - taken_ >= count; });
    const std::size_t n = std::min(count, received_.size() - taken_);
    const auto from = received_.begin() + static_cast<std::ptrdiff_t>(taken_);
    taken_ += n;
    return device::ByteString(from, from + static_cast<std::ptrdiff_t>(n));
  }
  // Bytes that ReadExactly has not taken yet.
  std::size_t Pending() const {
    std::lock_guard lock(mutex_);
    return received_.size() - taken_;
  }
  // Bytes heard in all.
  std::size_t Heard() const {
    std::lock_guard lock(mutex_);
    return received_.size();
  }
  int Greetings() const {
    std::lock_guard lock(mutex_);
    return greetings_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  device::ByteString received_;  // guarded by mutex_, as are the two below
  std::size_t taken_ = 0;
  int greetings_ = 0;
};

}  // namespace support
