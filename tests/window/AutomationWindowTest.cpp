// SPDX-License-Identifier: GPL-3.0-or-later
// The automation socket's commands on the window whose link runs on fakes: what a failure of the
// link makes of a reply, and a message box's nested event loop holding other clients' requests
// back while a command waits for it. Clients on the socket in the same process, in a scratch
// $XDG_RUNTIME_DIR.

#include <QCheckBox>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocalSocket>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <array>
#include <memory>

#include "app/AutomationCommands.h"
#include "app/AutomationServer.h"
#include "tests/support/FrameBuilder.h"
#include "tests/support/RunUntil.h"
#include "tests/support/WindowOnFakes.h"
#include "window/Main.h"
#include "window/PowerSlider.h"

using support::RunUntil;
using support::WindowOnFakes;

namespace {

QJsonObject ReadReply(QLocalSocket& socket) {
  if (!RunUntil([&] { return socket.canReadLine(); })) {
    return {};
  }
  return QJsonDocument::fromJson(socket.readLine()).object();
}

}  // namespace

class AutomationWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void stateIsWhatTheWindowWasGiven();
  void sendThePortCannotTakeYetRepliesAtOnce();
  void failedConnectSaysWhy();
  void messageBoxHoldsOtherRequestsBack();
  void endpointShownInTheBar();

 private:
  QTemporaryDir runtime_;
};

