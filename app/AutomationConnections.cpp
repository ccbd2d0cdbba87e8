// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AutomationConnections.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "platform/AutomationEndpoint.h"

namespace app {

namespace {

// Lines go to the socket while it holds less than this; the rest waits in the client's queue,
// where its age is known.
constexpr qint64 kHandOver = 16 * 1024;
// What the system may hold for a client beyond that (it doubles the figure on Linux).
constexpr int kSystemBuffer = 16 * 1024;
// Qt reads no more of a client's bytes than this ahead of the server.
constexpr qint64 kReadAhead = 2 * static_cast<qint64>(automation::kMaxRequestLine);
constexpr int kPendingConnections = 128;
// A closing client whose last line cannot be delivered is cut off after this.
constexpr int kCloseGraceMs = 2000;
constexpr char kTooLong[] = "request line longer than 65536 bytes";

}  // namespace

AutomationConnections::AutomationConnections(
    std::function<void(int client, std::string line)> onRequest, std::function<void(int)> onGone)
    : onRequest_(std::move(onRequest)), onGone_(std::move(onGone)) {}

AutomationConnections::~AutomationConnections() {
  for (auto& [id, client] : clients_) {
    if (client.socket) {
      client.socket->disconnect(this);
    }
  }
}

std::string AutomationConnections::Listen() {
  const platform::AutomationName name = platform::PrepareAutomationName();
  if (!name.problem.empty()) {
    return name.problem;
  }
  const QString where = QString::fromStdString(name.name);
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  server_->setMaxPendingConnections(kPendingConnections);
  // A socket left by a process of the same number that ended without cleaning up.
  QLocalServer::removeServer(where);
  if (!server_->listen(where)) {
    std::string why = where.toStdString() + ": " + server_->errorString().toStdString();
    server_.reset();
    return why;
  }
  if (std::string problem =
          platform::SecureAutomationSocket(server_->fullServerName().toStdString());
      !problem.empty()) {
    server_.reset();
    return problem;
  }
  where_ = server_->fullServerName();
  connect(server_.get(), &QLocalServer::newConnection, this, &AutomationConnections::Accept);
  return {};
}

void AutomationConnections::Accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    const int id = nextId_++;
    socket->setParent(this);
    socket->setReadBufferSize(kReadAhead);
    platform::LimitSendBuffer(socket->socketDescriptor(), kSystemBuffer);
    clients_[id].socket = socket;
    connect(socket, &QLocalSocket::readyRead, this, [this, id] { ReadRequests(id); });
    connect(socket, &QLocalSocket::bytesWritten, this, [this, id] {
      if (Client* client = Find(id)) {
        Pump(*client);
      }
    });
    connect(socket, &QLocalSocket::disconnected, this, [this, id, socket] {
      clients_.erase(id);
      Count();
      onGone_(id);
      socket->deleteLater();
    });
    Count();
    // Requests may have come with the connection itself.
    ReadRequests(id);
  }
}

AutomationConnections::Client* AutomationConnections::Find(int id) {
  const auto it = clients_.find(id);
  return it == clients_.end() || !it->second.socket ? nullptr : &it->second;
}

void AutomationConnections::Count() {
  served_ =
      static_cast<std::size_t>(std::count_if(clients_.begin(), clients_.end(), [](const auto& c) {
        return c.second.socket && !c.second.closing;
      }));
}

void AutomationConnections::ReadRequests(int id) {
  Client* client = Find(id);
  if (client == nullptr) {
    return;
  }
  QLocalSocket* socket = client->socket;
  if (client->closing) {
    socket->readAll();  // a closing client's requests go unanswered
    return;
  }
  while (client->inFlight < kMaxInFlight) {
    if (!socket->canReadLine()) {
      if (socket->bytesAvailable() > static_cast<qint64>(automation::kMaxRequestLine)) {
        Enqueue(*client, automation::ErrorReply({}, kTooLong));
        Close(*client, "request line too long");
      }
      return;
    }
    const QByteArray raw = socket->readLine(static_cast<qint64>(automation::kMaxRequestLine) + 2);
    if (!raw.endsWith('\n')) {
      Enqueue(*client, automation::ErrorReply({}, kTooLong));
      Close(*client, "request line too long");
      return;
    }
    std::string line(raw.constData(), static_cast<std::size_t>(raw.size() - 1));
    if (!automation::IsBlank(line)) {
      ++client->inFlight;
      onRequest_(id, std::move(line));
    }
  }
}

void AutomationConnections::Reply(int id, const std::string& line,
                                  const automation::Events* events) {
  Client* client = Find(id);
  if (client == nullptr) {
    return;
  }
  if (events != nullptr) {
    client->events = *events;
  }
  --client->inFlight;
  Enqueue(*client, line);
  // Lines held back while the client had its fill of requests in hand.
  ReadRequests(id);
}

void AutomationConnections::Broadcast(bool automation::Events::*kind, const std::string& line) {
  for (auto& [id, client] : clients_) {
    if (client.events.*kind && !client.closing && client.socket) {
      Enqueue(client, line);
    }
  }
}

void AutomationConnections::Enqueue(Client& client, std::string line) {
  if (client.closing) {
    return;
  }
  const Clock::time_point now = Clock::now();
  client.queuedBytes += line.size();
  client.queue.push_back({std::move(line), now});
  Pump(client);
  if (client.closing || client.queue.empty()) {
    return;
  }
  if (now - client.queue.front().queuedAt > kMaxLag) {
    Close(client, "fell behind by more than 3 s; the events it did not read are dropped");
  } else if (client.queuedBytes > kMaxQueued) {
    Close(client, "fell behind by more than 1 MiB; the events it did not read are dropped");
  }
}

void AutomationConnections::Pump(Client& client) {
  QLocalSocket* socket = client.socket;
  while (!client.closing && !client.queue.empty() && socket->bytesToWrite() < kHandOver) {
    const Line& line = client.queue.front();
    // Straight to the connection while Qt holds nothing that must go first; what it does not
    // take at once goes through Qt's socket, after which everything does until that has drained.
    const std::size_t now =
        socket->bytesToWrite() == 0
            ? platform::WriteNow(socket->socketDescriptor(), line.text.data(), line.text.size())
            : 0;
    if (now < line.text.size()) {
      socket->write(line.text.data() + now, static_cast<qint64>(line.text.size() - now));
    }
    client.queuedBytes -= line.text.size();
    client.queue.pop_front();
  }
}

void AutomationConnections::Close(Client& client, const std::string& reason) {
  // The socket still holds whole lines; the last line follows them.
  client.queue.clear();
  client.queuedBytes = 0;
  const std::string last = automation::ClosedEvent(reason);
  client.socket->write(last.data(), static_cast<qint64>(last.size()));
  client.closing = true;
  Count();
  QLocalSocket* socket = client.socket;
  // Later: disconnectFromServer may report the end at once, which erases the client.
  QTimer::singleShot(0, socket, [socket] { socket->disconnectFromServer(); });
  QTimer::singleShot(kCloseGraceMs, socket, [socket] { socket->abort(); });
}

}  // namespace app
