// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where the automation socket lives and what keeps it the user's own: on Linux a Unix socket in a
// folder of the user's (mode 0700, checked like the announced ports' folder), the socket itself
// 0600, and its listener; on Windows a local named pipe, which Qt's local server restricts to the
// user. Plain C++ and POSIX.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// $XDG_RUNTIME_DIR/vantorel-automation when that variable names an absolute folder of this
// user's own that nobody else may write (another user could otherwise move the folder aside and
// put one of theirs in its place), otherwise /tmp/vantorel-automation-<uid>. Empty on Windows,
// where pipes have no folder.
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

// Writes what the connection takes at once of `pieces`, in order, without waiting: the count
// written, 0 when it takes nothing now or has failed (the server's socket then finds out and
// reports it). One call for all of them, where Qt's own socket would first arm and later disarm a
// notifier for every line; always 0 on Windows, where every line goes through Qt.
std::size_t WriteNow(std::intptr_t descriptor, std::span<const std::string_view> pieces);

// A second descriptor of the connection, for writing to it from another thread: it stays open,
// and its number cannot be given to anything else, until CloseWriter, whatever becomes of the
// first. -1 when none can be had without one of the descriptors the rest of the program needs
// (always on Windows).
std::intptr_t OpenWriter(std::intptr_t descriptor);
void CloseWriter(std::intptr_t writer);

#ifndef _WIN32
// The listening Unix socket, accepted from by hand: Qt's local server closes itself and removes
// its socket file when an accept fails (no descriptor left), which would leave the program
// deaf for good. This one keeps a descriptor in reserve to turn a client away with a last line
// when the process has none left. Removes its socket file when it ends, and only then.
class AutomationListener {
 public:
  AutomationListener() = default;
  AutomationListener(const AutomationListener&) = delete;
  AutomationListener& operator=(const AutomationListener&) = delete;
  ~AutomationListener();

  // Listens on `path` (a socket left there by an ended process of the same number is replaced),
  // secured as SecureAutomationSocket checks. A client that comes while the process has no
  // descriptor to spare is handed `turnedAway` and let go. Empty on success, otherwise the
  // reason.
  std::string Listen(const std::string& path, int backlog, std::string turnedAway);
  int Descriptor() const { return listening_; }

  struct Next {
    int descriptor = -1;  // a new connection, non-blocking; -1 when none waits
    bool stuck = false;   // one waits, but not even the reserve could take it: look again later
  };
  // The next connection to serve; those turned away are dealt with on the way.
  Next Accept();

 private:
  void Reserve();

  int listening_ = -1;
  int reserve_ = -1;
  std::string path_;
  std::string turnedAway_;
};

// Hands `line` to a connection just accepted and closes it; the line stays readable there.
void SayAndClose(int descriptor, std::string_view line);
#endif

}  // namespace platform
