// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AutomationConnections.h"

#include <QAbstractEventDispatcher>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <string_view>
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
// The system's buffer for a client being closed: what the system and Qt already hold, and room
// for its last line, so that this goes out at once even if it never reads again (a line handed to
// Qt may be as long as a request, and the reply to a too long one follows it).
constexpr int kLastRoom =
    kSystemBuffer + static_cast<int>(kHandOver) + 2 * static_cast<int>(automation::kMaxRequestLine);
// While no descriptor is left even to turn a client away, the listener is looked at this often.
constexpr int kRetryMs = 100;
constexpr char kTooLong[] = "request line longer than 65536 bytes";
constexpr char kNoDescriptor[] = "the program has no file descriptor left for another client";

}  // namespace

AutomationConnections::AutomationConnections(
    AutomationOutbox& outbox, std::function<void(int client, std::string line)> onRequest,
    std::function<void(int)> onGone)
    : outbox_(outbox), onRequest_(std::move(onRequest)), onGone_(std::move(onGone)) {}

AutomationConnections::~AutomationConnections() {
  for (auto& [id, client] : clients_) {
    outbox_.Forget(id);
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
  // The end of every pass of this thread's event loop, without an event of its own that would
  // wake the thread once more.
  connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
          &AutomationConnections::Flush, Qt::DirectConnection);
#ifdef _WIN32
  const QString where = QString::fromStdString(name.name);
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  server_->setMaxPendingConnections(kPendingConnections);
  if (!server_->listen(where)) {
    std::string why = where.toStdString() + ": " + server_->errorString().toStdString();
    server_.reset();
    return why;
  }
  where_ = server_->fullServerName();
  connect(server_.get(), &QLocalServer::newConnection, this, &AutomationConnections::Accept);
#else
  if (std::string problem =
          listener_.Listen(name.name, kPendingConnections, automation::ClosedEvent(kNoDescriptor));
      !problem.empty()) {
    return problem;
  }
  where_ = QString::fromStdString(name.name);
  incoming_ = std::make_unique<QSocketNotifier>(listener_.Descriptor(), QSocketNotifier::Read);
  connect(incoming_.get(), &QSocketNotifier::activated, this, &AutomationConnections::Accept);
#endif
  return {};
}

#ifdef _WIN32
void AutomationConnections::Accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    Serve(socket);
  }
}
#else
void AutomationConnections::Accept() {
  for (;;) {
    const platform::AutomationListener::Next next = listener_.Accept();
    if (next.stuck) {
      // The listener stays readable: look again later rather than spin, and let the waiting
      // clients wait in the system's backlog meanwhile.
      incoming_->setEnabled(false);
      QTimer::singleShot(kRetryMs, this, [this] { incoming_->setEnabled(true); });
      return;
    }
    if (next.descriptor < 0) {
      return;
    }
    if (clients_.size() >= kMaxClients) {
      platform::SayAndClose(next.descriptor, automation::ClosedEvent("too many clients: " +
                                                                     std::to_string(kMaxClients) +
                                                                     " are connected already"));
      continue;
    }
    auto* socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(next.descriptor)) {
      platform::SayAndClose(next.descriptor,
                            automation::ClosedEvent(socket->errorString().toStdString()));
      delete socket;
      continue;
    }
    Serve(socket);
  }
}
#endif

void AutomationConnections::Serve(QLocalSocket* socket) {
  const int id = nextId_++;
  socket->setParent(this);
  socket->setReadBufferSize(kReadAhead);
  platform::LimitSendBuffer(socket->socketDescriptor(), kSystemBuffer);
  clients_[id].socket = socket;
  connect(socket, &QLocalSocket::readyRead, this, [this, id] { ReadRequests(id); });
  connect(socket, &QLocalSocket::bytesWritten, this, [this, id] {
    if (Client* client = Find(id)) {
      Pump(id, *client);
    }
  });
  connect(socket, &QLocalSocket::disconnected, this, [this, id, socket] {
    outbox_.Forget(id);
    clients_.erase(id);
    Count();
    onGone_(id);
    socket->deleteLater();
  });
  outbox_.Open(id, socket->socketDescriptor());
  Count();
  // Requests may have come with the connection itself.
  ReadRequests(id);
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
    const bool whole = socket->canReadLine();
    if (!whole && socket->bytesAvailable() <= static_cast<qint64>(automation::kMaxRequestLine)) {
      return;  // the rest of the line is still to come
    }
    const QByteArray raw =
        whole ? socket->readLine(static_cast<qint64>(automation::kMaxRequestLine) + 2)
              : QByteArray();
    if (!raw.endsWith('\n')) {
      // Its earlier replies and the error go out before the last line, and nothing after them.
      Receive(id, *client, outbox_.Forget(id));
      Enqueue(id, *client, QByteArray::fromStdString(automation::ErrorReply({}, kTooLong)));
      Pump(id, *client);
      Close(id, *client, "request line too long");
      return;
    }
    std::string line(raw.constData(), static_cast<std::size_t>(raw.size() - 1));
    if (!automation::IsBlank(line)) {
      ++client->inFlight;
      onRequest_(id, std::move(line));
    }
  }
}

