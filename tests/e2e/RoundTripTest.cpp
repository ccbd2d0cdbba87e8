// SPDX-License-Identifier: GPL-3.0-or-later
// A recording's round trip on real pseudo-terminals: the program records the simulated box's
// scenario, the simulated box plays that recording back, a program just started records it
// again, and the two recordings show the same, row for row, with the same timing.

#include <stdlib.h>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <optional>

#include "record/Recording.h"
#include "sim/Box.h"
#include "sim/Replay.h"
#include "tests/e2e/Station.h"
#include "tests/support/RunUntil.h"
#include "tests/support/ScratchFolder.h"

using support::Station;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Somewhat over twelve seconds of the scenario: the touch sensor, the rotation sensor both ways,
// the light value and one press of the stop button.
constexpr std::uint64_t kScenarioFrames = 640;
constexpr auto kGuard = 60s;
// The two recordings keep time with each other to within this, over the whole recording.
constexpr std::int64_t kTimingSlackMs = 250;

// Records on a window just started from the box's first frame until `done`, then disconnects
// (which stops the recording) and returns the rows once they are all in the file.
std::optional<std::vector<record::Row>> Record(sim::Box& box, const fs::path& file,
                                               const std::function<bool()>& done) {
  Station station;
  const QString path = QString::fromStdString(file.string());
  station.form.StartRecording(path);
  station.ConnectTo(box.Observe().path);
  if (!station.Connected() || !support::RunUntil(done, kGuard)) {
    return std::nullopt;
  }
  QTest::mouseClick(station.form.Button2, Qt::LeftButton);
  const QString last = station.Log().back();
  const QString prefix = "Recording stopped: ";
  if (!last.startsWith(prefix) || !last.endsWith(" rows in " + path)) {
    return std::nullopt;
  }
  const auto rows = static_cast<std::size_t>(last.mid(prefix.size()).section(' ', 0, 0).toLong());
  record::Reading reading;
  support::RunUntil(
      [&] {
        reading = record::ReadRecordingFile(file.string());
        return reading.error.empty() && reading.rows.size() == rows;
      },
      5s);
  if (!reading.error.empty() || reading.rows.size() != rows || !station.messages.texts.isEmpty()) {
    return std::nullopt;
  }
  return reading.rows;
}

}  // namespace

class RoundTripTest : public QObject {
  Q_OBJECT

 private slots:
  void scenarioRecordedReplayedAndRecordedAgain();
};

void RoundTripTest::scenarioRecordedReplayedAndRecordedAgain() {
  const support::ScratchFolder folder("round-trip");
  const fs::path first = folder.Path() / "scenario.csv";
  const fs::path second = folder.Path() / "replayed.csv";

  std::optional<std::vector<record::Row>> recorded;
  {
    sim::Box box;
    recorded = Record(box, first, [&] { return box.Observe().counters.frames >= kScenarioFrames; });
  }
  QVERIFY(recorded);
  QVERIFY(recorded->size() > 100);

  sim::LoadedRecording replay = sim::LoadRecording({.path = first.string()});
  QCOMPARE(QString::fromStdString(replay.error), QString());
  std::optional<std::vector<record::Row>> again;
  {
    sim::Box box({}, std::move(replay.replay));
    const std::uint64_t rows = recorded->size();
    std::optional<std::chrono::steady_clock::time_point> allOut;
    again = Record(box, second, [&] {
      // Every row out, and a moment more to show that nothing follows them.
      if (!allOut && box.Observe().counters.validFrames >= rows) {
        allOut = std::chrono::steady_clock::now();
      }
      return allOut && std::chrono::steady_clock::now() - *allOut > 300ms;
    });
  }
  QVERIFY(again);
  QCOMPARE(again->size(), recorded->size());

  bool stopPressed = false;
  for (std::size_t i = 0; i < recorded->size(); ++i) {
    const record::Row& a = (*recorded)[i];
    const record::Row& b = (*again)[i];
    QVERIFY2(a.stopButton == b.stopButton && a.inputs == b.inputs,
             qPrintable(QString("row %1 differs").arg(i + 1)));
    stopPressed = stopPressed || a.stopButton;
  }
  QVERIFY(stopPressed);
  const auto span = [](const std::vector<record::Row>& rows) {
    return rows.back().elapsedMs - rows.front().elapsedMs;
  };
  qInfo("%zu rows over %lld ms recorded, %lld ms replayed", recorded->size(),
        static_cast<long long>(span(*recorded)), static_cast<long long>(span(*again)));
  QVERIFY2(
      std::abs(span(*again) - span(*recorded)) <= kTimingSlackMs,
      qPrintable(QString("%1 ms recorded, %2 ms replayed").arg(span(*recorded)).arg(span(*again))));
}

QTEST_MAIN(RoundTripTest)
#include "RoundTripTest.moc"
