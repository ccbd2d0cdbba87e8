// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/PortLink.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "announce/AnnouncedPorts.h"

namespace sim {

namespace {

// Keeps one symbolic link and remembers its path and target, so that it deletes only a link still
// pointing where it was put. Create and Retarget store what they placed only on success. Withdraw
// deletes the link but keeps its path, which lets Retarget bring it back, while Remove also
// forgets it. Reason reads errno, so it has to run right after the failed call.
std::string Reason(const std::string& path) {
  return path + ": " + std::strerror(errno);
}

std::string LinkTarget(const std::string& path) {
  std::array<char, 4096> target{};
  const ssize_t size = ::readlink(path.c_str(), target.data(), target.size() - 1);
  // readlink adds no terminating zero, so size sets the length.
  return size < 0 ? std::string() : std::string(target.data(), static_cast<std::size_t>(size));
}

bool IsLink(const std::string& path) {
  struct stat info {};
  // lstat looks at the link itself, so one whose target is gone still counts.
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

}  // namespace

PortLink::~PortLink() {
  Remove();
}

// Emptying the source keeps its destructor from deleting the link that now belongs here.
PortLink::PortLink(PortLink&& other) noexcept
    : path_(std::exchange(other.path_, {})), target_(std::exchange(other.target_, {})) {}

PortLink& PortLink::operator=(PortLink&& other) noexcept {
  if (this != &other) {
    Remove();
    path_ = std::exchange(other.path_, {});
    target_ = std::exchange(other.target_, {});
  }
  return *this;
}

std::string PortLink::Create(const std::string& path, const std::string& target) {
  Remove();
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && !S_ISLNK(info.st_mode)) {
    return path + " exists and is not a symbolic link; not replacing it";
  }
  if (!announce::PlaceLink(path, target)) {
    return Reason(path);
  }
  path_ = path;
  target_ = target;
  return {};
}

std::string PortLink::Retarget(const std::string& target) {
  if (path_.empty()) {
    return {};
  }
  if (!announce::PlaceLink(path_, target)) {
    return Reason(path_);
  }
  target_ = target;
  return {};
}

void PortLink::Withdraw() {
  if (!path_.empty() && IsLink(path_) && LinkTarget(path_) == target_) {
    ::unlink(path_.c_str());
  }
}

void PortLink::Remove() {
  // Only a link that still points where this one put it: somebody may have replaced it.
  if (!path_.empty() && IsLink(path_) && LinkTarget(path_) == target_) {
    ::unlink(path_.c_str());
  }
  path_.clear();
  target_.clear();
}

}  // namespace sim
