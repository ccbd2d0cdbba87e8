// SPDX-License-Identifier: GPL-3.0-or-later
// The window while its link reconnects by itself, and while the operator's Connect holds it, the
// link on the fakes: the bar's note instead of a message box, the button that stops the
// attempts, a recording that goes on through the gap, and "Connecting…" with a busy cursor.

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "tests/support/ScratchFolder.h"
#include "tests/support/WindowOnFakes.h"
#include "window/BarNote.h"
#include "window/Main.h"

using support::WindowOnFakes;

namespace {

// The window connected with Reconnect ticked and recording to `recordTo` (unless empty), and
// then the box falls silent: the watchdog has taken the link down.
struct LostWindow : WindowOnFakes {
  explicit LostWindow(const std::string& recordTo = {}) {
    form->cbReconnect->setChecked(true);
    Connect();
    if (!recordTo.empty()) {
      form->StartRecording(QString::fromStdString(recordTo));
    }
    form->OutputOn(2)->setChecked(true);
    timers.Run(1001);
  }
};

}  // namespace

class ReconnectWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void lostLinkShowsTheNoteAndComesBackWithoutABox();
  void attemptsThatFailStayQuietInTheBar();
  void theStableNameIsFollowedAndShown();
  void stoppingTheAttempts_data();
  void stoppingTheAttempts();
  void connectShowsConnectingWithABusyCursor_data();
  void connectShowsConnectingWithABusyCursor();
};

void ReconnectWindowTest::lostLinkShowsTheNoteAndComesBackWithoutABox() {
  support::ScratchFolder folder;
  LostWindow rig(folder.File("run.csv"));
  QVERIFY(rig.messages.texts.isEmpty());
  QVERIFY(rig.form->Recording());
  // As on any loss: outputs off, In/Out page off, the link's line in the log.
  QVERIFY(!rig.form->OutputOn(2)->isChecked());
  QVERIFY(!rig.form->TabSheet2->isEnabled());
  QCOMPARE(window::Tag(rig.form->Button2), 0);
  QVERIFY(rig.Log().contains("Lost contact with the Lego Control Box!"));
  // But the button stops the attempts, and the note says what goes on.
  QCOMPARE(rig.form->Button2->text(), "Disconnect");
  QVERIFY(rig.form->lblLink->isVisibleTo(rig.form.get()));
  QVERIFY2(QRegularExpression("^Lost contact at \\d\\d:\\d\\d:\\d\\d, reconnecting…$")
               .match(rig.form->lblLink->toolTip())
               .hasMatch(),
           qPrintable(rig.form->lblLink->toolTip()));

  rig.port.greetingReplies.push_back(fakes::Bytes("$$$"));
  rig.timers.Run(1100);

  QCOMPARE(window::Tag(rig.form->Button2), 1);
  QVERIFY(rig.form->TabSheet2->isEnabled());
  QVERIFY(rig.messages.texts.isEmpty());
  QVERIFY(rig.form->Recording());
  QVERIFY2(QRegularExpression("^Reconnected at \\d\\d:\\d\\d:\\d\\d after \\d+\\.\\d s$")
               .match(rig.form->lblLink->toolTip())
               .hasMatch(),
           qPrintable(rig.form->lblLink->toolTip()));
  QVERIFY(rig.form->lblLink->isVisibleTo(rig.form.get()));
  QTest::mouseClick(rig.form->lblLink, Qt::LeftButton);
  QVERIFY(!rig.form->lblLink->isVisibleTo(rig.form.get()));
}

void ReconnectWindowTest::attemptsThatFailStayQuietInTheBar() {
  LostWindow rig;
  // A port that is gone, then a box that does not answer: each attempt logs as Connect does.
  rig.port.openResult.opened = false;
  rig.timers.Run(2500);
  rig.port.openResult.opened = true;
  rig.timers.Run(2500);
  QCOMPARE(rig.Log().count("Can't create serial port handle"), 2);
  QVERIFY(rig.Log().contains("Lego Control Box is not responding."));
  QVERIFY(rig.messages.texts.isEmpty());
  QVERIFY(rig.form->lblLink->toolTip().startsWith("Lost contact at "));
  QCOMPARE(rig.form->Button2->text(), "Disconnect");
}

