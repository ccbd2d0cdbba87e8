// SPDX-License-Identifier: GPL-3.0-or-later
// The automation socket on the real window, serial layer and Qt timers, against the simulated box
// on a pseudo-terminal; clients on the socket in the same process. The socket's folder is a
// scratch $XDG_RUNTIME_DIR of this test's own.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QLocalSocket>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "app/AutomationConnections.h"
#include "app/AutomationServer.h"
#include "device/Protocol.h"
#include "sim/Box.h"
#include "tests/e2e/Station.h"
#include "tests/support/RunUntil.h"
#include "tests/support/UnixClient.h"
#include "window/Main.h"
#include "window/PowerSlider.h"

using namespace std::chrono_literals;
using support::kWaitMs;
using support::ManualBox;
using support::RunUntil;
using support::Station;

namespace {

// A box whose every frame is new, so that each becomes an event: In8 counts up, frame by frame.
void EveryFrameNew(sim::Box& box) {
  auto value = std::make_shared<std::atomic<int>>(0);
  box.SetFrameHook([&box, value](const sim::FrameWritten&) {
    box.SetInput(7, {.on = false, .value = ++*value % 1024});
  });
}

// One script's connection, read line by line as the event loop turns.
class Script {
 public:
  explicit Script(const QString& path) {
    // Taken as they come: a socket that the program closes drops what it holds.
    QObject::connect(&socket_, &QLocalSocket::readyRead, [this] { Take(); });
    socket_.connectToServer(path);
  }

  bool Connected() { return socket_.waitForConnected(kWaitMs); }
  void Write(const QByteArray& bytes) { socket_.write(bytes); }
  void Request(const QByteArray& json) { Write(json + "\n"); }
  // The next reply, events before it kept aside; an empty object if none came in time.
  QJsonObject Reply() {
    QJsonObject reply;
    RunUntil(
        [&] {
          Take();
          const auto it = std::find_if(lines_.begin(), lines_.end(),
                                       [](const QJsonObject& l) { return !l.contains("event"); });
          if (it == lines_.end()) {
            return false;
          }
          reply = *it;
          lines_.erase(it);
          return true;
        },
        std::chrono::milliseconds(kWaitMs));
    return reply;
  }
  QJsonObject Ask(const QByteArray& json) {
    Request(json);
    return Reply();
  }
  // Events of this kind received so far, oldest first; taken out of the lines kept.
  std::vector<QJsonObject> Events(const QString& kind) {
    Take();
    std::vector<QJsonObject> events;
    for (auto it = lines_.begin(); it != lines_.end();) {
      if (it->value("event").toString() == kind) {
        events.push_back(*it);
        it = lines_.erase(it);
      } else {
        ++it;
      }
    }
    return events;
  }
  // Whether any line has come that was not taken out yet.
  bool Heard() {
    Take();
    return !lines_.empty();
  }
  bool Closed() const { return socket_.state() == QLocalSocket::UnconnectedState; }
  QLocalSocket& Socket() { return socket_; }

 private:
  void Take() {
    while (socket_.canReadLine()) {
      lines_.push_back(QJsonDocument::fromJson(socket_.readLine()).object());
    }
  }

  QLocalSocket socket_;
  std::vector<QJsonObject> lines_;
};

// The window connected to a box whose every frame is new, its socket listening.
struct Streaming {
  Streaming() { EveryFrameNew(box); }
  bool Up() {
    if (!server.Listen().empty()) {
      return false;
    }
    station.ConnectTo(box.Observe().path);
    return station.Connected();
  }

  sim::Box box{ManualBox()};
  Station station;
  app::AutomationServer server{station.form};
};

// Bytes the box received after `from`, keep-alive bytes left out: they are no command's.
std::vector<std::uint8_t> CommandBytes(const sim::Box& box, std::size_t from) {
  std::vector<std::uint8_t> bytes = box.ReceivedBytes();
  bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(from));
  bytes.erase(std::remove(bytes.begin(), bytes.end(), device::protocol::kKeepAlive[0]),
              bytes.end());
  return bytes;
}

}  // namespace

