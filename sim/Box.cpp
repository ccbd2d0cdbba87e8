// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/Box.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace sim {

namespace {

using device::protocol::kChecksumOffset;
using device::protocol::kStopButtonBit;

constexpr int kMaxValue = 1023;
// A write that cannot finish within a frame's time would only pile up behind the next frame.
constexpr Millis kWriteLimit{20};

void CloseFd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

[[noreturn]] void Fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

timespec Until(Clock::time_point deadline, Clock::time_point now) {
  const auto left = std::max(deadline - now, Clock::duration::zero());
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
  return {.tv_sec = static_cast<time_t>(seconds.count()),
          .tv_nsec = static_cast<long>(
              std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count())};
}

// A stray byte that can never begin a frame: anything but 0x00 and the stop-button status 0x10.
std::uint8_t StrayByte(std::mt19937& random) {
  const auto pick = std::uniform_int_distribution<int>(1, 254)(random);
  return static_cast<std::uint8_t>(pick >= kStopButtonBit ? pick + 1 : pick);
}

bool Chance(std::mt19937& random, double rate) {
  return rate > 0 && std::uniform_real_distribution<double>(0, 1)(random) < rate;
}

}  // namespace

Box::Box(Settings settings) : settings_(settings), random_(settings.seed) {
  std::array<int, 2> wake{};
  if (::pipe2(wake.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
    Fail("pipe2");
  }
  wakeRead_ = wake[0];
  wakeWrite_ = wake[1];
  // Without inotify the box cannot tell whether anyone holds the port, and serves as if someone
  // always did.
  watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  try {
    OpenPty();
  } catch (...) {
    CloseFd(wakeRead_);
    CloseFd(wakeWrite_);
    CloseFd(watch_);
    throw;
  }
  thread_ = std::thread([this] { Run(); });
}

Box::~Box() {
  {
    std::lock_guard lock(mutex_);
    stopRequested_ = true;
    Poke();
  }
  thread_.join();
  ClosePty();
  CloseFd(wakeRead_);
  CloseFd(wakeWrite_);
  CloseFd(watch_);
}

void Box::OpenPty() {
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
  // Watched after the box's own open, so that every open it sees is somebody else's.
  watched_ = watch_ >= 0 ? ::inotify_add_watch(watch_, name.data(), IN_OPEN | IN_CLOSE) : -1;
  holders_ = 0;
  hungUp_ = false;
  awake_ = false;
  answerDue_.reset();
  reader_ = {};
}

void Box::ClosePty() {
  if (watched_ >= 0) {
    ::inotify_rm_watch(watch_, watched_);
    watched_ = -1;
  }
  CloseFd(master_);
  CloseFd(slave_);
}

void Box::Poke() {
  [[maybe_unused]] const ssize_t ignored = ::write(wakeWrite_, "x", 1);
}

void Box::Run() {
  std::unique_lock lock(mutex_);
  while (!stopRequested_) {
    if (hangUpRequested_) {
      hangUpRequested_ = false;
      ClosePty();
      hungUp_ = true;
      awake_ = false;
      answerDue_.reset();
      changed_.notify_all();
    }
    std::array<pollfd, 3> fds = {{{.fd = wakeRead_, .events = POLLIN, .revents = 0},
                                  {.fd = master_, .events = POLLIN, .revents = 0},
                                  {.fd = watch_, .events = POLLIN, .revents = 0}}};
    const auto deadline = NextDeadline();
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
      WatchHolders();
    }
    if ((fds[1].revents & POLLIN) != 0) {
      ReadLine(Clock::now());
    }

    const auto now = Clock::now();
    if (answerDue_ && now >= *answerDue_) {
      Answer(now);
    }
    if (hangUpAt_ && now >= *hangUpAt_) {
      hangUpAt_.reset();
      hangUpRequested_ = true;
      continue;
    }
    if (silenceAt_ && now >= *silenceAt_) {
      silenceAt_.reset();
      silent_ = true;
    }
    if (awake_ && now - lastByteAt_ > settings_.sleepAfter) {
      FallAsleep();
    }
    if (awake_ && now >= framesFrom_ + FrameTime(frameIndex_)) {
      const auto written = SendFrame(now);
      if (written && hook_) {
        // Run outside the lock: the hook may well look at the box.
        const auto hook = hook_;
        lock.unlock();
        hook(*written);
        lock.lock();
      }
    }
    changed_.notify_all();
  }
}