void ReconnectWindowTest::theStableNameIsFollowedAndShown() {
  WindowOnFakes rig;
  rig.form->cbReconnect->setChecked(true);
  rig.form->cbComm->setEditText("ttyUSB0");
  rig.port.stableName = "/dev/serial/by-id/usb-Lego_Box-if00-port0";
  rig.Connect();
  rig.timers.Run(1001);

  QCOMPARE(rig.form->cbComm->currentText(), "/dev/serial/by-id/usb-Lego_Box-if00-port0");
  QVERIFY(rig.form->lblLink->toolTip().endsWith(
      "reconnecting… (following /dev/serial/by-id/usb-Lego_Box-if00-port0)"));
  QVERIFY(rig.form->Reconnecting());  // showing the name did not count as a change of port
  rig.port.greetingReplies.push_back(fakes::Bytes("$$$"));
  rig.timers.Run(1100);
  QCOMPARE(window::Tag(rig.form->Button2), 1);
  QCOMPARE(rig.port.opened.back(), "/dev/serial/by-id/usb-Lego_Box-if00-port0");
}

void ReconnectWindowTest::stoppingTheAttempts_data() {
  QTest::addColumn<int>("how");
  QTest::newRow("Disconnect clicked") << 0;
  QTest::newRow("another port typed") << 1;
  QTest::newRow("Reconnect unticked") << 2;
}

void ReconnectWindowTest::stoppingTheAttempts() {
  QFETCH(int, how);
  support::ScratchFolder folder;
  LostWindow rig(folder.File("run.csv"));
  switch (how) {
    case 0:
      QTest::mouseClick(rig.form->Button2, Qt::LeftButton);
      break;
    case 1:
      rig.form->cbComm->setEditText("COM2");
      break;
    default:
      rig.form->cbReconnect->setChecked(false);
      break;
  }
  const std::size_t opens = rig.port.opened.size();
  rig.port.greetingReplies.push_back(fakes::Bytes("$$$"));
  rig.timers.Run(3000);

  QCOMPARE(rig.port.opened.size(), opens);
  QCOMPARE(rig.form->Button2->text(), "Connect");
  QVERIFY(!rig.form->Reconnecting());
  QVERIFY(!rig.form->lblLink->isVisibleTo(rig.form.get()));
  QVERIFY(!rig.form->Recording());  // the gap has become the end
  QVERIFY(rig.messages.texts.isEmpty());
}

void ReconnectWindowTest::connectShowsConnectingWithABusyCursor_data() {
  QTest::addColumn<bool>("opens");
  QTest::addColumn<QString>("answer");
  QTest::addColumn<QString>("caption");
  QTest::newRow("box answers") << true << "$$$"
                               << "Disconnect";
  QTest::newRow("box silent") << true << ""
                              << "Connect";
  QTest::newRow("port does not open") << false << "$$$"
                                      << "Connect";
}

void ReconnectWindowTest::connectShowsConnectingWithABusyCursor() {
  QFETCH(bool, opens);
  QFETCH(QString, answer);
  WindowOnFakes rig;
  rig.port.openResult.opened = opens;
  // Seen from inside the handshake, by the log lines it writes and the box it shows.
  QStringList captions;
  QList<bool> busy;
  QObject::connect(rig.form.get(), &window::TForm1::LogAppended, [&] {
    captions << rig.form->Button2->text();
    busy << (QApplication::overrideCursor() != nullptr);
  });
  QList<bool> busyAtMessage;
  rig.messages.during = [&] { busyAtMessage << (QApplication::overrideCursor() != nullptr); };

  rig.Connect(answer.toLatin1().constData());

  QCOMPARE(captions.first(), "Connecting…");
  QCOMPARE(busy.first(), true);
  QCOMPARE(busyAtMessage, QList<bool>(rig.messages.texts.size(), false));
  QCOMPARE(rig.messages.texts.isEmpty(), opens && !answer.isEmpty());
  QTEST(rig.form->Button2->text(), "caption");
  QVERIFY(QApplication::overrideCursor() == nullptr);
}

QTEST_MAIN(ReconnectWindowTest)
#include "ReconnectWindowTest.moc"