Q_DECLARE_METATYPE(std::vector<std::uint8_t>)

class AutomationTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void scriptDrivesTheBoxThroughTheControls();
  void socketIsTheUsersOwn();
  void runtimeFolderOnlyWhenTheUsersOwn_data();
  void runtimeFolderOnlyWhenTheUsersOwn();
  void folderOthersMayWriteIsRefused();
  void socketsNobodyListensOnAreRemoved();
  void longRequestLineClosesOnlyThatClient();
  void clientThatNeverReadsIsDropped();
  void clientThatFallsBehindForAWhileHearsEveryLineInOrder();
  void hundredClientsAtOnce();
  void clientsBeyondTheBoundAreToldAndLetGo();
  void requestsWaitBehindTheOperatorsMessageBox();
  void failedPortChangeShowsOneBox();

 private:
  QTemporaryDir runtime_;
};

void AutomationTest::initTestCase() {
  QVERIFY(runtime_.isValid());
  QVERIFY(QFile::setPermissions(runtime_.path(),
                                QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
}

void AutomationTest::scriptDrivesTheBoxThroughTheControls() {
  sim::Box box(ManualBox());
  Station station;
  app::AutomationServer server(station.form);
  QCOMPARE(server.Listen(), std::string());
  Script script(server.Where());
  QVERIFY(script.Connected());
  window::TForm1& form = station.form;

  QCOMPARE(script.Ask(R"({"op":"subscribe","events":["frame","link","log"],"id":1})"),
           (QJsonObject{{"id", 1}, {"ok", true}}));
  // While the link is down a command is refused and nothing is opened.
  QCOMPARE(script.Ask(R"({"op":"output","n":1,"on":true})")["error"].toString(),
           QString("not connected: connect first"));
  QVERIFY(!form.cbO1->isChecked());
  QCOMPARE(box.ReceivedBytes().size(), std::size_t{0});

  const QString path = QString::fromStdString(box.Observe().path);
  QCOMPARE(script.Ask(R"({"op":"connect","port":")" + path.toUtf8() + R"("})"),
           (QJsonObject{{"ok", true}}));
  QVERIFY(station.Connected());
  QCOMPARE(form.cbComm->currentText(), path);
  QCOMPARE(script.Events("link"),
           (std::vector<QJsonObject>{{{"event", "link"}, {"connected", true}, {"port", path}}}));
  const std::vector<QJsonObject> log = script.Events("log");
  QVERIFY(!log.empty());
  QCOMPARE(log.front()["line"].toString(), path + " successfully opened...");
  const std::size_t afterGreeting = box.ReceivedBytes().size();

  for (const char* request : {
           R"({"op":"output","n":3,"on":true})",
           R"({"op":"output","n":3,"on":true})",  // already on: nothing to send
           R"({"op":"power","n":3,"level":5})",
           R"({"op":"direction","n":3,"dir":"L"})",
           R"({"op":"direction","n":3,"dir":"L"})",  // already left
           R"({"op":"send","hex":"91 ff 00 b3"})",
       }) {
    QCOMPARE(script.Ask(request), (QJsonObject{{"ok", true}}));
  }
  QVERIFY(form.cbO3->isChecked());
  QCOMPARE(form.RxSlider3->value(), 5);
  QCOMPARE(form.Button12->text(), QString("L"));
  // The raw bytes leave the controls as they were, as from the command entry.
  QVERIFY(!form.cbO1->isChecked());
  QCOMPARE(form.edCommand->text(), QString());

  const QJsonObject state = script.Ask(R"({"op":"state"})");
  QCOMPARE(state["connected"], QJsonValue(true));
  QCOMPARE(state["port"], QJsonValue(path));
  QCOMPARE(state["outputs"].toArray()[2].toObject(),
           (QJsonObject{{"on", true}, {"level", 5}, {"dir", "L"}}));
  QCOMPARE(state["outputs"].toArray()[0].toObject(),
           (QJsonObject{{"on", false}, {"level", 7}, {"dir", "R"}}));

  QCOMPARE(script.Ask(R"({"op":"all_off"})"), (QJsonObject{{"ok", true}}));
  QVERIFY(!form.cbO3->isChecked());
  const std::vector<std::uint8_t> commands = {0x91, 0x04, 0xB5, 0x04, 0x94, 0x04, 0x91,
                                              0xFF, 0x00, 0xB3, 0x90, 0x04, 0x90, 0xFF};
  QTRY_COMPARE_WITH_TIMEOUT(CommandBytes(box, afterGreeting), commands, kWaitMs);

  // Inputs: the event carries what the In/Out page shows once it shows it.
  box.SetInput(3, {.on = true, .value = 185});
  QTRY_COMPARE_WITH_TIMEOUT(form.edIn4->text(), QString("185"), kWaitMs);
  QJsonObject shown;
  QVERIFY(RunUntil([&] {
    for (const QJsonObject& frame : script.Events("frame")) {
      shown = frame;
    }
    return shown["inputs"].toArray()[3].toObject()["value"].toInt() == 185;
  }));
  QCOMPARE(shown["inputs"].toArray()[3].toObject(),
           (QJsonObject{{"on", true}, {"value", 185}, {"angle", 0}}));
  QCOMPARE(shown["stop"], QJsonValue(false));

  const std::size_t beforeDisconnect = box.ReceivedBytes().size();
  QCOMPARE(script.Ask(R"({"op":"disconnect"})"), (QJsonObject{{"ok", true}}));
  QVERIFY(!station.Connected());
  QCOMPARE(script.Events("link"),
           (std::vector<QJsonObject>{{{"event", "link"}, {"connected", false}, {"port", path}}}));
  QCOMPARE(script.Ask(R"({"op":"send","hex":"91 01"})")["error"].toString(),
           QString("not connected: connect first"));
  QCOMPARE(script.Ask(R"({"op":"disconnect"})"), (QJsonObject{{"ok", true}}));
  QTest::qWait(100);
  QCOMPARE(CommandBytes(box, beforeDisconnect), (std::vector<std::uint8_t>{0x90, 0xFF}));
  QVERIFY(station.messages.texts.isEmpty());
}

void AutomationTest::socketIsTheUsersOwn() {
  Station station;
  app::AutomationServer server(station.form);
  QCOMPARE(server.Listen(), std::string());
  const std::string path = server.Where().toStdString();
  const std::string folder = runtime_.path().toStdString() + "/vantorel-automation";
  QCOMPARE(path, folder + "/vantorel-" + std::to_string(getpid()) + ".sock");

  struct stat info {};
  QCOMPARE(lstat(folder.c_str(), &info), 0);
  QVERIFY(S_ISDIR(info.st_mode));
  QCOMPARE(info.st_mode & 07777, 0700u);
  QCOMPARE(info.st_uid, getuid());
  QCOMPARE(lstat(path.c_str(), &info), 0);
  QVERIFY(S_ISSOCK(info.st_mode));
  QCOMPARE(info.st_mode & 07777, 0600u);
  QCOMPARE(info.st_uid, getuid());
}

void AutomationTest::runtimeFolderOnlyWhenTheUsersOwn_data() {
  QTest::addColumn<int>("mode");
  QTest::addColumn<bool>("nobodys");
  QTest::addColumn<bool>("used");
  QTest::newRow("own, closed to others") << 0700 << false << true;
  QTest::newRow("own, but anyone may write") << 0777 << false << false;
  QTest::newRow("own, the group may write") << 0770 << false << false;
  // Another user could rename it aside and plant a socket of theirs in its place.
  QTest::newRow("another user's, anyone may write") << 0777 << true << false;
  QTest::newRow("another user's, closed to others") << 0700 << true << false;
}

void AutomationTest::runtimeFolderOnlyWhenTheUsersOwn() {
  QFETCH(int, mode);
  QFETCH(bool, nobodys);
  QTemporaryDir runtime;
  QVERIFY(runtime.isValid());
  const QByteArray folder = runtime.path().toLocal8Bit();
  QCOMPARE(chmod(folder.constData(), static_cast<mode_t>(mode)), 0);
  if (nobodys && chown(folder.constData(), 65534, 65534) != 0) {
    QSKIP("giving a folder to another user needs root");
  }
  const QByteArray before = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", folder);
  Station station;
  app::AutomationServer server(station.form);
  const std::string why = server.Listen();
  qputenv("XDG_RUNTIME_DIR", before);
  QCOMPARE(why, std::string());
  QFETCH(bool, used);
  const QString fallback = "/tmp/vantorel-automation-" + QString::number(getuid()) + "/";
  QCOMPARE(server.Where().startsWith(runtime.path() + "/vantorel-automation/"), used);
  QCOMPARE(server.Where().startsWith(fallback), !used);
}

void AutomationTest::folderOthersMayWriteIsRefused() {
  const QString folder = runtime_.path() + "/vantorel-automation";
  QVERIFY(QDir().mkpath(folder));
  QCOMPARE(chmod(folder.toLocal8Bit().constData(), 0777), 0);
  Station station;
  app::AutomationServer server(station.form);
  const std::string why = server.Listen();
  QCOMPARE(chmod(folder.toLocal8Bit().constData(), 0700), 0);
  QCOMPARE(QString::fromStdString(why), folder + " may be written by other users");
  QCOMPARE(server.Where(), QString());
}

void AutomationTest::socketsNobodyListensOnAreRemoved() {
  const std::string folder = runtime_.path().toStdString() + "/vantorel-automation";
  QVERIFY(QDir().mkpath(QString::fromStdString(folder)));
  // A socket whose program was killed, one that still listens, and a file of another kind.
  const auto bound = [&](const std::string& name) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    (folder + "/" + name).copy(address.sun_path, sizeof address.sun_path - 1);
    unlink(address.sun_path);
    bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    return fd;
  };
  close(bound("vantorel-1.sock"));
  const int live = bound("vantorel-2.sock");
  QCOMPARE(listen(live, 1), 0);
  QFile other(QString::fromStdString(folder + "/vantorel-3.sock"));
  QVERIFY(other.open(QIODevice::WriteOnly));
  other.close();

  Station station;
  app::AutomationServer server(station.form);
  QCOMPARE(server.Listen(), std::string());
  struct stat info {};
  QCOMPARE(lstat((folder + "/vantorel-1.sock").c_str(), &info), -1);
  QCOMPARE(lstat((folder + "/vantorel-2.sock").c_str(), &info), 0);
  QCOMPARE(lstat((folder + "/vantorel-3.sock").c_str(), &info), 0);
  close(live);
  unlink((folder + "/vantorel-2.sock").c_str());
  unlink((folder + "/vantorel-3.sock").c_str());
}

void AutomationTest::longRequestLineClosesOnlyThatClient() {
  Station station;
  app::AutomationServer server(station.form);
  QCOMPARE(server.Listen(), std::string());
  Script longest(server.Where());
  Script tooLong(server.Where());
  Script other(server.Where());
  QVERIFY(longest.Connected() && tooLong.Connected() && other.Connected());

  // 65536 bytes before the line end is the most a line may hold.
  QByteArray request = R"({"op":"state","id":1})";
  request += QByteArray(65536 - request.size(), ' ');
  QCOMPARE(longest.Ask(request)["ok"], QJsonValue(true));
  tooLong.Write(request + " ");
  QVERIFY(RunUntil([&] { return tooLong.Closed(); }));
  QCOMPARE(tooLong.Reply(),
           (QJsonObject{{"ok", false}, {"error", "request line longer than 65536 bytes"}}));
  QCOMPARE(tooLong.Events("closed"),
           (std::vector<QJsonObject>{{{"event", "closed"}, {"reason", "request line too long"}}}));

  // Bad requests have their answer and change nothing for anyone.
  QCOMPARE(other.Ask("{\"op\":"),
           (QJsonObject{{"ok", false}, {"error", "malformed JSON at byte 7"}}));
  QCOMPARE(other.Ask(R"({"op":"state","id":2})")["id"], QJsonValue(2));
  QCOMPARE(longest.Ask(R"({"op":"state","id":3})")["id"], QJsonValue(3));
  QVERIFY(RunUntil([&] { return server.Clients() == 2; }));
}

void AutomationTest::clientThatNeverReadsIsDropped() {
  Streaming streaming;
  QVERIFY(streaming.Up());
  Station& station = streaming.station;
  app::AutomationServer& server = streaming.server;

  // A client that subscribes and never reads again.
  const int stuck = support::ConnectUnix(server.Where().toStdString());
  QVERIFY(stuck >= 0);
  const std::string subscribe = R"({"op":"subscribe","events":["frame","log"]})"
                                "\n";
  QCOMPARE(write(stuck, subscribe.data(), subscribe.size()),
           static_cast<ssize_t>(subscribe.size()));
  Script reader(server.Where());
  QVERIFY(reader.Connected());
  QCOMPARE(reader.Ask(R"({"op":"subscribe","events":["frame"]})"), (QJsonObject{{"ok", true}}));

  const auto start = std::chrono::steady_clock::now();
  QVERIFY(RunUntil([&] { return server.Clients() == 1; }, 30s));
  const double droppedAfter =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  qInfo("the client that never read was dropped after %.1f s", droppedAfter);

  // Reading again, much later than the program waits for a closing client, it finds what it was
  // sent before, then the reason, then the end.
  QTest::qWait(3000);
  std::string received;
  QVERIFY(RunUntil([&] {
    char buffer[65536];
    const ssize_t n = recv(stuck, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      received.append(buffer, static_cast<std::size_t>(n));
    }
    return n == 0;
  }));
  close(stuck);
  QVERIFY(received.ends_with("\n"));
  const std::size_t lastStart = received.rfind('\n', received.size() - 2) + 1;
  QCOMPARE(QString::fromStdString(received.substr(lastStart)),
           QString(R"({"event":"closed","reason":"fell behind by more than 3 s; the events it )"
                   R"(did not read are dropped"})"
                   "\n"));

  // The window and the other client went on all along.
  QVERIFY(station.Connected());
  reader.Events("frame");
  QTest::qWait(1000);
  QVERIFY(reader.Events("frame").size() >= 25);  // 50 frames a second
  QVERIFY(station.messages.texts.isEmpty());
}