void AutomationWindowTest::initTestCase() {
  QVERIFY(runtime_.isValid());
  QVERIFY(QFile::setPermissions(runtime_.path(),
                                QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
}

// A script reads the frame the In/Out page is given, also while another page is up, and the
// outputs as the operator set them.
void AutomationWindowTest::stateIsWhatTheWindowWasGiven() {
  WindowOnFakes rig;
  app::AutomationCommands commands(*rig.form);
  rig.Connect();
  window::TForm1& f = *rig.form;
  f.PageControl1->setCurrentWidget(f.TabSheet1);
  std::array<framebuilder::Record, 8> records{};
  records[3] = {0x2E, 0x41};  // on, 185, one step down from 0
  records[6] = {0x80, 0x05};  // off, 512, one step up
  rig.Feed(framebuilder::Frame(0x10, records));
  f.RxSlider3->setValue(2);
  f.Button15->click();
  f.cbO8->setChecked(true);

  const automation::State state = commands.ReadState();
  QVERIFY(state.connected);
  QCOMPARE(state.port, std::string("COM1"));
  QVERIFY(state.in.stop);
  QCOMPARE(state.in.inputs[3], (device::Input{.on = true, .value = 185, .angle = 15}));
  QCOMPARE(state.in.inputs[6], (device::Input{.on = false, .value = 512, .angle = 1}));
  QCOMPARE(state.outputs[2].level, 2);
  QCOMPARE(state.outputs[5].dir, device::dirLeft);
  QCOMPARE(state.outputs[4].dir, device::dirRight);
  QVERIFY(state.outputs[7].on);
  QVERIFY(!state.outputs[6].on);

  // What the page shows once it is up is what the script read.
  f.PageControl1->setCurrentWidget(f.TabSheet2);
  const std::array<QCheckBox*, 8> on = {f.cbIn1, f.cbIn2, f.cbIn3, f.cbIn4,
                                        f.cbIn5, f.cbIn6, f.cbIn7, f.cbIn8};
  const std::array<QLineEdit*, 8> value = {f.edIn1, f.edIn2, f.edIn3, f.edIn4,
                                           f.edIn5, f.edIn6, f.edIn7, f.edIn8};
  const std::array<QLineEdit*, 8> angle = {f.edInA1, f.edInA2, f.edInA3, f.edInA4,
                                           f.edInA5, f.edInA6, f.edInA7, f.edInA8};
  for (std::size_t i = 0; i < 8; ++i) {
    QCOMPARE(on[i]->isChecked(), state.in.inputs[i].on);
    QCOMPARE(value[i]->text(), QString::number(state.in.inputs[i].value));
    QCOMPARE(angle[i]->text(), QString::number(state.in.inputs[i].angle));
  }
  QCOMPARE(f.cbStopInd->isChecked(), state.in.stop);

  // Asked for the direction it has, the button is left alone and nothing is sent.
  const std::size_t before = rig.port.writes.size();
  QCOMPARE(commands.Run(automation::DirectionRequest{.n = 6, .dir = device::dirLeft}),
           std::string());
  QCOMPARE(rig.port.writes.size(), before);
  QCOMPARE(commands.Run(automation::AllOffRequest{}), std::string());
  QVERIFY(!f.cbO8->isChecked());
  QCOMPARE(rig.port.WrittenAfter(before), (device::ByteString{0x90, 0x80, 0x90, 0xFF}));
}

void AutomationWindowTest::sendThePortCannotTakeYetRepliesAtOnce() {
  WindowOnFakes rig;
  app::AutomationCommands commands(*rig.form);
  rig.Connect();
  QVERIFY(commands.Connected());
  const std::size_t before = rig.port.writes.size();

  // The reply does not wait for the port: the rest goes out as it drains, or fails later.
  rig.port.room = 1;
  QCOMPARE(commands.Run(automation::SendRequest{.bytes = {0x91, 0x02}}), std::string());
  QCOMPARE(rig.port.WrittenAfter(before), (device::ByteString{0x91}));
  QVERIFY(rig.messages.texts.isEmpty());
  rig.clock.Advance(3000);  // more than two seconds beyond the line time of the byte taken
  rig.timers.Write().Fire();
  QCOMPARE(rig.messages.texts, QStringList{"Send error"});

  rig.port.room = SIZE_MAX;
  QCOMPARE(commands.Run(automation::OutputRequest{.n = 2, .on = true}), std::string());
  QCOMPARE(rig.port.WrittenAfter(before), (device::ByteString{0x91, 0x91, 0x02}));
}

void AutomationWindowTest::failedConnectSaysWhy() {
  WindowOnFakes rig;
  app::AutomationCommands commands(*rig.form);
  rig.port.openResult = {.opened = false, .detail = {}, .reason = {}};
  QCOMPARE(commands.Run(automation::ConnectRequest{.hasPort = true, .port = "ttyUSB7"}),
           std::string("Could not open serial port"));
  QCOMPARE(rig.form->cbComm->currentText(), QString("ttyUSB7"));
  QCOMPARE(rig.port.opened, (std::vector<std::string>{"ttyUSB7"}));
  QVERIFY(!commands.Connected());
  // A box that never answers: five greetings, one message box.
  rig.port.openResult = {.opened = true, .detail = {}, .reason = {}};
  rig.form->cbComm->setEditText("COM2");
  QCOMPARE(commands.Run(automation::ConnectRequest{}),
           std::string("No contact with the Lego Brick"));
  QCOMPARE(rig.messages.texts,
           (QStringList{"Could not open serial port", "No contact with the Lego Brick"}));
}

void AutomationWindowTest::messageBoxHoldsOtherRequestsBack() {
  WindowOnFakes rig;
  app::AutomationServer server(*rig.form);
  QCOMPARE(server.Listen(), std::string());
  QLocalSocket first;
  QLocalSocket second;
  first.connectToServer(server.Where());
  second.connectToServer(server.Where());
  QVERIFY(first.waitForConnected(1000) && second.waitForConnected(1000));
  rig.port.openResult = {.opened = false, .detail = {}, .reason = {}};

  // While the box is open, the event loop turns: the second client's request arrives and waits.
  bool secondAnsweredDuringTheBox = true;
  rig.messages.during = [&] {
    second.write("{\"op\":\"state\",\"id\":2}\n");
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    secondAnsweredDuringTheBox = second.canReadLine();
  };
  first.write("{\"op\":\"connect\",\"id\":1}\n");
  QCOMPARE(ReadReply(first),
           (QJsonObject{{"id", 1}, {"ok", false}, {"error", "Could not open serial port"}}));
  QVERIFY(!secondAnsweredDuringTheBox);
  const QJsonObject state = ReadReply(second);
  QCOMPARE(state["id"], QJsonValue(2));
  QCOMPARE(state["connected"], QJsonValue(false));
}

void AutomationWindowTest::endpointShownInTheBar() {
  WindowOnFakes rig;
  const QString path = "/run/user/1000/vantorel-automation/vantorel-123456.sock";
  rig.form->ShowAutomationEndpoint(path);
  const auto* note = rig.form->findChild<QLabel*>("lblAutomation");
  QVERIFY(note != nullptr);
  QCOMPARE(note->toolTip(), "Scripts reach this window at " + path);
  rig.form->resize(1200, 456);
  rig.form->show();
  QVERIFY(QTest::qWaitForWindowExposed(rig.form.get()));
  QTRY_COMPARE(note->text(), "Automation: " + path);
  // Beside the port box, never over it, and within the bar however narrow the window.
  QVERIFY(note->x() > rig.form->cbComm->geometry().right());
  rig.form->resize(420, 456);
  QTRY_VERIFY(note->text().contains(QChar(0x2026)));
  QVERIFY(note->geometry().right() < rig.form->Panel1->width());
  QVERIFY(note->text().endsWith(".sock"));
}

QTEST_MAIN(AutomationWindowTest)
#include "AutomationWindowTest.moc"
