// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AutomationServer.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <variant>

#include "app/AutomationConnections.h"
#include "window/Main.h"

namespace app {

namespace {

// How often waiting requests look whether the dialog they wait behind has been closed.
constexpr int kLookAgainMs = 50;

}  // namespace

AutomationServer::AutomationServer(window::TForm1& form) : commands_(form) {
  // Each call crosses to the other thread as a queued call: in order, and never into a
  // half-finished step of the other side.
  connections_ = new AutomationConnections(
      outbox_,
      [this](int client, std::string line) {
        QMetaObject::invokeMethod(
            this,
            [this, client, line = std::move(line)]() mutable { Receive(client, std::move(line)); },
            Qt::QueuedConnection);
      },
      [this](int client) {
        QMetaObject::invokeMethod(
            this, [this, client] { heard_.erase(client); }, Qt::QueuedConnection);
      });
  connections_->moveToThread(&thread_);
  thread_.setObjectName(kThreadName);
  thread_.start();
  lastConnected_ = commands_.Connected();
  lookAgain_.setSingleShot(true);
  lookAgain_.setInterval(kLookAgainMs);
  connect(&lookAgain_, &QTimer::timeout, this, &AutomationServer::TakeUp);
  connect(&form, &window::TForm1::InputsShown, this, &AutomationServer::InputsShown);
  connect(&form, &window::TForm1::LinkShown, this, &AutomationServer::LinkShown);
  connect(&form, &window::TForm1::LogAppended, this, &AutomationServer::LogAppended);
  // The end of a pass of the window's event loop: before it waits, and, where a loop does not
  // wait (a test's qWait), when the next pass begins.
  const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &AutomationServer::Flush);
  connect(dispatcher, &QAbstractEventDispatcher::awake, this, &AutomationServer::Flush);
}

AutomationServer::~AutomationServer() {
  AutomationConnections* connections = connections_;
  QMetaObject::invokeMethod(
      connections_, [connections] { delete connections; }, Qt::BlockingQueuedConnection);
  thread_.quit();
  thread_.wait();
}

std::string AutomationServer::Listen() {
  std::string why;
  QMetaObject::invokeMethod(
      connections_, [this, &why] { why = connections_->Listen(); }, Qt::BlockingQueuedConnection);
  return why;
}

QString AutomationServer::Where() const {
  // Set once, by Listen, before Listen returned.
  return connections_->Where();
}

std::size_t AutomationServer::Clients() const {
  return connections_->Clients();
}

void AutomationServer::Receive(int client, std::string line) {
  waiting_.emplace_back(client, std::move(line));
  TakeUp();
}

void AutomationServer::TakeUp() {
  // While busy_, the request in hand takes up the rest once it is done.
  while (!waiting_.empty() && !busy_) {
    if (QApplication::activeModalWidget() != nullptr) {
      // The operator's own message box (or another dialog) is open, in a nested event loop:
      // requests wait until it is closed, as they do behind a script's own box.
      lookAgain_.start();
      return;
    }
    auto [from, request] = std::move(waiting_.front());
    waiting_.pop_front();
    Answer(from, request);
  }
}

void AutomationServer::Answer(int client, const std::string& line) {
  const automation::Parsed parsed = automation::ParseRequest(line);
  if (!parsed.Ok()) {
    Reply(client, automation::ErrorReply(parsed.id, std::get<std::string>(parsed.request)));
    return;
  }
  const auto& request = std::get<automation::Request>(parsed.request);
  if (std::holds_alternative<automation::StateRequest>(request)) {
    Reply(client, automation::StateReply(parsed.id, commands_.ReadState()));
    return;
  }
  if (const auto* subscribe = std::get_if<automation::SubscribeRequest>(&request)) {
    heard_[client] = subscribe->events;
    Reply(client, automation::OkReply(parsed.id));
    return;
  }
  busy_ = true;
  const std::string why = commands_.Run(request);
  busy_ = false;
  Reply(client,
        why.empty() ? automation::OkReply(parsed.id) : automation::ErrorReply(parsed.id, why));
}

void AutomationServer::Reply(int client, const std::string& line) {
  pass_[client].push_back(QByteArray::fromStdString(line));
  AutomationConnections* connections = connections_;
  QMetaObject::invokeMethod(
      connections_, [connections, client] { connections->Answered(client); }, Qt::QueuedConnection);
}

template <typename MakeLine>
void AutomationServer::Broadcast(bool automation::Events::*kind, const MakeLine& makeLine) {
  QByteArray line;
  for (const auto& [client, heard] : heard_) {
    if (heard.*kind) {
      if (line.isEmpty()) {
        line = QByteArray::fromStdString(makeLine());
      }
      pass_[client].push_back(line);
    }
  }
}

void AutomationServer::Flush() {
  if (pass_.empty()) {
    return;
  }
  std::vector<int> handed;
  for (const auto& [client, lines] : pass_) {
    if (outbox_.Send(client, lines)) {
      handed.push_back(client);
    }
  }
  pass_.clear();
  if (!handed.empty()) {
    AutomationConnections* connections = connections_;
    QMetaObject::invokeMethod(
        connections_, [connections, handed = std::move(handed)] { connections->Take(handed); },
        Qt::QueuedConnection);
  }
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
