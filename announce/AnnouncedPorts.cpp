// SPDX-License-Identifier: GPL-3.0-or-later
#include "announce/AnnouncedPorts.h"

#ifdef _WIN32

// The simulator needs pseudo-terminals, which Windows does not have: nothing is ever announced.
namespace announce {
std::string AnnouncedPortsFolder() {
  return {};
}
std::string PrepareAnnouncedPortsFolder() {
  return "no announced ports on Windows";
}
std::string PrepareOwnFolder(const std::string&) {
  return "no folders of this kind on Windows";
}
std::vector<std::string> AnnouncedPorts() {
  return {};
}
bool IsAnnouncement(const std::string&) {
  return false;
}
std::optional<std::uint64_t> LiveDevice(const std::string&) {
  return std::nullopt;
}
std::string StaleHint(const std::string& name) {
  return name;
}
}  // namespace announce

#else

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace announce {

namespace {

constexpr int kMaxAnnounced = 99;
constexpr std::string_view kLockSuffix = ".lock";

// Another user could otherwise plant links there and have this user's window offer them.
std::string FolderProblem(const std::string& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) {
    return folder + ": " + std::strerror(errno);
  }
  if (!S_ISDIR(info.st_mode)) {
    return folder + " is not a folder";
  }
  if (info.st_uid != ::getuid()) {
    return folder + " belongs to another user";
  }
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return folder + " may be written by other users";
  }
  return {};
}

std::string Reason(const std::string& path) {
  return path + ": " + std::strerror(errno);
}

bool IsLink(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::string LinkTarget(const std::string& path) {
  std::array<char, 4096> target{};
  const ssize_t size = ::readlink(path.c_str(), target.data(), target.size() - 1);
  return size < 0 ? std::string() : std::string(target.data(), static_cast<std::size_t>(size));
}

std::string ReadRecord(int fd) {
  std::array<char, 4096> record{};
  const ssize_t size = ::pread(fd, record.data(), record.size() - 1, 0);
  return size < 0 ? std::string() : std::string(record.data(), static_cast<std::size_t>(size));
}

bool WriteRecord(int fd, const std::string& target) {
  return ::ftruncate(fd, 0) == 0 &&
         ::pwrite(fd, target.data(), target.size(), 0) == static_cast<ssize_t>(target.size());
}

// Takes the lock of the announcement at `path` for good: the descriptor, or -1 when a live
// simulator holds it (errno EWOULDBLOCK) or it cannot be had. A lock file that somebody removed
// between the open and the lock is no longer the announcement's, so the lock is taken again on
// the file that stands there now.
int TakeLock(const std::string& path) {
  const std::string lockPath = path + std::string(kLockSuffix);
  for (;;) {
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      errno = error;
      return -1;
    }
    struct stat held {};
    struct stat standing {};
    if (::fstat(fd, &held) == 0 && ::stat(lockPath.c_str(), &standing) == 0 &&
        held.st_ino == standing.st_ino && held.st_dev == standing.st_dev) {
      return fd;
    }
    ::close(fd);
  }
}

// Removes the link and then the lock file, holding the lock, so that no simulator that comes
// later can take this lock file for its own.
void RemoveHeld(const std::string& path, int lock) {
  if (IsLink(path)) {
    ::unlink(path.c_str());
  }
  ::unlink((path + std::string(kLockSuffix)).c_str());
  ::close(lock);
}

// Removes the announcements in `folder` that no live simulator holds.
void RemoveStale(const std::string& folder) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
  if (!dir) {
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string name = entry->d_name;
    if (name.starts_with('.')) {
      continue;
    }
    if (name.size() > kLockSuffix.size() && name.ends_with(kLockSuffix)) {
      name.resize(name.size() - kLockSuffix.size());
    } else if (!IsLink(folder + "/" + name)) {
      continue;
    }
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    if (const int lock = TakeLock(path); lock >= 0) {
      RemoveHeld(path, lock);
    }
  }
}

}  // namespace

bool PlaceLink(const std::string& path, const std::string& target) {
  const auto slash = path.rfind('/');
  const std::string fresh = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".new-" +
                            std::to_string(::getpid());
  ::unlink(fresh.c_str());
  if (::symlink(target.c_str(), fresh.c_str()) != 0) {
    return false;
  }
  if (::rename(fresh.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(fresh.c_str());
    errno = error;
    return false;
  }
  return true;
}

std::string AnnouncedPortsFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    return std::string(runtime) + "/vantorel-ports";
  }
  return "/tmp/vantorel-ports-" + std::to_string(::getuid());
}