void AutomationTest::clientThatFallsBehindForAWhileHearsEveryLineInOrder() {
  Streaming streaming;
  QVERIFY(streaming.Up());
  Station& station = streaming.station;
  app::AutomationServer& server = streaming.server;

  // Subscribed to the frames, it asks for the state 200 times at once and reads nothing for a
  // second: far more than its connection holds, so the program holds the rest for a while, then
  // sends it, then sends each frame as it comes again.
  const int client = support::ConnectUnix(server.Where().toStdString());
  QVERIFY(client >= 0);
  constexpr int kStates = 200;
  std::string requests = R"({"op":"subscribe","events":["frame"],"id":0})"
                         "\n";
  for (int i = 1; i <= kStates; ++i) {
    requests += R"({"op":"state","id":)" + std::to_string(i) + "}\n";
  }
  QCOMPARE(write(client, requests.data(), requests.size()), static_cast<ssize_t>(requests.size()));
  QTest::qWait(1000);

  // Then it reads slowly, two kilobytes a millisecond at most, so that frames keep coming while it
  // catches up.
  std::string received;
  const auto read = [&] {
    char buffer[2048];
    if (const ssize_t n = recv(client, buffer, sizeof buffer, MSG_DONTWAIT); n > 0) {
      received.append(buffer, static_cast<std::size_t>(n));
    }
  };
  QVERIFY(RunUntil([&] {
    read();
    return received.find(R"("id":)" + std::to_string(kStates) + ",") != std::string::npos;
  }));
  const std::size_t lastReply = received.size();
  RunUntil(
      [&] {
        read();
        return false;
      },
      1s);
  close(client);

  std::vector<int> ids;
  std::vector<int> counts;  // In8 of each frame, which counts up by one a frame
  std::size_t framesAfter = 0;
  for (std::size_t start = 0, end; (end = received.find('\n', start)) != std::string::npos;
       start = end + 1) {
    const QByteArray line = QByteArray::fromStdString(received.substr(start, end - start));
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    QVERIFY2(!object.isEmpty(), line.left(200).constData());
    if (object.contains("id")) {
      ids.push_back(object["id"].toInt());
    } else {
      QCOMPARE(object["event"].toString(), QString("frame"));
      counts.push_back(object["inputs"].toArray()[7].toObject()["value"].toInt());
      framesAfter += start >= lastReply ? 1 : 0;
    }
  }
  std::vector<int> expected(kStates + 1);
  std::iota(expected.begin(), expected.end(), 0);
  QCOMPARE(ids, expected);
  for (std::size_t i = 1; i < counts.size(); ++i) {
    QVERIFY2(counts[i] == (counts[i - 1] + 1) % 1024,
             qPrintable(QString("frame %1 after %2").arg(counts[i]).arg(counts[i - 1])));
  }
  QVERIFY(counts.size() >= 75);  // 50 frames a second
  QVERIFY(framesAfter >= 25);
  QVERIFY(station.messages.texts.isEmpty());
}

