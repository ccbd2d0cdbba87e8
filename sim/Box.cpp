// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/Box.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

namespace sim {

// A background thread waits for bytes on the line, a byte on the wake pipe or the core's next
// deadline, then feeds core_ and lets it write through line_. The public methods share core_,
// line_, the hooks and the request flags with that thread under mutex_, and changed_ tells waiters
// to look again. The wake pipe must exist before the thread starts, because Run polls it.
Box::Box(Settings settings, std::unique_ptr<FrameSource> source)
    : core_(settings, std::move(source)) {
  std::array<int, 2> wake{};
  if (::pipe2(wake.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe2");
  }
  wakeRead_ = wake[0];
  wakeWrite_ = wake[1];
  thread_ = std::thread([this] { Run(); });
}

Box::~Box() {
  {
    std::lock_guard lock(mutex_);
    stopRequested_ = true;
    Poke();
  }
  // Joined without the lock, which Run needs to leave its poll and see the stop flag.
  thread_.join();
  ::close(wakeRead_);
  ::close(wakeWrite_);
}

void Box::Poke() {
  // The pipe does not block, so a full one drops this byte; those already in it wake the thread
  // just as well.
  [[maybe_unused]] const ssize_t ignored = ::write(wakeWrite_, "x", 1);
}

void Box::Run() {
  const Writer write = [this](std::span<const std::uint8_t> bytes) { return line_.Write(bytes); };
  std::unique_lock lock(mutex_);
  while (!stopRequested_) {
    if (hangUpRequested_) {
      hangUpRequested_ = false;
      CloseLine(lock);
    }
    // Built anew each round, since a hang-up or Resume changes the line. If ppoll fails, revents
    // stays 0 and the round goes on to what is due.
    std::array<pollfd, 3> fds = {{{.fd = wakeRead_, .events = POLLIN, .revents = 0},
                                  {.fd = line_.DataFd(), .events = POLLIN, .revents = 0},
                                  {.fd = line_.WatchFd(), .events = POLLIN, .revents = 0}}};
    const auto deadline = core_.NextDeadline();
    const timespec wait = deadline ? Until(*deadline, Clock::now()) : timespec{};
    lock.unlock();
    ::ppoll(fds.data(), fds.size(), deadline ? &wait : nullptr, nullptr);
    lock.lock();

    if ((fds[0].revents & POLLIN) != 0) {
      std::array<char, 64> drain{};
      while (::read(wakeRead_, drain.data(), drain.size()) > 0) {
      }
    }
    if ((fds[2].revents & POLLIN) != 0) {
      line_.WatchHolders();
    }
    // Bytes go in before Advance, so a keep-alive that just came counts before the sleep check.
    if ((fds[1].revents & POLLIN) != 0) {
      core_.Receive(line_.Read(), Clock::now());
    }

    const BoxCore::Step step = core_.Advance(Clock::now(), line_.PortHeld(), write);
    if (step.hangUp) {
      hangUpRequested_ = true;
      continue;
    }
    if (step.frame && frameHook_) {
      // Run outside the lock: the hook may well look at the box.
      const auto hook = frameHook_;
      lock.unlock();
      hook(*step.frame);
      lock.lock();
    }
    changed_.notify_all();
  }
}

// The line closes before core_ reports hungUp, which is what HangUp waits for.
void Box::CloseLine(std::unique_lock<std::mutex>& lock) {
  if (hangUpHook_) {
    const auto hook = hangUpHook_;
    lock.unlock();
    hook();
    lock.lock();
  }
  line_.HangUp();
  core_.HangUp();
  changed_.notify_all();
}

void Box::SetInput(int channel, Input input) {
  std::lock_guard lock(mutex_);
  core_.SetInput(channel, input);
}

void Box::Rotate(int channel, int steps) {
  std::lock_guard lock(mutex_);
  core_.Rotate(channel, steps);
}

void Box::SetStopButton(bool pressed) {
  std::lock_guard lock(mutex_);
  core_.SetStopButton(pressed);
}

void Box::SetScenario(bool on) {
  std::lock_guard lock(mutex_);
  core_.SetScenario(on);
}

void Box::SetFaults(const Faults& faults) {
  std::lock_guard lock(mutex_);
  core_.SetFaults(faults);
  // No deadline depends on the faults; the poke starts a round whose notify_all lets waiters see
  // them.
  Poke();
}

void Box::GoSilent() {
  std::lock_guard lock(mutex_);
  core_.GoSilent();
  changed_.notify_all();
}

void Box::HangUp() {
  std::unique_lock lock(mutex_);
  if (core_.Observe().hungUp) {
    return;
  }
  hangUpRequested_ = true;
  Poke();
  changed_.wait(lock, [this] { return core_.Observe().hungUp; });
}

void Box::Resume() {
  std::lock_guard lock(mutex_);
  if (core_.Observe().hungUp) {
    // The thread polls no pseudo-terminal while hung up, so this one may be opened from here.
    line_.Open();
  }
  core_.Resume();
  // The thread may be in a poll without the new line's descriptors; the poke makes it build the
  // set again.
  Poke();
  changed_.notify_all();
}

// Run calls a copy of the hook, so the old one may still be running when this returns; what it
// captured must outlive that call.
void Box::SetFrameHook(std::function<void(const FrameWritten&)> hook) {
  std::lock_guard lock(mutex_);
  frameHook_ = std::move(hook);
}

void Box::SetHangUpHook(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  hangUpHook_ = std::move(hook);
}

Snapshot Box::SnapshotLocked() const {
  Snapshot snapshot = core_.Observe();
  snapshot.path = line_.Path();
  snapshot.portHeld = line_.PortHeld();
  return snapshot;
}

Snapshot Box::Observe() const {
  std::lock_guard lock(mutex_);
  return SnapshotLocked();
}

std::vector<Received> Box::ReceivedSince(std::size_t from) const {
  std::lock_guard lock(mutex_);
  const std::vector<Received>& items = core_.Items();
  if (from >= items.size()) {
    return {};
  }
  return {items.begin() + static_cast<std::ptrdiff_t>(from), items.end()};
}

std::vector<std::uint8_t> Box::ReceivedBytes() const {
  std::lock_guard lock(mutex_);
  return core_.Bytes();
}

std::optional<Received> Box::WaitForReceived(const std::function<bool(const Received&)>& match,
                                             Millis timeout, std::size_t from) const {
  std::unique_lock lock(mutex_);
  std::optional<Received> found;
  // `from` moves on across wake-ups, so each item is tested once: after 4 items grow to 6, only
  // indexes 4 and 5 are looked at. `match` runs with mutex_ held and must not call the box.
  changed_.wait_for(lock, timeout, [&] {
    const std::vector<Received>& items = core_.Items();
    for (; from < items.size(); ++from) {
      if (match(items[from])) {
        found = items[from];
        return true;
      }
    }
    return false;
  });
  return found;
}

bool Box::WaitUntil(const std::function<bool(const Snapshot&)>& condition, Millis timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return condition(SnapshotLocked()); });
}

}  // namespace sim