std::string PrepareOwnFolder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return folder + ": " + std::strerror(errno);
  }
  return FolderProblem(folder);
}

std::string PrepareAnnouncedPortsFolder() {
  return PrepareOwnFolder(AnnouncedPortsFolder());
}

std::vector<std::string> AnnouncedPorts() {
  const std::string folder = AnnouncedPortsFolder();
  std::vector<std::string> ports;
  if (!FolderProblem(folder).empty()) {
    return ports;
  }
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
  if (!dir) {
    return ports;
  }
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string path = folder + "/" + entry->d_name;
    if (LiveDevice(path)) {
      ports.push_back(path);
    }
  }
  std::sort(ports.begin(), ports.end());
  return ports;
}

bool IsAnnouncement(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) {
    return false;
  }
  // Compared as real paths: "//", "." or a linked /tmp must not lead around the check.
  const std::unique_ptr<char, void (*)(void*)> parent(
      ::realpath(path.substr(0, std::max<std::size_t>(slash, 1)).c_str(), nullptr), &std::free);
  const std::unique_ptr<char, void (*)(void*)> folder(
      ::realpath(AnnouncedPortsFolder().c_str(), nullptr), &std::free);
  if (!parent) {
    return false;
  }
  if (folder && std::strcmp(parent.get(), folder.get()) == 0) {
    return true;
  }
  // Another user's folder (root picking a path that a user's simulator printed) by its name.
  const std::string_view name =
      std::string_view(parent.get()).substr(std::string_view(parent.get()).rfind('/') + 1);
  return name == "vantorel-ports" || name.starts_with("vantorel-ports-");
}

std::optional<std::uint64_t> LiveDevice(const std::string& path) {
  if (!IsLink(path)) {
    return std::nullopt;
  }
  const int lock =
      ::open((path + std::string(kLockSuffix)).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (lock < 0) {
    return std::nullopt;
  }
  // A lock this call can have is held by nobody: the simulator that made the link is gone.
  const bool held = ::flock(lock, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  const std::string record = held ? ReadRecord(lock) : std::string();
  ::close(lock);
  struct stat target {};
  if (record.empty() || LinkTarget(path) != record || ::stat(record.c_str(), &target) != 0 ||
      !S_ISCHR(target.st_mode)) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(target.st_rdev);
}

std::string StaleHint(const std::string& name) {
  return name +
         " is the port of a simulated box that has ended; pick the port again from the "
         "list, or start vantorel-boxsim.";
}

Announcement::~Announcement() {
  Remove();
}

std::string Announcement::Announce(const std::string& target) {
  Remove();
  if (std::string problem = PrepareAnnouncedPortsFolder(); !problem.empty()) {
    return problem;
  }
  const std::string folder = AnnouncedPortsFolder();
  RemoveStale(folder);
  for (int n = 1; n <= kMaxAnnounced; ++n) {
    const std::string path = folder + (n == 1 ? "/boxsim" : "/boxsim-" + std::to_string(n));
    const int lock = TakeLock(path);
    if (lock < 0) {
      if (errno == EWOULDBLOCK) {
        continue;
      }
      return Reason(path + std::string(kLockSuffix));
    }
    // The record first: a link without it is never live, so no window offers a half-made one.
    if (!WriteRecord(lock, target) || !PlaceLink(path, target)) {
      std::string reason = Reason(path);
      RemoveHeld(path, lock);
      return reason;
    }
    path_ = path;
    lock_ = lock;
    return {};
  }
  return folder + " holds " + std::to_string(kMaxAnnounced) + " live simulators already";
}

std::string Announcement::Retarget(const std::string& target) {
  if (path_.empty()) {
    return {};
  }
  // The link first, then the record: in between the two disagree and nothing is offered.
  if (!PlaceLink(path_, target) || !WriteRecord(lock_, target)) {
    return Reason(path_);
  }
  return {};
}

void Announcement::Withdraw() {
  if (lock_ >= 0) {
    WriteRecord(lock_, {});
  }
}

void Announcement::Remove() {
  if (lock_ >= 0) {
    RemoveHeld(path_, lock_);
  }
  lock_ = -1;
  path_.clear();
}

}  // namespace announce

#endif