void AutomationTest::hundredClientsAtOnce() {
  Streaming streaming;
  QVERIFY(streaming.Up());
  Station& station = streaming.station;
  app::AutomationServer& server = streaming.server;

  constexpr int kClients = 100;
  std::vector<std::unique_ptr<Script>> scripts;
  for (int i = 0; i < kClients; ++i) {
    scripts.push_back(std::make_unique<Script>(server.Where()));
  }
  // More than the system's backlog of connections not yet accepted: the later ones retry.
  QVERIFY(RunUntil([&] {
    return std::all_of(scripts.begin(), scripts.end(), [](const auto& script) {
      return script->Socket().state() == QLocalSocket::ConnectedState;
    });
  }));
  for (int i = 0; i < kClients; ++i) {
    scripts[static_cast<std::size_t>(i)]->Request(
        QByteArray(R"({"op":"subscribe","events":["frame"],"id":)") + QByteArray::number(i) + "}");
  }
  for (int i = 0; i < kClients; ++i) {
    QCOMPARE(scripts[static_cast<std::size_t>(i)]->Reply(), (QJsonObject{{"id", i}, {"ok", true}}));
  }
  QCOMPARE(server.Clients(), std::size_t{kClients});
  // Each hears the frames, at the line's rate of 50 a second.
  QTest::qWait(500);
  for (auto& script : scripts) {
    script->Events("frame");
  }
  QTest::qWait(1000);
  for (auto& script : scripts) {
    QVERIFY(script->Events("frame").size() >= 25);
  }
  QCOMPARE(server.Clients(), std::size_t{kClients});
  QVERIFY(station.Connected());
}

