// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/AnnouncedPorts.h"

#ifdef _WIN32

// The simulator needs pseudo-terminals, which Windows does not have: nothing is ever announced.
namespace platform {
std::string AnnouncedPortsFolder() {
  return {};
}
std::string PrepareAnnouncedPortsFolder() {
  // Not empty, so a caller that goes by the returned reason sees a failure here.
  return "no announced ports on Windows";
}
std::string PrepareOwnFolder(const std::string&) {
  return "no folders of this kind on Windows";
}
std::vector<std::string> AnnouncedPorts() {
  return {};
}
}  // namespace platform

#else

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform {

namespace {

// Another user could otherwise plant links there and have this user's window offer them.
std::string FolderProblem(const std::string& folder) {
  struct stat info {};
  // lstat does not follow a link in the last part of the path, so a link standing in for the
  // folder fails the next test even when it leads to a folder.
  if (::lstat(folder.c_str(), &info) != 0) {
    return folder + ": " + std::strerror(errno);
  }
  if (!S_ISDIR(info.st_mode)) {
    return folder + " is not a folder";
  }
  if (info.st_uid != ::getuid()) {
    return folder + " belongs to another user";
  }
  // Only write permission counts: 0755 passes, 0775 is refused for its group bit.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return folder + " may be written by other users";
  }
  return {};
}

}  // namespace

std::string AnnouncedPortsFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    return std::string(runtime) + "/vantorel-ports";
  }
  return "/tmp/vantorel-ports-" + std::to_string(::getuid());
}

std::string PrepareOwnFolder(const std::string& folder) {
  // An existing folder keeps its mode, and whatever else bears the name also gives EEXIST, so both
  // outcomes go through the check below. Missing parents are not created.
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
    struct stat link {};
    struct stat target {};
    // lstat looks at the entry itself, which drops "." and ".." as folders; stat then follows the
    // link and fails when its target is gone.
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
        ::stat(path.c_str(), &target) == 0 && S_ISCHR(target.st_mode)) {
      ports.push_back(path);
    }
  }
  // readdir promises no order; sorting keeps the list steady between calls.
  std::sort(ports.begin(), ports.end());
  return ports;
}

}  // namespace platform

#endif