std::optional<Clock::time_point> Box::NextDeadline() const {
  std::optional<Clock::time_point> next;
  const auto consider = [&next](const std::optional<Clock::time_point>& at) {
    if (at && (!next || *at < *next)) {
      next = at;
    }
  };
  consider(answerDue_);
  consider(silenceAt_);
  consider(hangUpAt_);
  if (awake_) {
    consider(framesFrom_ + FrameTime(frameIndex_));
    consider(lastByteAt_ + settings_.sleepAfter + Millis(1));
  }
  return next;
}

void Box::ReadLine(Clock::time_point now) {
  std::array<std::uint8_t, 256> chunk{};
  for (;;) {
    const ssize_t count = ::read(master_, chunk.data(), chunk.size());
    if (count <= 0) {
      return;  // EAGAIN: all read; the box's own slave keeps the master from ever reading EIO
    }
    lastByteAt_ = now;
    const std::size_t first = received_.size();
    for (ssize_t i = 0; i < count; ++i) {
      const std::uint8_t byte = chunk[static_cast<std::size_t>(i)];
      receivedBytes_.push_back(byte);
      reader_.Feed(byte, now, received_);
    }
    for (std::size_t i = first; i < received_.size(); ++i) {
      const Received& item = received_[i];
      if (item.kind == Received::Kind::Command) {
        ApplyCommand(outputs_, item.command, item.mask);
      } else if (item.kind == Received::Kind::Greeting) {
        ++counters_.greetings;
        // Woken again: no frames until the answer is out.
        awake_ = false;
        if (!settings_.faults.noAnswer && !silent_ && !answerDue_) {
          answerDue_ = now + settings_.faults.answerDelay;
        }
      }
    }
  }
}

