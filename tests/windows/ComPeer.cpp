// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/windows/ComPeer.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <stdexcept>

#include "device/Protocol.h"

namespace support {

namespace {

using device::protocol::kGreeting;

constexpr std::chrono::milliseconds kStreamInterval{20};
constexpr std::chrono::milliseconds kQuietInterval{50};
// At most 20 rounds of 50 ms, so closing waits for about a second even if the line never falls
// quiet.
constexpr int kQuietRounds = 20;

}  // namespace

ComPeer::ComPeer(const std::string& port, ByteString answer)
    : handle_(::CreateFileA(port.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            0, nullptr)),
      answer_(std::move(answer)) {
  if (handle_ == INVALID_HANDLE_VALUE) {
    throw std::runtime_error("cannot open " + port);
  }
  // Reads return at once, so that writes from the test never wait behind a read.
  COMMTIMEOUTS immediate = {MAXDWORD, 0, 0, 0, 0};
  // The destructor does not run for an object whose constructor throws, so the handle is closed
  // here.
  if (::SetCommTimeouts(handle_, &immediate) == 0) {
    ::CloseHandle(handle_);
    throw std::runtime_error("cannot set the time-outs of " + port);
  }
  // Started last, when the port is set up and the members that Run uses are ready.
  worker_ = std::thread([this] { Run(); });
}

ComPeer::~ComPeer() {
  // The link's last bytes (its closing command) may still be on their way: take them in until the
  // line is quiet, or they would reach the next peer on this port.
  Stream({});
  std::size_t seen = Received();
  for (int round = 0; round < kQuietRounds; ++round) {
    std::this_thread::sleep_for(kQuietInterval);
    if (Received() == seen) {
      break;
    }
    seen = Received();
  }
  stop_ = true;
  // Run uses the handle until it returns, so the thread has to end before the port is closed.
  worker_.join();
  ::CloseHandle(handle_);
}

void ComPeer::Run() {
  std::array<std::uint8_t, 256> chunk;
  auto nextFrame = std::chrono::steady_clock::now();
  while (!stop_) {
    DWORD count = 0;
    {
      // Held for the read alone: Write takes the same mutex, which a thread cannot lock twice.
      std::lock_guard io(io_);
      if (::ReadFile(handle_, chunk.data(), chunk.size(), &count, nullptr) == 0) {
        count = 0;
      }
    }
    bool answer = false;
    ByteString frame;
    {
      std::lock_guard lock(mutex_);
      for (DWORD i = 0; i < count; ++i) {
        received_.push_back(chunk[i]);
        // Looks at the end of all that was received, so a greeting split over two reads is found
        // as well. Two greetings in one read count as two but get one answer.
        if (received_.size() >= kGreeting.size() &&
            std::equal(kGreeting.begin(), kGreeting.end(),
                       received_.end() - static_cast<std::ptrdiff_t>(kGreeting.size()))) {
          ++greetings_;
          answer = !answer_.empty();
        }
      }
      frame = stream_;
    }
    if (count > 0) {
      arrived_.notify_all();
    }
    if (answer) {
      Write(answer_);
    }
    const auto now = std::chrono::steady_clock::now();
    if (!frame.empty() && now >= nextFrame) {
      Write(frame);
      // Counted from now and not from the time the frame was due, so a delay is not followed by a
      // burst of frames.
      nextFrame = now + kStreamInterval;
    }
    // Reads return at once, so without this pause an idle line would keep the thread spinning.
    if (count == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

ByteString ComPeer::ReadExactly(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // Bytes taken stay in received_ and only taken_ moves on, never past the end, so the difference
  // cannot wrap. With 5 bytes waiting and 8 asked for, the time runs out and the 5 are returned.
  arrived_.wait_for(lock, timeout, [&] { return received_.size() - taken_ >= count; });
  const std::size_t n = std::min(count, received_.size() - taken_);
  const auto from = received_.begin() + static_cast<std::ptrdiff_t>(taken_);
  taken_ += n;
  return ByteString(from, from + static_cast<std::ptrdiff_t>(n));
}

std::size_t ComPeer::Pending() const {
  std::lock_guard lock(mutex_);
  return received_.size() - taken_;
}

// Called by the test and by the worker; the mutex keeps an answer or a frame from being mixed with
// the test's bytes.
bool ComPeer::Write(std::span<const std::uint8_t> bytes) {
  std::lock_guard io(io_);
  DWORD written = 0;
  return ::WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) !=
             0 &&
         written == bytes.size();
}

// Counts the bytes already taken too, so the destructor sees whether more arrive, whatever the
// test has read.
std::size_t ComPeer::Received() const {
  std::lock_guard lock(mutex_);
  return received_.size();
}

void ComPeer::Stream(ByteString frame) {
  std::lock_guard lock(mutex_);
  stream_ = std::move(frame);
}

int ComPeer::Greetings() const {
  std::lock_guard lock(mutex_);
  return greetings_;
}

}  // namespace support
