// SPDX-License-Identifier: GPL-3.0-or-later
// The serial port on termios. The descriptor is non-blocking throughout: every wait is a poll()
// with a bound, so a port whose far end has gone away can never hold the caller's thread.

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "announce/AnnouncedPorts.h"
#include "platform/OpenHints.h"
#include "platform/SerialPort.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// "COM<n>" in any case, n >= 1 written without a leading zero: the number n.
std::optional<unsigned long> ComNumber(std::string_view name) {
  constexpr std::string_view kPrefix = "COM";
  if (name.size() <= kPrefix.size()) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < kPrefix.size(); ++i) {
    const char c = name[i];
    const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    if (upper != kPrefix[i]) {
      return std::nullopt;
    }
  }
  const std::string_view digits = name.substr(kPrefix.size());
  if (digits.front() < '1' || digits.front() > '9') {
    return std::nullopt;
  }
  unsigned long n = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, n);
  if (error != std::errc{} || stop != end) {
    return std::nullopt;
  }
  return n;
}

// Whole milliseconds left until the deadline, rounded up so that a wait never ends early.
int MsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// A user's or group's name, or its number when it has none. `lookup` is getpwuid_r or getgrgid_r.
template <typename Entry, typename Id, typename Lookup>
std::string NameOf(Id id, Lookup lookup, char* Entry::*name) {
  Entry entry{};
  Entry* found = nullptr;
  std::vector<char> buffer(4096);
  int error = 0;
  while ((error = lookup(id, &entry, buffer.data(), buffer.size(), &found)) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (error == 0 && found != nullptr) {
    return found->*name;
  }
  return std::to_string(id);
}

// Empty when the device cannot even be looked at: then a hint about its owner would be a guess.
std::string PermissionHintFor(const std::string& name, const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return {};
  }
  return PermissionHint(name, NameOf<passwd>(info.st_uid, ::getpwuid_r, &passwd::pw_name),
                        NameOf<group>(info.st_gid, ::getgrgid_r, &group::gr_name), info.st_mode);
}

bool NamesNoPort(int error) {
  return error == ENOENT || error == ENOTDIR || error == EISDIR || error == ENODEV ||
         error == ENXIO;
}

// What `mode` says when the file cannot be a serial port; nothing for a character device.
std::optional<NotAPort> NotAPortFrom(mode_t mode) {
  if (S_ISDIR(mode)) {
    return NotAPort::kFolder;
  }
  if (S_ISREG(mode)) {
    return NotAPort::kRegularFile;
  }
  if (S_ISFIFO(mode)) {
    return NotAPort::kPipe;
  }
  if (S_ISSOCK(mode)) {
    return NotAPort::kSocket;
  }
  if (!S_ISCHR(mode)) {
    return NotAPort::kOtherDevice;
  }
  return std::nullopt;
}

// The reason for a failed open(): what stands at `path` where it is no port at all (a folder, or
// a device that exists, such as /dev/tty without a controlling terminal), else no such port. An
// empty name leads to /dev, but it names nothing.
std::string NoPortReasonFor(const std::string& name, const std::string& path) {
  struct stat info {};
  if (!name.empty() && ::stat(path.c_str(), &info) == 0) {
    return NotAPortReason(name, NotAPortFrom(info.st_mode).value_or(NotAPort::kOtherDevice));
  }
  return NoPortReason(name);
}