void AutomationTest::clientsBeyondTheBoundAreToldAndLetGo() {
  Station station;
  app::AutomationServer server(station.form);
  QCOMPARE(server.Listen(), std::string());
  constexpr std::size_t kBound = app::AutomationConnections::kMaxClients;
  std::vector<std::unique_ptr<Script>> scripts;
  for (std::size_t i = 0; i < kBound; ++i) {
    scripts.push_back(std::make_unique<Script>(server.Where()));
  }
  QVERIFY(RunUntil([&] { return server.Clients() == kBound; }));
  std::vector<std::unique_ptr<Script>> beyond;
  for (int i = 0; i < 3; ++i) {
    beyond.push_back(std::make_unique<Script>(server.Where()));
  }
  for (auto& script : beyond) {
    QVERIFY(RunUntil([&] { return script->Closed(); }));
    QCOMPARE(
        script->Events("closed"),
        (std::vector<QJsonObject>{
            {{"event", "closed"}, {"reason", "too many clients: 256 are connected already"}}}));
  }
  QCOMPARE(server.Clients(), kBound);
  // One leaves: the next is served.
  scripts.pop_back();
  QVERIFY(RunUntil([&] { return server.Clients() == kBound - 1; }));
  Script next(server.Where());
  QCOMPARE(next.Ask(R"({"op":"state","id":7})")["id"], QJsonValue(7));
  QCOMPARE(scripts.front()->Ask(R"({"op":"state","id":8})")["id"], QJsonValue(8));
}

