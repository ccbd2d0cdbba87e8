// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The automation socket's connections, on a thread of their own: Qt's local server, each
// client's request lines read and handed on, and what it is sent held in a bounded queue of its
// own. The window's thread polls its own descriptors a thousand times a second (the link's 1 ms
// timer); every client's descriptor there would be polled as often, and would cost the program
// about 0.1 % of a core each. Here they are polled only when something happens.
//
// Nothing here touches the window: request lines go to `onRequest` and replies come back through
// Reply, on this object's thread. Every method but the constructor runs on that thread.

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "automation/Protocol.h"

class QLocalServer;
class QLocalSocket;

namespace app {

class AutomationConnections : public QObject {
 public:
  static constexpr std::chrono::seconds kMaxLag{3};
  static constexpr std::size_t kMaxQueued = 1024 * 1024;
  // Requests handed on and not yet answered, per client; beyond them its lines wait unread.
  static constexpr int kMaxInFlight = 16;

  // Called on this object's thread: a request line of `client` (never blank), and the end of a
  // client, after which no reply for it is wanted.
  AutomationConnections(std::function<void(int client, std::string line)> onRequest,
                        std::function<void(int client)> onGone);
  ~AutomationConnections() override;

  // Opens the endpoint: empty on success, otherwise why not.
  [[nodiscard]] std::string Listen();
  QString Where() const { return where_; }
  // The clients being served: connected, and not being closed. Any thread.
  std::size_t Clients() const { return served_.load(); }

  // The reply to a request of `client`; `events`, when given, is what it hears from now on.
  void Reply(int client, const std::string& line, const automation::Events* events);
  // An event line, to every client that subscribed to its kind.
  void Broadcast(bool automation::Events::*kind, const std::string& line);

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
    int inFlight = 0;
    bool closing = false;  // its last line is written; nothing more is read or sent
  };

  void Accept();
  void ReadRequests(int id);
  void Enqueue(Client& client, std::string line);
  void Pump(Client& client);
  void Close(Client& client, const std::string& reason);
  Client* Find(int id);
  void Count();

  std::function<void(int, std::string)> onRequest_;
  std::function<void(int)> onGone_;
  std::unique_ptr<QLocalServer> server_;
  QString where_;
  std::map<int, Client> clients_;
  int nextId_ = 1;
  std::atomic<std::size_t> served_{0};
};

}  // namespace app