// Waits, within a bound, until what was written has left: the closing command must go out at the
// line's speed before the speed is given back. TCSADRAIN would wait without a bound on a line
// that flow control holds.
void DrainOutput(int fd) {
  int queued = 0;
  if (::ioctl(fd, TIOCOUTQ, &queued) != 0 || queued <= 0) {
    return;
  }
  // 10 bits a byte at 9600 baud, and a margin.
  const auto deadline = Clock::now() + std::chrono::milliseconds(50 + queued * 10 / 9);
  while (::ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0 && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The first link in `folder` to the character device `device`, other than the path opened; empty
// when there is none (or no such folder).
std::string StableNameOf(const std::string& folder, dev_t device, const std::string& opened) {
  DIR* entries = ::opendir(folder.c_str());
  if (entries == nullptr) {
    return {};
  }
  std::string found;
  while (const dirent* entry = ::readdir(entries)) {
    const std::string path = folder + "/" + entry->d_name;
    struct stat info {};
    if (entry->d_name[0] != '.' && path != opened && ::stat(path.c_str(), &info) == 0 &&
        S_ISCHR(info.st_mode) && info.st_rdev == device) {
      found = path;
      break;
    }
  }
  ::closedir(entries);
  return found;
}

class PosixSerialPort final : public device::SerialPort {
 public:
  explicit PosixSerialPort(std::string stableNames) : stableNames_(std::move(stableNames)) {}
  ~PosixSerialPort() override { Close(); }

  OpenResult Open(const std::string& name) override;
  bool ReadSettings() override;
  bool ApplyLineSettings() override;
  bool ApplyTimeouts() override;
  std::size_t Read(std::span<std::uint8_t> into, std::uint32_t waitMs) override;
  std::size_t Write(std::span<const std::uint8_t> bytes) override;
  void DiscardOutput() override;
  std::size_t Unsent() const override;
  void Close() override;
  int ReadinessHandle() const override { return fd_; }
  std::string StableName() const override { return fd_ >= 0 ? stableName_ : std::string(); }

 private:
  bool Apply() { return fd_ >= 0 && ::tcsetattr(fd_, TCSANOW, &settings_) == 0; }

  const std::string stableNames_;
  // Looked up as the port opens: once an adapter is pulled, its links are gone.
  std::string stableName_;
  int fd_ = -1;
  termios settings_{};
  // As the port was found, given back on Close as terminal programs do, so that a terminal
  // opened by mistake is not left at 9600 baud raw.
  std::optional<termios> found_;
};

device::SerialPort::OpenResult PosixSerialPort::Open(const std::string& name) {
  Close();
  const std::string path = SystemPortPath(name);
  if (std::string problem = NameProblem(name, path.size(), PATH_MAX - 1); !problem.empty()) {
    return NotOpened(std::move(problem));
  }
  // A simulator's announcement outlives a simulator that was killed, and its terminal's number
  // soon names somebody else's terminal: open it only while it is live, checked again once open.
  const bool announced = announce::IsAnnouncement(path);
  const auto device = announced ? announce::LiveDevice(path) : std::nullopt;
  if (announced && !device) {
    return Refused(announce::StaleHint(name));
  }
  // O_NOCTTY: a port must never become the program's controlling terminal, or the far end
  // hanging up would send it SIGHUP.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    switch (errno) {
      case EACCES:
      case EPERM:
        return Refused(PermissionHintFor(name, path));
      case EBUSY:  // TIOCEXCL of another opener; root is let through and stopped by the flock
        return Refused(InUseHint(name));
      case ENAMETOOLONG:  // a part of the path longer than a file's name may be
        return NotOpened(TooLongReason(name));
      default:
        // The log keeps its one line here: the reason goes to the operator alone.
        return NotOpened(NamesNoPort(errno) ? NoPortReasonFor(name, path) : "");
    }
  }
  // A file, a pipe or a device that is no terminal (/dev/null) opens like a port and would fail
  // only at the line settings, with no word of why.
  struct stat opened {};
  std::optional<NotAPort> notAPort =
      ::fstat(fd, &opened) == 0 ? NotAPortFrom(opened.st_mode) : NotAPort::kOtherDevice;
  if (!notAPort && ::isatty(fd) == 0) {
    notAPort = NotAPort::kOtherDevice;  // a device that is no terminal, such as /dev/null
  }
  if (notAPort) {
    ::close(fd);
    return NotOpened(NotAPortReason(name, *notAPort));
  }
  if (announced) {
    if (static_cast<std::uint64_t>(opened.st_rdev) != *device ||
        announce::LiveDevice(path) != device) {
      ::close(fd);
      return Refused(announce::StaleHint(name));
    }
  }
  // TIOCEXCL does not stop root; the advisory lock does, for every program that takes it.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return Refused(held ? InUseHint(name) : std::string());
  }
  // Fails only on something that is not a terminal at all, which ReadSettings then reports.
  ::ioctl(fd, TIOCEXCL);
  fd_ = fd;
  stableName_ = StableNameOf(stableNames_, opened.st_rdev, path);
  if (termios found{}; ::tcgetattr(fd, &found) == 0) {
    found_ = found;
  }
  return {.opened = true, .detail = {}, .reason = {}};
}

bool PosixSerialPort::ReadSettings() {
  return fd_ >= 0 && ::tcgetattr(fd_, &settings_) == 0;
}

