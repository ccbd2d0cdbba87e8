// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The automation socket: a local endpoint for the user alone (a Unix socket in a folder of the
// user's own; on Windows a named pipe only the user may open), no network. Each client sends JSON
// request lines and gets one reply line for each, in order, and the event lines it subscribed to
// (automation/Protocol.h).
//
// Everything runs on the window's thread. Requests are carried out one at a time: a command whose
// message box runs a nested event loop holds back every other request until it returns, while
// events keep flowing. No client can stall the window: what a client has not read is held in a
// bounded queue of its own, and a client that falls behind by more than kMaxLag (or more than
// kMaxQueued bytes) is sent a last line that says why and is disconnected.

#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "app/AutomationCommands.h"
#include "automation/Protocol.h"

class QLocalServer;
class QLocalSocket;

namespace window {
class TForm1;
}

namespace app {

class AutomationServer : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::seconds kMaxLag{3};
  static constexpr std::size_t kMaxQueued = 1024 * 1024;

  explicit AutomationServer(window::TForm1& form);
  ~AutomationServer() override;

  // Opens the endpoint: empty on success (Where() then names it), otherwise why not.
  std::string Listen();
  // The socket's path (on Windows the pipe's name).
  QString Where() const;
  // The clients being served: connected, and not being closed.
  std::size_t Clients() const;

 private:
  using Clock = std::chrono::steady_clock;
  struct Line {
    std::string text;
    Clock::time_point queuedAt;
  };
  struct Client {
    QPointer<QLocalSocket> socket;
    automation::Events events;
    std::deque<Line> queue;  // not yet handed to the socket
    std::size_t queuedBytes = 0;
    bool closing = false;  // its last line is written; nothing more is read or sent
  };

  void Accept();
  void ReadRequests(QLocalSocket* socket);
  void ResumeAll();
  void Answer(QLocalSocket* socket, const std::string& line);
  void Enqueue(Client& client, std::string line);
  void Pump(Client& client);
  void Close(Client& client, const std::string& reason);
  // The line is made once, and only if some client wants it.
  template <typename MakeLine>
  void Broadcast(bool automation::Events::*kind, const MakeLine& makeLine) {
    std::string line;
    for (auto& [socket, client] : clients_) {
      if (client.events.*kind && !client.closing) {
        if (line.empty()) {
          line = makeLine();
        }
        Enqueue(client, line);
      }
    }
  }
  Client* Find(QLocalSocket* socket);

  void InputsShown();
  void LinkShown();
  void LogAppended(const std::string& line);

  window::TForm1& form_;
  AutomationCommands commands_;
  std::unique_ptr<QLocalServer> server_;
  std::map<QLocalSocket*, Client> clients_;
  bool busy_ = false;  // a request is being carried out, perhaps inside a nested event loop
  bool resumePending_ = false;
  bool lastConnected_ = false;
};

}  // namespace app
