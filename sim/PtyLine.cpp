// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/PtyLine.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <system_error>

namespace sim {

namespace {

// A write that cannot finish within a frame's time would only pile up behind the next frame.
constexpr std::chrono::milliseconds kWriteLimit{20};

void CloseFd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

[[noreturn]] void Fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

timespec Until(Clock::time_point deadline, Clock::time_point now) {
  const auto left = std::max(deadline - now, Clock::duration::zero());
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
  return {.tv_sec = static_cast<time_t>(seconds.count()),
          .tv_nsec = static_cast<long>(
              std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count())};
}

PtyLine::PtyLine() {
  // Without inotify the line cannot tell whether anyone holds the port, and serves as if someone
  // always did.
  watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  try {
    Open();
  } catch (...) {
    CloseFd(watch_);
    throw;
  }
}

PtyLine::~PtyLine() {
  Close();
  CloseFd(watch_);
}

void PtyLine::Open() {
  Close();
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  std::array<char, 128> name{};
  const auto fail = [&](const char* what) {
    const int error = errno;
    if (master >= 0) {
      ::close(master);
    }
    errno = error;
    Fail(what);
  };
  if (master < 0) {
    fail("posix_openpt");
  }
  if (::fcntl(master, F_SETFD, FD_CLOEXEC) != 0 || ::fcntl(master, F_SETFL, O_NONBLOCK) != 0) {
    fail("fcntl");
  }
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    fail("grantpt");
  }
  if (::ptsname_r(master, name.data(), name.size()) != 0) {
    fail("ptsname_r");
  }
  const int slave = ::open(name.data(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) {
    fail("open slave");
  }
  master_ = master;
  slave_ = slave;
  path_ = name.data();
  // Watched after the line's own open, so that every open it sees is somebody else's.
  watched_ = watch_ >= 0 ? ::inotify_add_watch(watch_, name.data(), IN_OPEN | IN_CLOSE) : -1;
  holders_ = 0;
}

void PtyLine::HangUp() {
  Close();
}

void PtyLine::Close() {
  if (watched_ >= 0) {
    ::inotify_rm_watch(watch_, watched_);
    watched_ = -1;
  }
  CloseFd(master_);
  CloseFd(slave_);
}

std::vector<std::uint8_t> PtyLine::Read() {
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, 256> chunk{};
  for (;;) {
    const ssize_t count = master_ < 0 ? -1 : ::read(master_, chunk.data(), chunk.size());
    if (count <= 0) {
      return bytes;  // EAGAIN: all read; the line's own slave keeps the master from reading EIO
    }
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + count);
  }
}

void PtyLine::WatchHolders() {
  alignas(inotify_event) std::array<char, 4096> events{};
  for (;;) {
    const ssize_t count = watch_ < 0 ? -1 : ::read(watch_, events.data(), events.size());
    if (count <= 0) {
      return;
    }
    for (ssize_t at = 0; at < count;) {
      inotify_event event{};
      std::copy_n(events.data() + at, sizeof event, reinterpret_cast<char*>(&event));
      at += static_cast<ssize_t>(sizeof event + event.len);
      if ((event.mask & IN_Q_OVERFLOW) != 0) {
        watched_ = -1;  // lost count: serve as if held, as without inotify
      }
      if (event.wd != watched_ || watched_ < 0) {
        continue;
      }
      if ((event.mask & IN_OPEN) != 0) {
        ++holders_;
      }
      if ((event.mask & IN_CLOSE) != 0 && holders_ > 0 && --holders_ == 0) {
        // Nobody reads the line any more: what is still unread is lost, as on a closed port.
        ::tcflush(slave_, TCIFLUSH);
      }
    }
  }
}

std::optional<Clock::time_point> PtyLine::Write(std::span<const std::uint8_t> bytes) {
  if (!PortHeld()) {
    return std::nullopt;
  }
  const auto deadline = Clock::now() + kWriteLimit;
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(master_, bytes.data() + written, bytes.size() - written);
    if (count > 0) {
      written += static_cast<std::size_t>(count);
      continue;
    }
    if (count < 0 && errno != EAGAIN && errno != EINTR) {
      return std::nullopt;
    }
    pollfd room{.fd = master_, .events = POLLOUT, .revents = 0};
    const timespec wait = Until(deadline, Clock::now());
    if (Clock::now() >= deadline || ::ppoll(&room, 1, &wait, nullptr) == 0) {
      return std::nullopt;
    }
  }
  return Clock::now();
}

}  // namespace sim
