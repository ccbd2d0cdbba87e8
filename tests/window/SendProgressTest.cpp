// SPDX-License-Identifier: GPL-3.0-or-later
// A send the port does not take at once, as the In/Out page shows it: its progress beside Send,
// the Cancel button, and each way it can end. The window on fakes; the port's room stands for its
// output buffer.

#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "tests/support/WindowOnFakes.h"
#include "window/Main.h"
#include "window/SendProgress.h"

using support::WindowOnFakes;

class SendProgressTest : public QObject {
  Q_OBJECT

 private slots:
  void showsTheBytesSentOfTheBytesAsked();
  void endsEachWay_data();
  void endsEachWay();
};

namespace {

// 5000 bytes typed in hex, sent with a click while the port takes 1000.
void SendFiveThousand(WindowOnFakes& rig) {
  rig.port.room = 1000;
  rig.form->edCommand->setText(QString("a5 ").repeated(5000));
  QTest::mouseClick(rig.form->btnSend, Qt::LeftButton);
}

}  // namespace

void SendProgressTest::showsTheBytesSentOfTheBytesAsked() {
  WindowOnFakes rig;
  rig.form->show();
  QVERIFY(QTest::qWaitForWindowExposed(rig.form.get()));
  rig.Connect();
  window::SendProgress* progress = rig.form->sendProgress;
  QVERIFY(!progress->isVisible());

  SendFiveThousand(rig);
  QVERIFY(progress->isVisible());
  QCOMPARE(progress->Bar()->text(), QString("1000 of 5000"));
  QCOMPARE(progress->Bar()->toolTip(), QString("1000 of 5000 bytes sent"));
  QCOMPARE(progress->Bar()->value(), 200);

  // An output click waits behind the send and counts with it.
  rig.form->cbO1->setChecked(true);
  rig.port.room = 1500;
  rig.timers.Write().Fire();
  QCOMPARE(progress->Bar()->toolTip(), QString("2500 of 5002 bytes sent"));
  // Inside the page, clear of the entry and its button.
  QVERIFY(rig.form->TabSheet2->rect().contains(progress->geometry()));
  QVERIFY(!progress->geometry().intersects(rig.form->btnSend->geometry()));
}

using Ending = std::function<void(WindowOnFakes&)>;

void SendProgressTest::endsEachWay_data() {
  QTest::addColumn<Ending>("end");
  QTest::addColumn<QString>("logLine");  // the last line of the log; empty: none is added
  QTest::addColumn<QStringList>("messages");
  QTest::addColumn<int>("bytesOut");  // of the 5000

  QTest::newRow("drained") << Ending([](WindowOnFakes& rig) {
    rig.port.room = SIZE_MAX;
    rig.timers.Write().Fire();
  }) << QString() << QStringList()
                           << 5000;
  QTest::newRow("cancelled") << Ending([](WindowOnFakes& rig) {
    QTest::mouseClick(rig.form->sendProgress->CancelButton(), Qt::LeftButton);
    rig.port.room = SIZE_MAX;
    rig.timers.Write().Fire();
  }) << "Send cancelled: 1000 of 5000 bytes sent"
                             << QStringList() << 1000;
  QTest::newRow("stalled") << Ending([](WindowOnFakes& rig) {
    rig.clock.Advance(4000);  // two seconds beyond the line time of the 1000 bytes taken
    rig.timers.Write().Fire();
  }) << "Send error: 1000 of 5000 bytes sent"
                           << QStringList{"Send error"} << 1000;
  QTest::newRow("disconnected") << Ending([](WindowOnFakes& rig) {
    QTest::mouseClick(rig.form->Button2, Qt::LeftButton);
  }) << "Send dropped at disconnect: 1000 of 5000 bytes sent"
                                << QStringList() << 1000;
}

void SendProgressTest::endsEachWay() {
  QFETCH(Ending, end);
  QFETCH(QString, logLine);
  QFETCH(QStringList, messages);
  QFETCH(int, bytesOut);

  WindowOnFakes rig;
  rig.form->show();
  QVERIFY(QTest::qWaitForWindowExposed(rig.form.get()));
  rig.Connect();
  const std::size_t before = rig.port.writes.size();
  const QStringList logBefore = rig.Log();
  SendFiveThousand(rig);
  end(rig);

  QVERIFY(!rig.form->sendProgress->isVisible());
  QCOMPARE(rig.Log().mid(logBefore.size()),
           logLine.isEmpty() ? QStringList() : QStringList{logLine});
  QCOMPARE(rig.messages.texts, messages);
  device::ByteString out = rig.port.WrittenAfter(before);
  if (rig.port.calls.back() == "close") {
    out.resize(out.size() - 2);  // the closing command
  }
  QCOMPARE(out, device::ByteString(static_cast<std::size_t>(bytesOut), 0xA5));
}

QTEST_MAIN(SendProgressTest)
#include "SendProgressTest.moc"
