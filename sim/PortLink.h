// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The symbolic link to the box's pseudo-terminal given with --link, so that people and scripts can
// open a name that stays the same from run to run. (The one announced to the window is
// announce/AnnouncedPorts.h.) A link goes when its owner does, unless somebody has replaced it
// meanwhile.

#include <string>

namespace sim {

class PortLink {
 public:
  PortLink() = default;
  ~PortLink();
  PortLink(PortLink&& other) noexcept;
  PortLink& operator=(PortLink&& other) noexcept;

  // Makes `path` a link to `target`, replacing a link that is there already; any other file is
  // refused. Empty on success, otherwise the reason.
  std::string Create(const std::string& path, const std::string& target);
  // Points the link at a new target in one step (after a hang-up the box has a fresh
  // pseudo-terminal). Empty on success, otherwise the reason.
  std::string Retarget(const std::string& target);
  // The terminal is about to close, and its number will be free for any program to take: the
  // link goes until Retarget puts it back, as the system's links to a pulled adapter go.
  void Withdraw();

  // Empty while there is no link.
  const std::string& Path() const { return path_; }

 private:
  void Remove();

  std::string path_;
  std::string target_;
};

}  // namespace sim