void Box::WatchHolders() {
  alignas(inotify_event) std::array<char, 4096> events{};
  for (;;) {
    const ssize_t count = ::read(watch_, events.data(), events.size());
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

void Box::Answer(Clock::time_point now) {
  answerDue_.reset();
  if (silent_) {
    return;
  }
  if (WriteLine({reinterpret_cast<const std::uint8_t*>(kAnswer.data()), kAnswer.size()})) {
    ++counters_.answers;
  }
  awake_ = true;
  framesFrom_ = now;
  frameIndex_ = 1;
  // The program forgets its last frame on every connect, and takes the next one whatever it is.
  lastValid_.reset();
  if (!firstAnswerSeen_) {
    firstAnswerSeen_ = true;
    if (settings_.silenceAfter) {
      silenceAt_ = now + *settings_.silenceAfter;
    }
    if (settings_.hangUpAfter) {
      hangUpAt_ = now + *settings_.hangUpAfter;
    }
  }
}

std::optional<FrameWritten> Box::SendFrame(Clock::time_point now) {
  // The next deadline still ahead: a box held up (a stopped process, a loaded machine) skips the
  // frames it missed instead of sending them faster than the line could carry them.
  frameIndex_ = std::max(frameIndex_ + 1, FramesWithin(now - framesFrom_) + 1);

  if (silent_ || !PortHeld()) {
    return std::nullopt;
  }
  if (settings_.scenario) {
    PlayScenario(scenarioFrame_++, inputs_);
  }
  const Frame frame =
      settings_.frames ? settings_.frames(lastValid_) : TakeFrame(inputs_, lastValid_);

  FrameWritten written;
  written.bytes = frame;
  if (Chance(random_, settings_.faults.badChecksumRate)) {
    written.kind = FrameWritten::Kind::BadChecksum;
    const auto offBy = std::uniform_int_distribution<int>(1, 255)(random_);
    written.bytes[kChecksumOffset] = static_cast<std::uint8_t>(frame[kChecksumOffset] + offBy);
  } else if (frame == lastValid_) {
    written.kind = FrameWritten::Kind::Repeat;
  }
  std::vector<std::uint8_t> line;
  if (Chance(random_, settings_.faults.strayRate)) {
    line.push_back(StrayByte(random_));
    written.strayBytes = 1;
  }
  line.insert(line.end(), written.bytes.begin(), written.bytes.end());
  if (!WriteLine(line)) {
    return std::nullopt;
  }
  written.at = Clock::now();
  lastFrameAt_ = written.at;

  ++counters_.frames;
  counters_.strayBytes += static_cast<std::uint64_t>(written.strayBytes);
  switch (written.kind) {
    case FrameWritten::Kind::BadChecksum:
      ++counters_.badChecksums;
      break;
    case FrameWritten::Kind::Repeat:
      ++counters_.repeats;
      break;
    case FrameWritten::Kind::Valid:
      ++counters_.validFrames;
      lastValid_ = frame;
      for (std::size_t c = 0; c < shown_.size(); ++c) {
        shown_[c] = ShowRecord(frame, static_cast<int>(c), shown_[c].angle);
      }
      shownStop_ = (frame[0] & kStopButtonBit) != 0;
      break;
  }
  return written;
}

void Box::FallAsleep() {
  awake_ = false;
  for (Output& output : outputs_) {
    output.on = false;
  }
}

bool Box::WriteLine(std::span<const std::uint8_t> bytes) {
  if (master_ < 0 || !PortHeld()) {
    return false;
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
      return false;
    }
    pollfd room{.fd = master_, .events = POLLOUT, .revents = 0};
    const timespec wait = Until(deadline, Clock::now());
    if (Clock::now() >= deadline || ::ppoll(&room, 1, &wait, nullptr) == 0) {
      return false;
    }
  }
  return true;
}

void Box::SetInput(int channel, Input input) {
  if (channel < 0 || channel >= device::protocol::kChannels) {
    return;
  }
  std::lock_guard lock(mutex_);
  input.value = std::clamp(input.value, 0, kMaxValue);
  inputs_.channels[static_cast<std::size_t>(channel)] = input;
}

void Box::Rotate(int channel, int steps) {
  if (channel < 0 || channel >= device::protocol::kChannels) {
    return;
  }
  std::lock_guard lock(mutex_);
  inputs_.pendingSteps[static_cast<std::size_t>(channel)] += steps;
}

void Box::SetStopButton(bool pressed) {
  std::lock_guard lock(mutex_);
  inputs_.stopButton = pressed;
}

void Box::SetScenario(bool on) {
  std::lock_guard lock(mutex_);
  settings_.scenario = on;
}

void Box::SetFaults(const Faults& faults) {
  std::lock_guard lock(mutex_);
  settings_.faults = faults;
  Poke();
}

void Box::GoSilent() {
  std::lock_guard lock(mutex_);
  silent_ = true;
  answerDue_.reset();
  changed_.notify_all();
}

void Box::HangUp() {
  std::unique_lock lock(mutex_);
  if (hungUp_) {
    return;
  }
  hangUpRequested_ = true;
  Poke();
  changed_.wait(lock, [this] { return hungUp_; });
}

void Box::Resume() {
  std::lock_guard lock(mutex_);
  silent_ = false;
  if (hungUp_) {
    // The thread polls no pseudo-terminal while hung up, so this one may be opened from here.
    OpenPty();
  }
  Poke();
  changed_.notify_all();
}

void Box::SetFrameHook(std::function<void(const FrameWritten&)> hook) {
  std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

Snapshot Box::SnapshotLocked() const {
  return {.path = path_,
          .awake = awake_,
          .silent = silent_,
          .hungUp = hungUp_,
          .portHeld = master_ >= 0 && PortHeld(),
          .outputs = outputs_,
          .shown = shown_,
          .stopButton = shownStop_,
          .inputs = inputs_,
          .faults = settings_.faults,
          .counters = counters_,
          .received = received_.size(),
          .lastFrameAt = lastFrameAt_};
}

Snapshot Box::Observe() const {
  std::lock_guard lock(mutex_);
  return SnapshotLocked();
}

std::vector<Received> Box::ReceivedSince(std::size_t from) const {
  std::lock_guard lock(mutex_);
  if (from >= received_.size()) {
    return {};
  }
  return {received_.begin() + static_cast<std::ptrdiff_t>(from), received_.end()};
}

std::vector<std::uint8_t> Box::ReceivedBytes() const {
  std::lock_guard lock(mutex_);
  return receivedBytes_;
}

std::optional<Received> Box::WaitForReceived(const std::function<bool(const Received&)>& match,
                                             Millis timeout, std::size_t from) const {
  std::unique_lock lock(mutex_);
  std::optional<Received> found;
  changed_.wait_for(lock, timeout, [&] {
    for (; from < received_.size(); ++from) {
      if (match(received_[from])) {
        found = received_[from];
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
