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
std::size_t WriteNow(std::intptr_t, const char*, std::size_t) {
  return 0;
}
}  // namespace platform

#else

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "announce/AnnouncedPorts.h"

namespace platform {

std::string AutomationFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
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
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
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

std::size_t WriteNow(std::intptr_t descriptor, const char* data, std::size_t size) {
  const ssize_t written =
      ::send(static_cast<int>(descriptor), data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
  return written > 0 ? static_cast<std::size_t>(written) : 0;
}

}  // namespace platform

#endif
