// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The box's end of a null-modem cable, on a COM port of its own: a thread collects every byte the
// link writes, answers each complete greeting if asked, and while streaming sends a sensor frame
// every 20 ms, about as fast as a box does at 9600 baud.
//
// It speaks to its port with the bare comm calls, not through the serial layer under test, so a
// fault of that layer cannot hide itself on both ends.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "device/LD70909.h"

namespace support {

using device::ByteString;

class ComPeer {
 public:
  // Empty answer: a silent box. Throws std::runtime_error when the port cannot be opened.
  explicit ComPeer(const std::string& port, ByteString answer = {});
  ~ComPeer();
  ComPeer(const ComPeer&) = delete;
  ComPeer& operator=(const ComPeer&) = delete;

  // The next `count` bytes the link wrote, oldest first, waiting up to `timeout` for them; fewer
  // when they do not come in time.
  ByteString ReadExactly(std::size_t count, std::chrono::milliseconds timeout);
  // Bytes the link wrote that ReadExactly has not taken yet.
  std::size_t Pending() const;
  // Sends bytes to the link; false if they were not all written.
  bool Write(std::span<const std::uint8_t> bytes);
  // Sends `frame` every 20 ms from now on; an empty frame stops the stream.
  void Stream(ByteString frame);
  // Greetings seen so far.
  int Greetings() const;

 private:
  void Run();
  std::size_t Received() const;

  void* handle_;  // the port's HANDLE, which is a void*; keeps <windows.h> out of this header
  ByteString answer_;

  std::mutex io_;  // one call on the port at a time
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  ByteString received_;  // guarded by mutex_, as are the three below
  std::size_t taken_ = 0;
  int greetings_ = 0;
  ByteString stream_;
  std::atomic<bool> stop_{false};
  std::thread worker_;
};

}  // namespace support
