// SPDX-License-Identifier: GPL-3.0-or-later
// The window on the real serial layer while a long send drains: a million bytes to the box on a
// pseudo-terminal that reads 250,000 bytes a second (a real line at 9600 baud takes 960, which
// would make this seventeen minutes), while the box plays a frame every 20 ms. The window goes on
// painting and showing frames throughout, and the send's progress is on the In/Out page.

#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <chrono>

#include "tests/e2e/Station.h"
#include "tests/fakes/Fakes.h"
#include "tests/support/FrameBuilder.h"
#include "tests/support/PaintSpy.h"
#include "tests/support/PtyBox.h"
#include "tests/support/Pulse.h"
#include "window/SendProgress.h"

class SendWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void aMillionBytesGoOutWhileTheWindowPaintsAndShowsFrames();
};

void SendWindowTest::aMillionBytesGoOutWhileTheWindowPaintsAndShowsFrames() {
  support::PtyBox box(fakes::Bytes("$$$"));
  support::Station station;
  station.form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&station.form));
  station.ConnectTo(box.SlavePath());
  QVERIFY(station.Connected());
  QVERIFY(box.ReadExactly(device::protocol::kGreeting.size(), std::chrono::seconds(5)).size() ==
          device::protocol::kGreeting.size());

  // In1 reads 0 and 4 in turn.
  unsigned played = 0;
  QTimer player;
  connect(&player, &QTimer::timeout, [&] {
    box.Write(framebuilder::FrameWith(0, {static_cast<std::uint8_t>(++played % 2), 0x00}));
  });
  player.start(20);
  int shown = 0;
  connect(station.form.edIn1, &QLineEdit::textChanged, [&] { ++shown; });

  box.SetDrainRate(250000);
  device::ByteString payload(1000000);
  for (std::size_t i = 0; i < payload.size(); ++i) {
    payload[i] = static_cast<std::uint8_t>(i % 251);
  }
  support::Pulse pulse;
  window::SendProgress* progress = station.form.sendProgress;
  support::PaintSpy paints(progress->Bar());
  station.form.SendCommand(payload);
  QVERIFY(progress->isVisible());

  QTRY_VERIFY_WITH_TIMEOUT(!progress->isVisible(), 30000);
  qInfo("The window was held for %lld ms at most", pulse.LongestMs());
  QVERIFY(paints.paints > 10);
  QVERIFY2(shown > 50, qPrintable(QString::number(shown)));
  QVERIFY(station.messages.texts.isEmpty());
  QVERIFY(station.Connected());
  QCOMPARE(box.ReadExactly(payload.size(), std::chrono::seconds(10)), payload);
}

QTEST_MAIN(SendWindowTest)
#include "SendWindowTest.moc"
