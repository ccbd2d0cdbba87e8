// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/PtyBox.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

namespace support {

namespace {

constexpr std::chrono::milliseconds kWriteLimit{1000};

void CloseFd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

}  // namespace

PtyBox::PtyBox(ByteString answer) : answer_(std::move(answer)) {
  const auto check = [this](bool ok, const char* what) {
    if (!ok) {
      const int error = errno;
      CloseFd(master_);
      CloseFd(slave_);
      CloseFd(stopRead_);
      CloseFd(stopWrite_);
      throw std::system_error(error, std::generic_category(), what);
    }
  };
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
  check(master_ >= 0, "posix_openpt");
  check(::fcntl(master_, F_SETFD, FD_CLOEXEC) == 0, "fcntl");
  check(::fcntl(master_, F_SETFL, O_NONBLOCK) == 0, "fcntl");
  check(::grantpt(master_) == 0 && ::unlockpt(master_) == 0, "grantpt");
  std::array<char, 128> name{};
  check(::ptsname_r(master_, name.data(), name.size()) == 0, "ptsname_r");
  slavePath_ = name.data();
  slave_ = ::open(name.data(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  check(slave_ >= 0, "open slave");
  std::array<int, 2> stop{};
  check(::pipe2(stop.data(), O_CLOEXEC) == 0, "pipe2");
  stopRead_ = stop[0];
  stopWrite_ = stop[1];
  reader_ = std::thread([this] { Collect(); });
}

PtyBox::~PtyBox() {
  CloseMaster();
  CloseFd(stopRead_);
  CloseFd(stopWrite_);
}

void PtyBox::Collect() {
  using Clock = std::chrono::steady_clock;
  // A paced box looks at the line every few milliseconds and takes what its rate allows since.
  constexpr int kPaceMs = 5;
  std::array<std::uint8_t, 4096> chunk;
  std::array<pollfd, 2> fds = {{{.fd = master_, .events = POLLIN, .revents = 0},
                                {.fd = stopRead_, .events = POLLIN, .revents = 0}}};
  double allowance = 0;  // bytes the rate allows now
  auto paced = Clock::now();
  for (;;) {
    const std::size_t rate = drainRate_;
    const bool unpaced = rate == kAsFastAsItCan;
    fds[0].events = unpaced ? POLLIN : 0;
    // Never waits long: a new rate applies within a few milliseconds.
    if (::poll(fds.data(), fds.size(), kPaceMs) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    if (fds[1].revents != 0) {
      return;
    }
    if (drainRate_ != rate || (unpaced && fds[0].revents == 0)) {
      continue;
    }
    std::size_t wanted = chunk.size();
    const auto now = Clock::now();
    const double elapsed = std::chrono::duration<double>(now - paced).count();
    paced = now;
    if (!unpaced) {
      // No more than 10 ms' worth at once, however long the box waited: the pace holds from the
      // moment it is set.
      const double most = std::clamp(static_cast<double>(rate) / 100, 1.0, double{chunk.size()});
      allowance = std::min(allowance + static_cast<double>(rate) * elapsed, most);
      wanted = static_cast<std::size_t>(allowance);
      if (wanted == 0 || fds[0].fd < 0) {
        continue;
      }
    }
    const ssize_t count = ::read(master_, chunk.data(), wanted);
    if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
      continue;
    }
    if (count <= 0) {
      // The master stays hung up and would poll ready for ever: wait for the stop only.
      fds[0].fd = -1;
      continue;
    }
    if (!unpaced) {
      allowance -= static_cast<double>(count);
    }
    for (int n = heard_.Take({chunk.data(), static_cast<std::size_t>(count)});
         n > 0 && !answer_.empty(); --n) {
      std::lock_guard writeLock(writeMutex_);
      WriteMaster(answer_);
    }
  }
}

bool PtyBox::Write(std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(writeMutex_);
  return WriteMaster(bytes);
}

bool PtyBox::WriteMaster(std::span<const std::uint8_t> bytes) {
  const auto deadline = std::chrono::steady_clock::now() + kWriteLimit;
  std::size_t written = 0;
  while (master_ >= 0 && written < bytes.size()) {
    const ssize_t count = ::write(master_, bytes.data() + written, bytes.size() - written);
    if (count > 0) {
      written += static_cast<std::size_t>(count);
      continue;
    }
    if (count < 0 && errno != EAGAIN && errno != EINTR) {
      return false;
    }
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd room{.fd = master_, .events = POLLOUT, .revents = 0};
    if (left.count() <= 0 || ::poll(&room, 1, static_cast<int>(left.count())) == 0) {
      return false;
    }
  }
  return master_ >= 0;
}

void PtyBox::CloseMaster() {
  if (reader_.joinable()) {
    // Stop the reader before closing: a descriptor closed under a poll() may be reused at once.
    [[maybe_unused]] const ssize_t ignored = ::write(stopWrite_, "x", 1);
    reader_.join();
  }
  std::lock_guard lock(writeMutex_);
  CloseFd(master_);
  CloseFd(slave_);
}

}  // namespace support
