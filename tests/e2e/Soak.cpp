// SPDX-License-Identifier: GPL-3.0-or-later
// A long run of the real window and serial layer against the simulated box at its full frame
// rate, with stray bytes, bad checksums and stop-button presses mixed in.
//
//   e2e_soak [seconds]    (default 60)
//
// Passes when the link stayed up throughout, accepted exactly the frames that the box sent as
// valid and not repeated, raised no message box, and the heap grew no more than the log's lines
// account for. Prints its figures either way.

#include <malloc.h>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "sim/Box.h"
#include "tests/e2e/Station.h"

namespace {

// What the log may hold per line, text and bookkeeping, beyond which the heap's growth counts
// as a leak.
constexpr double kHeapPerLogLine = 100;
constexpr double kHeapSlack = 2 << 20;

double HeapBytes() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

// An accepted frame's line in the log: nineteen hexadecimal numbers, each followed by a space.
bool IsFrameLine(const QString& line) {
  return line.endsWith(' ') && line.count(' ') == 19;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: %s [seconds]\n", argv[0]);
    return 2;
  }

  sim::Settings settings;
  settings.faults.strayRate = 0.02;
  settings.faults.badChecksumRate = 0.02;
  sim::Box box(settings);
  support::Station station;
  station.ConnectTo(box.Observe().path);
  if (!station.Connected()) {
    std::fprintf(stderr, "soak: could not connect to the simulated box\n");
    return 1;
  }

  // Presses of the stop button besides the scenario's own, every 700 ms.
  bool pressed = false;
  QTimer stopPresses;
  QObject::connect(&stopPresses, &QTimer::timeout, [&] { box.SetStopButton(pressed = !pressed); });
  stopPresses.start(700);

  // The heap is measured from a point after start-up, when Qt has made its caches.
  QTest::qWait(2000);
  const double heapStart = HeapBytes();
  const int linesStart = station.form.ListBox1->Count();
  bool stayedUp = true;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds - 2);
  while (std::chrono::steady_clock::now() < end && stayedUp) {
    QTest::qWait(100);
    stayedUp = station.Connected();
  }
  stopPresses.stop();

  // Let the program read the last frames before counting.
  box.GoSilent();
  QTest::qWait(200);
  const sim::Snapshot seen = box.Observe();
  const double heapGrowth = HeapBytes() - heapStart;
  const int linesAdded = station.form.ListBox1->Count() - linesStart;
  std::uint64_t accepted = 0;
  std::uint64_t checksumLines = 0;
  for (const QString& line : station.Log()) {
    if (IsFrameLine(line))
      ++accepted;
    if (line == "Checksum error!")
      ++checksumLines;
  }

  const sim::Counters& c = seen.counters;
  std::printf(
      "soak: %d s; frames sent %llu: valid %llu, repeats %llu, bad checksums %llu; "
      "stray bytes %llu\n",
      seconds, static_cast<unsigned long long>(c.frames),
      static_cast<unsigned long long>(c.validFrames), static_cast<unsigned long long>(c.repeats),
      static_cast<unsigned long long>(c.badChecksums),
      static_cast<unsigned long long>(c.strayBytes));
  std::printf(
      "soak: accepted %llu frames, logged %llu checksum errors; heap grew %.0f bytes over "
      "%d log lines (%.1f per line)\n",
      static_cast<unsigned long long>(accepted), static_cast<unsigned long long>(checksumLines),
      heapGrowth, linesAdded, linesAdded > 0 ? heapGrowth / linesAdded : 0.0);

  bool ok = true;
  const auto fail = [&ok](const char* what) {
    std::fprintf(stderr, "soak: FAILED: %s\n", what);
    ok = false;
  };
  if (!stayedUp)
    fail("the link went down during the run");
  if (accepted != c.validFrames)
    fail("accepted frames differ from the valid frames sent");
  if (checksumLines != c.badChecksums)
    fail("checksum errors differ from the bad frames sent");
  if (!station.messages.texts.isEmpty())
    fail("a message box was raised");
  if (heapGrowth > kHeapPerLogLine * linesAdded + kHeapSlack)
    fail("the heap grew beyond the log");
  return ok ? 0 : 1;
}
