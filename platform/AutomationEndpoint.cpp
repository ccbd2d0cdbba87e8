// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/AutomationEndpoint.h"

#ifdef _WIN32

#include <windows.h>

namespace platform {
std::string AutomationFolder() {
  return {};
}
AutomationName PrepareAutomationName() {
  return {.name = "vantorel-automation-" + std::to_string(::GetCurrentProcessId()), .problem = {}};
}
std::string SecureAutomationSocket(const std::string&) {
  return {};
}
void LimitSendBuffer(std::intptr_t, int) {}
std::size_t WriteNow(std::intptr_t, std::span<const std::string_view>) {
  return 0;
}
std::intptr_t OpenWriter(std::intptr_t) {
  return -1;
}
void CloseWriter(std::intptr_t) {}
}  // namespace platform

#else

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "announce/AnnouncedPorts.h"

namespace platform {

namespace {

bool OwnAndClosedToOthers(const char* folder) {
  struct stat info {};
  return ::stat(folder, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
         (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Descriptors kept free for the rest of the program (the serial port, files, Qt's and GLib's own
// wakeups, which end the program when they cannot be had).
constexpr rlim_t kSpareDescriptors = 32;

// The system hands out the lowest free number: past it, few are left.
bool NearTheLimit(int descriptor) {
  rlimit limit{};
  return ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
         static_cast<rlim_t>(descriptor) + kSpareDescriptors >= limit.rlim_cur;
}

sockaddr_un AddressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  return address;
}

}  // namespace

std::string AutomationFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/' && OwnAndClosedToOthers(runtime)) {
    return std::string(runtime) + "/vantorel-automation";
  }
  return "/tmp/vantorel-automation-" + std::to_string(::getuid());
}

namespace {

// Sockets of programs that ended without removing theirs (killed, crashed): nobody listens there.
void RemoveStaleSockets(const std::string& folder) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
  if (!dir) {
    return;
  }
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    const std::string path = folder + "/" + name;
    struct stat info {};
    if (!name.starts_with("vantorel-") || !name.ends_with(".sock") ||
        path.size() >= sizeof(sockaddr_un::sun_path) || ::lstat(path.c_str(), &info) != 0 ||
        !S_ISSOCK(info.st_mode)) {
      continue;
    }
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = AddressOf(path);
    if (probe >= 0 &&
        ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
        errno == ECONNREFUSED) {
      ::unlink(path.c_str());
    }
    if (probe >= 0) {
      ::close(probe);
    }
  }
}

}  // namespace

AutomationName PrepareAutomationName() {
  const std::string folder = AutomationFolder();
  if (std::string problem = announce::PrepareOwnFolder(folder); !problem.empty()) {
    return {.name = {}, .problem = problem};
  }
  RemoveStaleSockets(folder);
  return {.name = folder + "/vantorel-" + std::to_string(::getpid()) + ".sock", .problem = {}};
}

std::string SecureAutomationSocket(const std::string& path) {
  if (::chmod(path.c_str(), 0600) != 0) {
    return path + ": " + std::strerror(errno);
  }
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    return path + ": " + std::strerror(errno);
  }
  if (!S_ISSOCK(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 0077) != 0) {
    return path + " is not a socket that only this user may open";
  }
  return {};
}

void LimitSendBuffer(std::intptr_t descriptor, int bytes) {
  // Best effort: a refusal leaves the system's default, which only makes the limit come later.
  (void)::setsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

std::size_t WriteNow(std::intptr_t descriptor, std::span<const std::string_view> pieces) {
  std::vector<iovec> parts;
  parts.reserve(std::min<std::size_t>(pieces.size(), IOV_MAX));
  for (const std::string_view piece : pieces.first(std::min<std::size_t>(pieces.size(), IOV_MAX))) {
    parts.push_back({.iov_base = const_cast<char*>(piece.data()), .iov_len = piece.size()});
  }
  msghdr message{};
  message.msg_iov = parts.data();
  message.msg_iovlen = parts.size();
  const ssize_t written =
      ::sendmsg(static_cast<int>(descriptor), &message, MSG_DONTWAIT | MSG_NOSIGNAL);
  return written > 0 ? static_cast<std::size_t>(written) : 0;
}

std::intptr_t OpenWriter(std::intptr_t descriptor) {
  const int writer = ::fcntl(static_cast<int>(descriptor), F_DUPFD_CLOEXEC, 0);
  if (writer >= 0 && NearTheLimit(writer)) {
    ::close(writer);
    return -1;
  }
  return writer;
}

void CloseWriter(std::intptr_t writer) {
  if (writer >= 0) {
    ::close(static_cast<int>(writer));
  }
}

AutomationListener::~AutomationListener() {
  if (listening_ >= 0) {
    ::close(listening_);
    ::unlink(path_.c_str());
  }
  if (reserve_ >= 0) {
    ::close(reserve_);
  }
}

std::string AutomationListener::Listen(const std::string& path, int backlog,
                                       std::string turnedAway) {
  const auto failed = [&path] { return path + ": " + std::strerror(errno); };
  if (path.size() >= sizeof(sockaddr_un::sun_path)) {
    return path + ": the name is too long for a socket";
  }
  const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listening < 0) {
    return failed();
  }
  // A socket left by a process of the same number that ended without cleaning up.
  ::unlink(path.c_str());
  const sockaddr_un address = AddressOf(path);
  if (::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listening, backlog) != 0) {
    std::string why = failed();
    ::close(listening);
    return why;
  }
  listening_ = listening;
  path_ = path;
  turnedAway_ = std::move(turnedAway);
  if (std::string problem = SecureAutomationSocket(path); !problem.empty()) {
    return problem;
  }
  Reserve();
  return {};
}

void AutomationListener::Reserve() {
  if (reserve_ < 0) {
    reserve_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  }
}

AutomationListener::Next AutomationListener::Accept() {
  for (;;) {
    // A descriptor freed meanwhile may be had for the reserve again.
    Reserve();
    const int descriptor = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (descriptor >= 0) {
      if (Reserve(); reserve_ >= 0 && !NearTheLimit(descriptor)) {
        return {.descriptor = descriptor, .stuck = false};
      }
      // It took one of the last descriptors, which the rest of the program needs more.
      SayAndClose(descriptor, turnedAway_);
      continue;
    }
    if (errno != EMFILE && errno != ENFILE && errno != ENOBUFS && errno != ENOMEM) {
      return {.descriptor = -1, .stuck = false};  // nobody waits (or gave up waiting)
    }
    if (reserve_ < 0) {
      return {.descriptor = -1, .stuck = true};
    }
    // The system says so before it looks whether anyone waits at all.
    ::close(reserve_);
    reserve_ = -1;
    const int turned = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (turned < 0) {
      Reserve();
      return {.descriptor = -1, .stuck = false};
    }
    SayAndClose(turned, turnedAway_);
  }
}

void SayAndClose(int descriptor, std::string_view line) {
  // A connection just accepted has an empty buffer: the line fits at once.
  (void)::send(descriptor, line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  ::close(descriptor);
}

}  // namespace platform

#endif