void AutomationTest::requestsWaitBehindTheOperatorsMessageBox() {
  Station station;
  app::AutomationServer server(station.form);
  QCOMPARE(server.Listen(), std::string());
  Script script(server.Where());
  QVERIFY(script.Connected());
  QCOMPARE(script.Ask(R"({"op":"state","id":1})")["id"], QJsonValue(1));

  // The operator's click on Connect fails; while its box is up, a script asks to connect
  // elsewhere. A modal dialog stands for the box, whose nested event loop the wait turns.
  bool answeredMeanwhile = true;
  QString portMeanwhile;
  station.messages.during = [&] {
    if (station.messages.texts.size() > 1) {
      return;  // a box that was not awaited
    }
    QDialog box;
    box.setModal(true);
    box.show();
    script.Request(R"({"op":"connect","port":"/dev/vantorel-other","id":2})");
    RunUntil([] { return false; }, 500ms);
    answeredMeanwhile = script.Heard();
    portMeanwhile = station.form.cbComm->currentText();
    box.close();
  };
  station.ConnectTo("/dev/vantorel-no-such-port");
  QVERIFY(!answeredMeanwhile);
  QCOMPARE(portMeanwhile, QString("/dev/vantorel-no-such-port"));
  station.messages.during = {};
  // Then it is carried out: its own failure has its own box and answer.
  const QJsonObject reply = script.Reply();
  QCOMPARE(reply["id"], QJsonValue(2));
  QCOMPARE(reply["error"].toString(), QString("Could not open serial port"));
  QCOMPARE(station.form.cbComm->currentText(), QString("/dev/vantorel-other"));
  QCOMPARE(station.messages.texts.size(), 2);
}

void AutomationTest::failedPortChangeShowsOneBox() {
  sim::Box box(ManualBox());
  Station station;
  app::AutomationServer server(station.form);
  QCOMPARE(server.Listen(), std::string());
  station.ConnectTo(box.Observe().path);
  QVERIFY(station.Connected());
  Script script(server.Where());
  QVERIFY(script.Connected());

  QCOMPARE(script.Ask(R"({"op":"connect","port":"/dev/vantorel-no-such-port"})"),
           (QJsonObject{{"ok", false}, {"error", "Could not open serial port"}}));
  QCOMPARE(station.messages.texts, QStringList{"Could not open serial port"});
  QVERIFY(!station.Connected());
}

QTEST_MAIN(AutomationTest)
#include "AutomationTest.moc"