bool PosixSerialPort::ApplyLineSettings() {
  if (fd_ < 0) {
    return false;
  }
  // Raw bytes both ways: no echo, no line editing, no signal or flow-control characters, no
  // CR/LF mapping, no eighth bit stripped, and no 0xFF doubled by parity marking.
  constexpr tcflag_t kInputOff =
      BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY;
  constexpr tcflag_t kLocalOff = ECHO | ECHONL | ICANON | ISIG | IEXTEN;
  // CLOCAL: the box drives no modem lines, so carrier detect must not gate the port. CREAD:
  // without it a UART receives nothing.
  constexpr tcflag_t kControlOn = CS8 | CREAD | CLOCAL;
  constexpr tcflag_t kControlMask = CSIZE | PARENB | CSTOPB | CREAD | CLOCAL;

  settings_.c_iflag &= ~kInputOff;
  settings_.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  settings_.c_lflag &= ~kLocalOff;
  settings_.c_cflag = (settings_.c_cflag & ~kControlMask) | kControlOn;
  if (::cfsetispeed(&settings_, B9600) != 0 || ::cfsetospeed(&settings_, B9600) != 0 || !Apply()) {
    return false;
  }

  // tcsetattr succeeds when any part of the settings took, so look at what the driver holds.
  termios actual{};
  return ::tcgetattr(fd_, &actual) == 0 && (actual.c_iflag & kInputOff) == 0 &&
         (actual.c_oflag & OPOST) == 0 && (actual.c_lflag & kLocalOff) == 0 &&
         (actual.c_cflag & kControlMask) == kControlOn && ::cfgetispeed(&actual) == B9600 &&
         ::cfgetospeed(&actual) == B9600;
}

bool PosixSerialPort::ApplyTimeouts() {
  // The driver never waits on a read; Read does its waiting in poll(), with a bound.
  settings_.c_cc[VMIN] = 0;
  settings_.c_cc[VTIME] = 0;
  return Apply();
}

std::size_t PosixSerialPort::Read(std::span<std::uint8_t> into, std::uint32_t waitMs) {
  if (fd_ < 0 || into.empty()) {
    return 0;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  bool gone = false;
  for (;;) {
    const ssize_t count = ::read(fd_, into.data(), into.size());
    if (count > 0) {
      return static_cast<std::size_t>(count);
    }
    if (count < 0 && errno == EINTR) {
      continue;
    }
    // A port that has gone away reads as empty (0) or fails (EIO) at once, and poll() reports it
    // ready at once: sleep out the wait, or the caller's wait loop would spin on it.
    if (gone) {
      std::this_thread::sleep_until(deadline);
      return 0;
    }
    const int leftMs = MsUntil(deadline);
    if (leftMs == 0) {
      return 0;
    }
    pollfd ready{.fd = fd_, .events = POLLIN, .revents = 0};
    const int polled = ::poll(&ready, 1, leftMs);
    // A failed poll, or a hang-up: one more read first, as the far end may have sent bytes
    // before it hung up.
    gone = (polled < 0 && errno != EINTR) ||
           (polled > 0 && (ready.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0);
  }
}

std::size_t PosixSerialPort::Write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) {
    return 0;
  }
  // The descriptor is non-blocking: the kernel takes what fits in its buffer and no more. A
  // pseudo-terminal may take a long string in pieces, so go on until it refuses.
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(fd_, bytes.data() + written, bytes.size() - written);
    if (count > 0) {
      written += static_cast<std::size_t>(count);
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // full (EAGAIN), or gone (EIO and the like)
    }
  }
  return written;
}

void PosixSerialPort::DiscardOutput() {
  if (fd_ >= 0) {
    ::tcflush(fd_, TCOFLUSH);
  }
}

std::size_t PosixSerialPort::Unsent() const {
  // A pseudo-terminal counts none: it hands what it takes to the far end at once.
  int queued = 0;
  return fd_ >= 0 && ::ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0
             ? static_cast<std::size_t>(queued)
             : 0;
}

void PosixSerialPort::Close() {
  if (fd_ < 0) {
    return;
  }
  if (found_) {
    DrainOutput(fd_);
    ::tcsetattr(fd_, TCSANOW, &*found_);
    found_.reset();
  }
  // Exclusive mode belongs to the tty, not to this descriptor: while any other descriptor keeps
  // the tty open it would outlive the close and refuse the next opener.
  ::ioctl(fd_, TIOCNXCL);
  ::close(fd_);  // also drops the flock
  fd_ = -1;
}

}  // namespace

std::string PermissionHint(const std::string& name, const std::string& owner,
                           const std::string& group, unsigned mode) {
  constexpr unsigned kGroupReadWrite = S_IRGRP | S_IWGRP;
  if (group != "root" && (mode & kGroupReadWrite) == kGroupReadWrite) {
    return "No permission to open " + name + ": add your user to the group " + group +
           ", which owns the port (sudo usermod -aG " + group + " $USER), then log in again.";
  }
  return "No permission to open " + name + ": only its owner, " + owner +
         ", may open it; ask the administrator to grant you access (for a USB adapter, a udev "
         "rule).";
}

std::unique_ptr<device::SerialPort> CreateSerialPort(const std::string& stableNames) {
  return std::make_unique<PosixSerialPort>(stableNames);
}

std::string SystemPortPath(const std::string& name) {
  if (name.find('/') != std::string::npos) {
    return name;
  }
  if (const auto n = ComNumber(name)) {
    return "/dev/ttyS" + std::to_string(*n - 1);
  }
  return "/dev/" + name;
}

}  // namespace platform
