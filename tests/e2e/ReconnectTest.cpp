// SPDX-License-Identifier: GPL-3.0-or-later
// The real window with Reconnect ticked, on the real serial layer and Qt timers, against the
// simulated box on a pseudo-terminal that hangs up or falls silent and comes back. The port is
// opened by a link in a scratch folder, which the test moves to the box's fresh terminal after a
// hang-up as the simulator moves its own links; or, as a USB adapter's /dev/serial/by-id name,
// the link is the stable name of the terminal the operator opened by its own path.

#include <unistd.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <string>

#include "announce/AnnouncedPorts.h"
#include "record/Recording.h"
#include "sim/Box.h"
#include "tests/e2e/Station.h"
#include "tests/support/ScratchFolder.h"
#include "window/BarNote.h"
#include "window/Main.h"

using Clock = std::chrono::steady_clock;
using support::kWaitMs;
using support::ManualBox;
using support::Station;

namespace {

// The box, its port's link in a scratch folder, and the window with Reconnect ticked, connected
// through the link (or, with `stable`, through the terminal's own path, the link in the folder the
// port looks for stable names in) and recording.
struct Rig {
  explicit Rig(bool stable)
      : link(folder.File("usb-Lego_Control_Box-if00-port0")),
        station(stable ? folder.Path().string() : folder.File("none")) {
    if (!announce::PlaceLink(link, box.Observe().path)) {
      throw std::runtime_error("no link");
    }
    // The link goes with the terminal, as the simulator's and the system's links do: once it is
    // closed, its number is free for another program's terminal.
    box.SetHangUpHook([this] { ::unlink(link.c_str()); });
    station.form.cbReconnect->setChecked(true);
    station.ConnectTo(stable ? box.Observe().path : link);
    station.form.StartRecording(QString::fromStdString(folder.File("run.csv")));
  }

  bool Frames(std::uint64_t count) {
    const std::uint64_t from = box.Observe().counters.frames;
    return box.WaitUntil([&](const sim::Snapshot& s) { return s.counters.frames >= from + count; },
                         std::chrono::milliseconds(kWaitMs));
  }
  bool Up() const { return window::Tag(station.form.Button2) == 1; }
  QString Note() const {
    return station.form.lblLink->isVisibleTo(&station.form) ? station.form.lblLink->toolTip()
                                                            : QString();
  }
  // Back on a fresh terminal after a hang-up, and the link moved to it.
  void Resume() {
    box.Resume();
    if (!announce::PlaceLink(link, box.Observe().path)) {
      throw std::runtime_error("link not moved");
    }
  }

  support::ScratchFolder folder;
  std::string link;
  sim::Box box{ManualBox()};
  Station station;
};

}  // namespace

class ReconnectTest : public QObject {
  Q_OBJECT

 private slots:
  void boxComesBack_data();
  void boxComesBack();
  void disconnectStopsTheAttempts();
};

void ReconnectTest::boxComesBack_data() {
  QTest::addColumn<bool>("hangUp");
  QTest::addColumn<int>("awayMs");
  QTest::addColumn<bool>("stable");
  QTest::newRow("hang-up, back at once") << true << 0 << false;
  QTest::newRow("silent, back at once") << false << 0 << false;
  QTest::newRow("hang-up, back after 5 s") << true << 5000 << false;
  QTest::newRow("hang-up, followed by its stable name") << true << 0 << true;
}

void ReconnectTest::boxComesBack() {
  QFETCH(bool, hangUp);
  QFETCH(int, awayMs);
  QFETCH(bool, stable);
  Rig rig(stable);
  QVERIFY(rig.Up());
  rig.box.SetInput(2, {.on = false, .value = 300});
  QVERIFY(rig.Frames(5));

  if (hangUp) {
    QTest::qWait(50);  // the last frame read before the line goes
    rig.box.HangUp();
  } else {
    rig.box.GoSilent();
  }
  QTRY_VERIFY_WITH_TIMEOUT(rig.station.Log().contains("Lost contact with the Lego Control Box!"),
                           kWaitMs);
  QVERIFY(rig.Note().startsWith("Lost contact at "));
  QCOMPARE(rig.Note().endsWith("(following " + QString::fromStdString(rig.link) + ")"), stable);
  QCOMPARE(rig.station.form.Button2->text(), "Disconnect");
  QTest::qWait(std::max(awayMs, 1500));  // an attempt or more in the gap

  const auto back = Clock::now();
  rig.box.SetInput(2, {.on = false, .value = 700});
  if (hangUp) {
    rig.Resume();
  } else {
    rig.box.Resume();
  }
  QTRY_VERIFY_WITH_TIMEOUT(rig.Up(), kWaitMs);
  const auto delay = Clock::now() - back;
  qInfo(
      "reconnected %lld ms after the box came back",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(delay).count()));
  QVERIFY(rig.Note().startsWith("Reconnected at "));
  QCOMPARE(rig.station.form.cbComm->currentText(), QString::fromStdString(rig.link));
  QTRY_COMPARE_WITH_TIMEOUT(rig.station.form.edIn3->text(), QString("700"), kWaitMs);

  // No box piled up, and the recording went on through the gap.
  QVERIFY2(rig.station.messages.texts.isEmpty(), qPrintable(rig.station.messages.texts.join("; ")));
  QVERIFY(rig.station.form.Recording());
  rig.station.form.StopRecording();
  record::Reading reading;
  QTRY_VERIFY_WITH_TIMEOUT((reading = record::ReadRecordingFile(rig.folder.File("run.csv")),
                            !reading.rows.empty() && reading.rows.back().inputs[2].value == 700),
                           kWaitMs);
  QVERIFY(reading.error.empty());
  std::int64_t gap = 0;
  for (std::size_t i = 1; i < reading.rows.size(); ++i) {
    gap = std::max(gap, reading.rows[i].elapsedMs - reading.rows[i - 1].elapsedMs);
  }
  QVERIFY2(gap > 1000 + awayMs, qPrintable(QString("the widest gap %1 ms").arg(gap)));
  QCOMPARE(reading.rows.front().inputs[2].value, 300);
}

void ReconnectTest::disconnectStopsTheAttempts() {
  Rig rig(false);
  QVERIFY(rig.Up());
  rig.box.HangUp();
  QTRY_VERIFY_WITH_TIMEOUT(rig.station.form.Reconnecting(), kWaitMs);
  QTest::qWait(1200);  // an attempt on the port that is gone

  QTest::mouseClick(rig.station.form.Button2, Qt::LeftButton);
  QCOMPARE(rig.station.form.Button2->text(), "Connect");
  QVERIFY(!rig.station.form.Recording());
  rig.Resume();
  QTest::qWait(2500);
  QCOMPARE(rig.box.Observe().counters.answers, std::uint64_t{1});  // only the first Connect's
  QVERIFY(!rig.Up());
  QVERIFY(rig.station.messages.texts.isEmpty());
}

QTEST_MAIN(ReconnectTest)
#include "ReconnectTest.moc"