void AutomationConnections::Answered(int id) {
  Client* client = Find(id);
  if (client == nullptr) {
    return;
  }
  --client->inFlight;
  // Lines held back while the client had its fill of requests in hand.
  ReadRequests(id);
}

void AutomationConnections::Take(const std::vector<int>& clients) {
  for (const int id : clients) {
    AutomationOutbox::Handed handed = outbox_.Take(id);
    if (Client* client = Find(id)) {
      Receive(id, *client, std::move(handed));
    }
  }
}

void AutomationConnections::Receive(int id, Client& client, AutomationOutbox::Handed handed) {
  if (client.closing || handed.lines.empty()) {
    return;
  }
  FinishLine(client, handed);
  for (auto line = handed.lines.begin() + (handed.sent > 0 ? 1 : 0); line != handed.lines.end();
       ++line) {
    Enqueue(id, client, std::move(*line));
  }
}

void AutomationConnections::FinishLine(Client& client, const AutomationOutbox::Handed& handed) {
  // The window's thread writes only while nothing waits here or in Qt's socket: the rest of the
  // line it began is next on the connection, before anything this thread holds.
  if (handed.sent > 0) {
    const QByteArray& line = handed.lines.front();
    client.socket->write(line.constData() + handed.sent,
                         line.size() - static_cast<qsizetype>(handed.sent));
  }
}

void AutomationConnections::Enqueue(int id, Client& client, QByteArray line) {
  if (client.closing) {
    return;
  }
  client.queuedBytes += static_cast<std::size_t>(line.size());
  client.queue.push_back({std::move(line), Clock::now()});
  // What one pass of the event loop queues for a client goes out in one write, at its end.
  if (!client.flushDue) {
    client.flushDue = true;
    due_.push_back(id);
  }
}

void AutomationConnections::Flush() {
  const Clock::time_point now = Clock::now();
  for (const int id : std::exchange(due_, {})) {
    Client* client = Find(id);
    if (client == nullptr) {
      continue;
    }
    client->flushDue = false;
    Pump(id, *client);
    if (client->closing || client->queue.empty()) {
      continue;
    }
    if (now - client->queue.front().queuedAt > kMaxLag) {
      Close(id, *client, "fell behind by more than 3 s; the events it did not read are dropped");
    } else if (client->queuedBytes > kMaxQueued) {
      Close(id, *client, "fell behind by more than 1 MiB; the events it did not read are dropped");
    }
  }
}

void AutomationConnections::Pump(int id, Client& client) {
  QLocalSocket* socket = client.socket;
  const auto pop = [&client] {
    client.queuedBytes -= static_cast<std::size_t>(client.queue.front().text.size());
    client.queue.pop_front();
  };
  if (client.closing) {
    return;
  }
  // Straight to the connection, all lines in one call, while Qt holds nothing that must go first;
  // what it does not take at once goes through Qt's socket, after which everything does until
  // that has drained.
  if (!client.queue.empty() && socket->bytesToWrite() == 0) {
    std::vector<std::string_view> pieces;
    qsizetype offered = 0;
    for (const Line& line : client.queue) {
      if (offered >= kHandOver + 2 * kSystemBuffer) {
        break;  // more than the system takes at once
      }
      pieces.emplace_back(line.text.constData(), static_cast<std::size_t>(line.text.size()));
      offered += line.text.size();
    }
    std::size_t written = platform::WriteNow(socket->socketDescriptor(), pieces);
    while (written > 0) {
      const auto size = static_cast<std::size_t>(client.queue.front().text.size());
      if (written < size) {
        const QByteArray& rest = client.queue.front().text;
        socket->write(rest.constData() + written, static_cast<qint64>(size - written));
        written = size;
      }
      written -= size;
      pop();
    }
  }
  while (!client.queue.empty() && socket->bytesToWrite() < kHandOver) {
    socket->write(client.queue.front().text);
    pop();
  }
  if (client.queue.empty() && socket->bytesToWrite() == 0) {
    outbox_.Drained(id);
  }
}

void AutomationConnections::Close(int id, Client& client, const std::string& reason) {
  // The socket still holds whole lines, which cannot be taken back, and perhaps the start of one
  // the window's thread wrote, whose rest must follow; the last line comes after them, with room
  // made for it, so that even a client that reads only much later finds it.
  FinishLine(client, outbox_.Forget(id));
  client.queue.clear();
  client.queuedBytes = 0;
  platform::LimitSendBuffer(client.socket->socketDescriptor(), kLastRoom);
  client.socket->write(QByteArray::fromStdString(automation::ClosedEvent(reason)));
  client.closing = true;
  Count();
  QLocalSocket* socket = client.socket;
  // Later: disconnectFromServer may report the end at once, which erases the client.
  QTimer::singleShot(0, socket, [socket] { socket->disconnectFromServer(); });
  QTimer::singleShot(kCloseGraceMs, socket, [socket] { socket->abort(); });
}

}  // namespace app
