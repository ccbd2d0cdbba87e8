// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where the automation socket lives and what keeps it the user's own: on Linux a Unix socket in a
// folder of the user's (mode 0700, checked like the announced ports' folder), the socket itself
// 0600; on Windows a local named pipe, which the server restricts to the user. Plain C++ and
// POSIX; the server itself is Qt's local server.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// $XDG_RUNTIME_DIR/vantorel-automation when that variable names an absolute folder, otherwise
// /tmp/vantorel-automation-<uid>. Empty on Windows, where pipes have no folder.
std::string AutomationFolder();

// Prepares the folder (see PrepareOwnFolder), removes the sockets there that nobody listens on
// any more, and returns the name to listen on, one per process (<folder>/vantorel-<pid>.sock; on
// Windows the pipe's name), or the reason it cannot be had.
struct AutomationName {
  std::string name;
  std::string problem;
};
AutomationName PrepareAutomationName();

// Once the server listens on `path`: makes the socket 0600 and checks that it is this user's and
// that nobody else may open it. Empty on success, otherwise the reason. Nothing to do on Windows.
[[nodiscard]] std::string SecureAutomationSocket(const std::string& path);

// Caps what the system holds for one client's connection at about `bytes`, so that a client that
// stops reading backs up into the server's own queue, where the server sees it, within seconds.
void LimitSendBuffer(std::intptr_t descriptor, int bytes);

// Writes what the connection takes at once, without waiting: the count written, 0 when it takes
// nothing now or has failed (the server's socket then finds out and reports it). One call, where
// Qt's own socket would first arm and later disarm a notifier for every line; always 0 on
// Windows, where every line goes through Qt.
std::size_t WriteNow(std::intptr_t descriptor, const char* data, std::size_t size);

}  // namespace platform
