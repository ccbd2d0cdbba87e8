// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Ports that a running vantorel-boxsim announces, so that the window's port box can offer them
// without anyone typing a pseudo-terminal's path. Each simulator places a symbolic link to its
// pseudo-terminal in one folder of the user's own and removes it when it ends; a link left by a
// simulator that died points at nothing and is not listed.
//
// Plain C++ and POSIX: the simulator uses this without Qt.

#include <string>
#include <vector>

namespace platform {

// $XDG_RUNTIME_DIR/vantorel-ports when that variable names an absolute folder, otherwise
// /tmp/vantorel-ports-<uid>.
std::string AnnouncedPortsFolder();

// Creates the folder (mode 0700) if it is missing, and checks that it is a folder of this user's
// that nobody else may write to. Empty on success, otherwise the reason, for the operator.
std::string PrepareAnnouncedPortsFolder();

// The check above for any folder of this user's own: creates `folder` (mode 0700) if it is
// missing; empty on success, otherwise the reason. The automation socket's folder takes it too.
std::string PrepareOwnFolder(const std::string& folder);

// Full paths of the links in the folder that point at an existing character device, sorted.
// Empty when the folder is missing or fails the check above.
std::vector<std::string> AnnouncedPorts();

}  // namespace platform
