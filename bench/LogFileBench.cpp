// SPDX-License-Identifier: GPL-3.0-or-later
// The window's thread per log line, with the log written to a file and without: the window on the
// fakes, connected, fed frames that each differ from the one before, so that each gives a dump
// line (and, on the In/Out page, its sixteen edits). The time is per frame, all of its handling
// on the window's thread; the file's own cost is the difference between the two. The disk work
// is on the writer's thread and not in the figure. LogFileAdd times the file's part alone: the
// stamp, the line's text and the hand-over. EarlierLines times what the window's thread does
// when the lines already in the log are written first: a million lines of a dump line's length
// made into the file's text.
//
// On the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/LD70909.h"
#include "tests/fakes/Fakes.h"
#include "tests/support/FrameBuilder.h"
#include "window/LogFile.h"
#include "window/LogList.h"
#include "window/Main.h"

namespace {

constexpr int kFrames = 1024;  // every value of In3 once

// Frames whose In3 value counts up, so that no two in a row are the same.
std::vector<device::ByteString> Frames() {
  std::vector<device::ByteString> frames;
  for (int i = 0; i < kFrames; ++i) {
    frames.push_back(framebuilder::FrameWith(
        2, {static_cast<std::uint8_t>(i >> 2 & 0xFF), static_cast<std::uint8_t>((i & 3) << 6)}));
  }
  return frames;
}

struct Rig : fakes::FakeSeams {
  Rig()
      : form([this] { return std::make_unique<device::TLDInterface>(Seams()); },
             [](const std::vector<std::string>&) { return std::vector<window::PortEntry>{}; },
             [](const QString&, const QString&) {}, [](QWidget*) { return QString(); }) {
    port.greetingReplies.push_back(fakes::Bytes("$$$"));
    form.Button2Click();
  }
  window::TForm1 form;
};

void WindowPerLine(benchmark::State& state) {
  QTemporaryDir folder;
  Rig rig;
  if (state.range(0) != 0) {
    rig.form.StartLogFile(folder.filePath("log.txt"));
  }
  const auto frames = Frames();
  const int before = rig.form.ListBox1->Count();
  std::size_t next = 0;
  for (auto _ : state) {
    rig.clock.Advance(20);
    rig.port.Feed(frames[next++ % frames.size()]);
    rig.timers.Poll().Fire();
  }
  state.counters["lines_per_frame"] = static_cast<double>(rig.form.ListBox1->Count() - before) /
                                      static_cast<double>(state.iterations());
  state.SetLabel(state.range(0) != 0 ? "log file" : "no log file");
}
BENCHMARK(WindowPerLine)->Arg(0)->Arg(1)->Iterations(20'000)->Unit(benchmark::kMicrosecond);

void LogFileAdd(benchmark::State& state) {
  QTemporaryDir folder;
  window::LogFile file;
  file.Start(folder.filePath("log.txt").toStdString());
  const std::string line = "0 0 2E C5 0 0 0 0 0 0 0 0 0 0 0 0 0 0 C ";
  std::int64_t arrived = 1'797'934'049'123;
  for (auto _ : state) {
    file.Add(line, arrived++);
  }
}
BENCHMARK(LogFileAdd)->Iterations(200'000)->Unit(benchmark::kNanosecond);

void EarlierLines(benchmark::State& state) {
  window::LogList list;
  for (int row = 0; row < state.range(0); ++row) {
    list.Append(std::string(57, static_cast<char>('0' + row % 10)), 1'797'934'049'123 + row);
  }
  for (auto _ : state) {
    std::string text;
    list.WriteRows(
        0, list.Count() - 1,
        [&text](std::string_view piece) {
          text += piece;
          return true;
        },
        loglines::Stamp::kDateTime);
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(EarlierLines)->Arg(1'000'000)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  benchmark::Initialize(&argc, argv);
  QApplication app(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
