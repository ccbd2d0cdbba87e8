// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The automation socket's connections, on a thread of their own: the listener (Qt's local server
// on Windows), each client's request lines read and handed on, and what it has not read yet held
// in a bounded queue of its own, what one pass of the event loop queued going out in one write.
// Each client's descriptor in the window thread's poll would be looked at on every pass there (a
// thousand times a second on Windows, where the link polls on a 1 ms timer); here they are polled
// only when something happens. The window's thread writes a client's lines itself while nothing
// waits for it, and hands the rest over (AutomationOutbox.h).
//
// Nothing here touches the window: request lines go to `onRequest`, and Answered says when one
// has been answered. Every method but the constructor runs on this object's thread.

#include <QByteArray>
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
#include <vector>

#include "app/AutomationOutbox.h"
#include "automation/Protocol.h"
#include "platform/AutomationEndpoint.h"

class QLocalServer;
class QLocalSocket;
class QSocketNotifier;

namespace app {

class AutomationConnections : public QObject {
 public:
  static constexpr std::chrono::seconds kMaxLag{3};
  static constexpr std::size_t kMaxQueued = 1024 * 1024;
  // Requests handed on and not yet answered, per client; beyond them its lines wait unread.
  static constexpr int kMaxInFlight = 16;
  // Clients served at once; one more is sent a last line that says so and is let go.
  static constexpr std::size_t kMaxClients = 256;

  // Called on this object's thread: a request line of `client` (never blank), and the end of a
  // client, after which no reply for it is wanted.
  AutomationConnections(AutomationOutbox& outbox,
                        std::function<void(int client, std::string line)> onRequest,
                        std::function<void(int client)> onGone);
  ~AutomationConnections() override;

  // Opens the endpoint: empty on success, otherwise why not.
  [[nodiscard]] std::string Listen();
  QString Where() const { return where_; }
  // The clients being served: connected, and not being closed. Any thread.
  std::size_t Clients() const { return served_.load(); }

  // A request of `client` has been answered (its reply is on its way, through the outbox).
  void Answered(int client);
  // Lines were handed over in the outbox for these clients.
  void Take(const std::vector<int>& clients);

 private:
  using Clock = std::chrono::steady_clock;
  struct Line {
    QByteArray text;
    Clock::time_point queuedAt;
  };
  struct Client {
    QPointer<QLocalSocket> socket;
    std::deque<Line> queue;  // not yet handed to the socket
    std::size_t queuedBytes = 0;
    int inFlight = 0;
    bool flushDue = false;  // lines were queued in this pass of the event loop
    bool closing = false;   // its last line is written; nothing more is read or sent
  };

  void Accept();
  void Serve(QLocalSocket* socket);
  void ReadRequests(int id);
  void Receive(int id, Client& client, AutomationOutbox::Handed handed);
  static void FinishLine(Client& client, const AutomationOutbox::Handed& handed);
  void Enqueue(int id, Client& client, QByteArray line);
  void Flush();
  void Pump(int id, Client& client);
  void Close(int id, Client& client, const std::string& reason);
  Client* Find(int id);
  void Count();

  AutomationOutbox& outbox_;
  std::function<void(int, std::string)> onRequest_;
  std::function<void(int)> onGone_;
#ifdef _WIN32
  std::unique_ptr<QLocalServer> server_;
#else
  platform::AutomationListener listener_;
  std::unique_ptr<QSocketNotifier> incoming_;
#endif
  QString where_;
  std::map<int, Client> clients_;
  std::vector<int> due_;  // clients whose lines go out once this pass of the event loop is done
  int nextId_ = 1;
  std::atomic<std::size_t> served_{0};
};

}  // namespace app
