// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Ports that a running vantorel-boxsim announces, so that the window's port box can offer them
// without anyone typing a pseudo-terminal's path. Each simulator places, in one folder of the
// user's own, a symbolic link NAME to its pseudo-terminal and beside it a file NAME.lock that it
// holds an advisory lock (flock) on for as long as it runs; the lock file also records the
// terminal the simulator holds at the moment.
//
// A simulator that is killed leaves its link behind, and the system soon hands the terminal's
// number to another program. So an announcement is live, and listed and opened, only while its
// lock is held and the terminal it records is the one its link names; the next simulator removes
// the stale ones.
//
// Plain C++ and POSIX: the simulator uses this without Qt.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace announce {

// $XDG_RUNTIME_DIR/vantorel-ports when that variable names an absolute folder, otherwise
// /tmp/vantorel-ports-<uid>.
std::string AnnouncedPortsFolder();

// Creates the folder (mode 0700) if it is missing, and checks that it is a folder of this user's
// that nobody else may write to. Empty on success, otherwise the reason, for the operator.
[[nodiscard]] std::string PrepareAnnouncedPortsFolder();

// The check above for any folder of this user's own: creates `folder` (mode 0700) if it is
// missing; empty on success, otherwise the reason. The automation socket's folder takes it too.
[[nodiscard]] std::string PrepareOwnFolder(const std::string& folder);

// Full paths of the live announcements in the folder, sorted. Empty when the folder is missing or
// fails the check above.
std::vector<std::string> AnnouncedPorts();

// For the port opener. Whether `path` names an entry of the folder of announced ports, live or
// not: such a path is opened only while LiveDevice gives its terminal.
bool IsAnnouncement(const std::string& path);
// The device number (st_rdev) of the terminal a live announcement names; nothing when it is
// stale or no announcement at all.
std::optional<std::uint64_t> LiveDevice(const std::string& path);
// What the operator reads when a stale announcement is refused; `name` as they gave it.
std::string StaleHint(const std::string& name);

// Puts a symbolic link `path` -> `target` in place in one step, replacing whatever link stood
// there. The link is made under a hidden name first, which the removal of stale announcements
// leaves alone. False with errno set when it could not be placed.
[[nodiscard]] bool PlaceLink(const std::string& path, const std::string& target);

// One simulator's announcement; it goes when the object does.
class Announcement {
 public:
  Announcement() = default;
  ~Announcement();
  Announcement(const Announcement&) = delete;
  Announcement& operator=(const Announcement&) = delete;

  // Removes the stale announcements, then announces `target` as "boxsim", or "boxsim-2",
  // "boxsim-3"... when the name is held by another live simulator. Empty on success, otherwise
  // the reason.
  [[nodiscard]] std::string Announce(const std::string& target);
  // Names a fresh terminal, after a hang-up. Empty on success, otherwise the reason.
  [[nodiscard]] std::string Retarget(const std::string& target);
  // The terminal is about to close: from now on the announcement is not live, until Retarget.
  void Withdraw();

  // Empty while nothing is announced.
  const std::string& Path() const { return path_; }

 private:
  void Remove();

  std::string path_;
  int lock_ = -1;
};

}  // namespace announce
