// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The automation socket: a local endpoint for the user alone (a Unix socket in a folder of the
// user's own; on Windows a named pipe only the user may open), no network. Each client sends JSON
// request lines and gets one reply line for each, in order, and the event lines it subscribed to
// (automation/Protocol.h).
//
// The connections live on a thread of their own (AutomationConnections.h). Every request is
// carried out here, on the window's thread, one at a time: a command whose message box runs a
// nested event loop holds back every other request until it returns, and so does a message box
// the operator's own click opened, while events keep flowing. Replies and events are written from
// here too, each client's lines of one pass of the event loop in one write, while nothing waits
// for that client (AutomationOutbox.h).
// No client can stall the window: no write waits, what a client has not read is held in a
// bounded queue of its own, and a client that falls behind by more than a few seconds is sent a
// last line that says why and is disconnected.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>
#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/AutomationCommands.h"
#include "app/AutomationOutbox.h"
#include "automation/Protocol.h"

namespace window {
class TForm1;
}

namespace app {

class AutomationConnections;

class AutomationServer : public QObject {
 public:
  // The connections thread's name, as the system shows it (at most 15 bytes on Linux).
  static constexpr char kThreadName[] = "automation";

  explicit AutomationServer(window::TForm1& form);
  ~AutomationServer() override;

  // Opens the endpoint: empty on success (Where() then names it), otherwise why not.
  [[nodiscard]] std::string Listen();
  // The socket's path (on Windows the pipe's name); empty until Listen has succeeded.
  QString Where() const;
  // The clients being served: connected, and not being closed.
  std::size_t Clients() const;

 private:
  void Receive(int client, std::string line);
  void TakeUp();
  void Answer(int client, const std::string& line);
  void Reply(int client, const std::string& line);
  // The line is made once, and only if some client wants it.
  template <typename MakeLine>
  void Broadcast(bool automation::Events::*kind, const MakeLine& makeLine);
  void Flush();

  void InputsShown();
  void LinkShown();
  void LogAppended(const std::string& line);

  AutomationCommands commands_;
  AutomationOutbox outbox_;
  QThread thread_;
  AutomationConnections* connections_;       // lives on thread_
  std::map<int, automation::Events> heard_;  // what each client subscribed to
  // Each client's lines of this pass of the event loop, in order; an event's one buffer is shared.
  std::map<int, std::vector<QByteArray>> pass_;
  std::deque<std::pair<int, std::string>> waiting_;  // requests held back while busy_
  bool busy_ = false;  // a request is being carried out, perhaps inside a nested event loop
  QTimer lookAgain_;   // while requests wait behind a dialog of the operator's
  bool lastConnected_ = false;
};

}  // namespace app
