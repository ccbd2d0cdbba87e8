// SPDX-License-Identifier: GPL-3.0-or-later
// The log list fed as the window feeds it: every line appended and selected, so the new last line
// is scrolled into view, with the list shown and the event loop given a turn every 50 lines, as a
// box that streams frames leaves it. One append is timed once the list holds 1,000 and 1,000,000
// lines; the heap it took per line is counted from the allocator. QListWidget, fed the same way
// at 100,000 lines, is the reference: it lays out every row again on each selection.
//
// On the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QEvent>
#include <QListWidget>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "device/SensorFrame.h"
#include "window/LogList.h"

namespace {

constexpr int kLinesPerEventPass = 50;
constexpr std::size_t kDistinctLines = 256;
// The size of ListBox1 in the window as laid out.
constexpr int kListWidth = 527;
constexpr int kListHeight = 353;

// Dump lines of distinct frames, exactly as the link logs them: about 57 characters each.
std::vector<std::string> DumpLines() {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < kDistinctLines; ++i) {
    device::FrameBuffer frame;
    for (std::size_t k = 0; k < device::protocol::kFrameSize; ++k) {
      frame.Push(static_cast<std::uint8_t>(i * 7 + k * 13));
    }
    lines.push_back(device::DumpLine(frame));
  }
  return lines;
}

// Bytes the allocator has handed out and not had back, large blocks included.
std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

template <typename List>
void Show(List& list) {
  list.resize(kListWidth, kListHeight);
  list.show();
  QCoreApplication::processEvents();
}

void LogListAppend(benchmark::State& state) {
  const std::vector<std::string> lines = DumpLines();
  window::LogList list;
  Show(list);
  const std::size_t heapBefore = HeapInUse();

  std::size_t appended = 0;
  const auto appendAsTheWindowDoes = [&] {
    list.Append(lines[appended % kDistinctLines]);
    list.SetCurrentRow(list.Count() - 1);
    if (++appended % kLinesPerEventPass == 0) {
      QCoreApplication::processEvents();
    }
  };
  const auto fill = static_cast<std::size_t>(state.range(0));
  while (appended < fill) {
    appendAsTheWindowDoes();
  }
  // Includes the one text block not yet full, which counts for much only in a short log.
  state.counters["heap_bytes_per_line"] =
      static_cast<double>(HeapInUse() - heapBefore) / static_cast<double>(fill);

  for (auto _ : state) {
    appendAsTheWindowDoes();
  }
}
BENCHMARK(LogListAppend)
    ->Arg(1'000)
    ->Arg(1'000'000)
    ->Iterations(2'000)
    ->Unit(benchmark::kMicrosecond);

// Counts the paints the list's viewport takes, to show that every timed line was painted.
class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++paints;
    }
    return false;
  }
};

// As the program runs at 50 lines a second: each line appended, selected and painted in its own
// pass of the event loop.
void LogListAppendPainted(benchmark::State& state) {
  const std::vector<std::string> lines = DumpLines();
  window::LogList list;
  Show(list);
  const auto fill = static_cast<std::size_t>(state.range(0));
  std::size_t appended = 0;
  while (appended < fill) {
    list.Append(lines[appended++ % kDistinctLines]);
    list.SetCurrentRow(list.Count() - 1);
  }
  QCoreApplication::processEvents();
  PaintCounter counter;
  list.viewport()->installEventFilter(&counter);

  for (auto _ : state) {
    list.Append(lines[appended++ % kDistinctLines]);
    list.SetCurrentRow(list.Count() - 1);
    QCoreApplication::processEvents();
  }
  state.counters["paints_per_line"] =
      static_cast<double>(counter.paints) / static_cast<double>(state.iterations());
}
BENCHMARK(LogListAppendPainted)
    ->Arg(1'000)
    ->Arg(1'000'000)
    ->Iterations(2'000)
    ->Unit(benchmark::kMicrosecond);

void ListWidgetAppend(benchmark::State& state) {
  QStringList lines;
  for (const std::string& line : DumpLines()) {
    lines << QString::fromStdString(line);
  }
  // Filled in bulk and without selecting: feeding it line by line would take hours.
  const auto fill = static_cast<qsizetype>(state.range(0));
  QStringList bulk;
  bulk.reserve(fill);
  for (qsizetype i = 0; i < fill; ++i) {
    bulk << lines[i % lines.size()];
  }
  QListWidget list;
  list.addItems(bulk);
  Show(list);

  qsizetype appended = fill;
  for (auto _ : state) {
    list.addItem(lines[appended % lines.size()]);
    list.setCurrentRow(list.count() - 1);
    if (++appended % kLinesPerEventPass == 0) {
      QCoreApplication::processEvents();
    }
  }
}
BENCHMARK(ListWidgetAppend)->Arg(100'000)->Iterations(50)->Unit(benchmark::kMillisecond);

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
