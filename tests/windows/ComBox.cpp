// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/windows/ComBox.h"

#include <windows.h>

#include <array>
#include <stdexcept>

namespace support {

namespace {

constexpr std::chrono::milliseconds kStreamInterval{20};
constexpr std::chrono::milliseconds kQuietInterval{50};
constexpr int kQuietRounds = 20;

}  // namespace

ComBox::ComBox(const std::string& port, ByteString answer)
    : handle_(::CreateFileA(port.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            0, nullptr)),
      answer_(std::move(answer)) {
  if (handle_ == INVALID_HANDLE_VALUE) {
    throw std::runtime_error("cannot open " + port);
  }
  // Reads return at once, so that writes from the test never wait behind a read.
  COMMTIMEOUTS immediate = {MAXDWORD, 0, 0, 0, 0};
  if (::SetCommTimeouts(handle_, &immediate) == 0) {
    ::CloseHandle(handle_);
    throw std::runtime_error("cannot set the time-outs of " + port);
  }
  worker_ = std::thread([this] { Run(); });
}

ComBox::~ComBox() {
  // The link's last bytes (its closing command) may still be on their way: take them in until the
  // line is quiet, or they would reach the next box on this port.
  Stream({});
  std::size_t seen = heard_.Heard();
  for (int round = 0; round < kQuietRounds; ++round) {
    std::this_thread::sleep_for(kQuietInterval);
    if (heard_.Heard() == seen) {
      break;
    }
    seen = heard_.Heard();
  }
  stop_ = true;
  worker_.join();
  ::CloseHandle(handle_);
}

void ComBox::Run() {
  std::array<std::uint8_t, 256> chunk;
  auto nextFrame = std::chrono::steady_clock::now();
  while (!stop_) {
    DWORD count = 0;
    {
      std::lock_guard io(io_);
      if (::ReadFile(handle_, chunk.data(), chunk.size(), &count, nullptr) == 0) {
        count = 0;
      }
    }
    for (int n = heard_.Take({chunk.data(), count}); n > 0 && !answer_.empty(); --n) {
      Write(answer_);
    }
    ByteString frame;
    {
      std::lock_guard lock(mutex_);
      frame = stream_;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!frame.empty() && now >= nextFrame) {
      Write(frame);
      nextFrame = now + kStreamInterval;
    }
    if (count == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

bool ComBox::Write(std::span<const std::uint8_t> bytes) {
  std::lock_guard io(io_);
  DWORD written = 0;
  return ::WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) !=
             0 &&
         written == bytes.size();
}

void ComBox::Stream(ByteString frame) {
  std::lock_guard lock(mutex_);
  stream_ = std::move(frame);
}

}  // namespace support
