// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The box at the far end of a null-modem cable, on a COM port of its own: a thread hands every
// byte the link writes to a BoxReceiver, answers each complete greeting if asked, and while
// streaming sends a sensor frame every 20 ms, about as fast as a box does at 9600 baud. What it
// hears is shared with the box on a pseudo-terminal (tests/support/PtyBox); only the port differs,
// since the box side under Wine is a COM port and has no pseudo-terminal of its own.
//
// It speaks to its port with the bare comm calls, not through the serial layer under test, so a
// fault of that layer cannot hide itself on both ends.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "device/LD70909.h"
#include "tests/support/BoxReceiver.h"

namespace support {

using device::ByteString;

class ComBox {
 public:
  // Empty answer: a silent box. Throws std::runtime_error when the port cannot be opened.
  explicit ComBox(const std::string& port, ByteString answer = {});
  ~ComBox();
  ComBox(const ComBox&) = delete;
  ComBox& operator=(const ComBox&) = delete;

  ByteString ReadExactly(std::size_t count, std::chrono::milliseconds timeout) {
    return heard_.ReadExactly(count, timeout);
  }
  std::size_t Pending() const { return heard_.Pending(); }
  // Sends bytes to the link; false if they were not all written.
  bool Write(std::span<const std::uint8_t> bytes);
  // Sends `frame` every 20 ms from now on; an empty frame stops the stream.
  void Stream(ByteString frame);
  // Greetings seen so far.
  int Greetings() const { return heard_.Greetings(); }

 private:
  void Run();

  void* handle_;  // the port's HANDLE, which is a void*; keeps <windows.h> out of this header
  ByteString answer_;

  BoxReceiver heard_;
  std::mutex io_;  // one call on the port at a time
  mutable std::mutex mutex_;
  ByteString stream_;  // guarded by mutex_
  std::atomic<bool> stop_{false};
  std::thread worker_;
};

}  // namespace support
