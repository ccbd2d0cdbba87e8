// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AutomationServer.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <algorithm>
#include <variant>

#include "platform/AutomationEndpoint.h"
#include "window/Main.h"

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

}  // namespace

AutomationServer::AutomationServer(window::TForm1& form) : form_(form), commands_(form) {
  lastConnected_ = commands_.Connected();
  connect(&form_, &window::TForm1::InputsShown, this, &AutomationServer::InputsShown);
  connect(&form_, &window::TForm1::LinkShown, this, &AutomationServer::LinkShown);
  connect(&form_, &window::TForm1::LogAppended, this, &AutomationServer::LogAppended);
}

AutomationServer::~AutomationServer() {
  for (auto& [socket, client] : clients_) {
    if (client.socket) {
      client.socket->disconnect(this);
    }
  }
}

std::string AutomationServer::Listen() {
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
    const std::string why = where.toStdString() + ": " + server_->errorString().toStdString();
    server_.reset();
    return why;
  }
  if (std::string problem = platform::SecureAutomationSocket(server_->fullServerName().toStdString());
      !problem.empty()) {
    server_.reset();
    return problem;
  }
  connect(server_.get(), &QLocalServer::newConnection, this, &AutomationServer::Accept);
  return {};
}

QString AutomationServer::Where() const {
  return server_ ? server_->fullServerName() : QString();
}

void AutomationServer::Accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    socket->setParent(this);
    socket->setReadBufferSize(kReadAhead);
    platform::LimitSendBuffer(socket->socketDescriptor(), kSystemBuffer);
    clients_[socket].socket = socket;
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadRequests(socket); });
    connect(socket, &QLocalSocket::bytesWritten, this, [this, socket] {
      if (Client* client = Find(socket)) {
        Pump(*client);
      }
    });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
      if (Client* client = Find(socket)) {
        client->closing = true;
      }
      socket->deleteLater();
    });
    // Only here, never while the server walks its clients: a socket is deleted from the event
    // loop, and its address cannot be taken by another one before this has run.
    connect(socket, &QObject::destroyed, this, [this, socket] { clients_.erase(socket); });
    // Requests may have come with the connection itself.
    ReadRequests(socket);
  }
}

std::size_t AutomationServer::Clients() const {
  return static_cast<std::size_t>(std::count_if(clients_.begin(), clients_.end(), [](const auto& c) {
    return c.second.socket && !c.second.closing;
  }));
}

AutomationServer::Client* AutomationServer::Find(QLocalSocket* socket) {
  const auto it = clients_.find(socket);
  return it == clients_.end() || !it->second.socket ? nullptr : &it->second;
}

void AutomationServer::ReadRequests(QLocalSocket* socket) {
  if (busy_) {
    // Left in the socket, whose read-ahead is bounded; picked up once the request in hand is done.
    return;
  }
  const QPointer<QLocalSocket> alive(socket);
  while (alive) {
    Client* client = Find(socket);
    if (client == nullptr || client->closing) {
      if (client != nullptr) {
        socket->readAll();  // a closing client's requests go unanswered
      }
      return;
    }
    if (!socket->canReadLine()) {
      if (socket->bytesAvailable() > static_cast<qint64>(automation::kMaxRequestLine)) {
        Enqueue(*client, automation::ErrorReply({}, "request line longer than 65536 bytes"));
        Close(*client, "request line too long");
      }
      return;
    }
    const QByteArray raw = socket->readLine(static_cast<qint64>(automation::kMaxRequestLine) + 2);
    if (!raw.endsWith('\n')) {
      Enqueue(*client, automation::ErrorReply({}, "request line longer than 65536 bytes"));
      Close(*client, "request line too long");
      return;
    }
    Answer(socket, std::string(raw.constData(), static_cast<std::size_t>(raw.size() - 1)));
  }
}

void AutomationServer::Answer(QLocalSocket* socket, const std::string& line) {
  if (automation::IsBlank(line)) {
    return;
  }
  const automation::Parsed parsed = automation::ParseRequest(line);
  Client* client = Find(socket);
  if (!parsed.Ok()) {
    Enqueue(*client, automation::ErrorReply(parsed.id, std::get<std::string>(parsed.request)));
    return;
  }
  const auto& request = std::get<automation::Request>(parsed.request);
  if (std::holds_alternative<automation::StateRequest>(request)) {
    Enqueue(*client, automation::StateReply(parsed.id, commands_.ReadState()));
    return;
  }
  if (const auto* subscribe = std::get_if<automation::SubscribeRequest>(&request)) {
    client->events = subscribe->events;
    Enqueue(*client, automation::OkReply(parsed.id));
    return;
  }
  busy_ = true;
  const std::string why = commands_.Run(request);
  busy_ = false;
  // The client may have gone while a message box was open.
  if (Client* still = Find(socket)) {
    Enqueue(*still, why.empty() ? automation::OkReply(parsed.id)
                                : automation::ErrorReply(parsed.id, why));
  }
  ResumeAll();
}

void AutomationServer::ResumeAll() {
  // Later, from the event loop: other clients' requests held back meanwhile, and this client's
  // own next lines, without recursing into the request that just ended.
  if (resumePending_) {
    return;
  }
  resumePending_ = true;
  QTimer::singleShot(0, this, [this] {
    resumePending_ = false;
    std::vector<QPointer<QLocalSocket>> sockets;
    for (auto& [socket, client] : clients_) {
      sockets.push_back(client.socket);
    }
    for (const QPointer<QLocalSocket>& socket : sockets) {
      if (socket && !busy_) {
        ReadRequests(socket);
      }
    }
  });
}

void AutomationServer::Enqueue(Client& client, std::string line) {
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

void AutomationServer::Pump(Client& client) {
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

void AutomationServer::Close(Client& client, const std::string& reason) {
  // The socket still holds whole lines; the last line follows them.
  client.queue.clear();
  client.queuedBytes = 0;
  const std::string last = automation::ClosedEvent(reason);
  client.socket->write(last.data(), static_cast<qint64>(last.size()));
  client.closing = true;
  QLocalSocket* socket = client.socket;
  socket->disconnectFromServer();
  QTimer::singleShot(kCloseGraceMs, socket, [socket] { socket->abort(); });
}

void AutomationServer::InputsShown() {
  Broadcast(&automation::Events::frame,
            [this] { return automation::FrameEvent(commands_.ReadInputs()); });
}

void AutomationServer::LinkShown() {
  const bool connected = commands_.Connected();
  if (connected == lastConnected_) {
    return;  // a Disconnect while down: nothing changed
  }
  lastConnected_ = connected;
  Broadcast(&automation::Events::link,
            [&] { return automation::LinkEvent(connected, commands_.Port()); });
}

void AutomationServer::LogAppended(const std::string& line) {
  Broadcast(&automation::Events::log, [&] { return automation::LogEvent(line); });
}

}  // namespace app
