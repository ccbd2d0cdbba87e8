// SPDX-License-Identifier: GPL-3.0-or-later
// The log list fed as the window feeds it: every line appended while the view follows the end,
// so the new last line is selected and scrolled into view.
// - LogListAppend: the event loop given a turn every 50 lines, as a burst of lines leaves it. One
//   append is timed once the list holds 1,000 and 1,000,000 lines; the heap it took per line,
//   with its time, is counted from the allocator.
// - LogListAppendPainted: as the program runs at 50 lines a second: each line appended in a pass
//   of the event loop of its own, and the view's catch-up, which comes a tenth of a second after
//   the one before and so serves five lines, painted; the time is per catch-up (the wait for it
//   not counted), lines_per_paint shows how many lines each paint served.
// - LogListFind: a search for text that no line holds, the longest a search of a million lines
//   takes, both ways: plain text, and hexadecimal numbers that every dump line is searched for.
// - LogListWrite: a million lines written out as Save as writes them, to no file.
// QListWidget, fed as the window would feed it at 100,000 lines, is the reference: it lays out
// every row again on each selection.
//
// On a real X server where one can be had: QT_QPA_PLATFORM as given, or else a private Xvfb when
// it is installed, or else the offscreen platform (the context line "qt_platform" says which).

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QListWidget>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStringList>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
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

// As the program runs at 50 lines a second: each line appended and selected in its own pass of
// the event loop, five of them in the tenth of a second between two catch-ups of the view, then
// the catch-up painted.
void LogListAppendPainted(benchmark::State& state) {
  constexpr int kLinesPerCatchUp = 5;
  constexpr auto kCatchUpEvery = std::chrono::milliseconds(100);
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

  // A paint asked for in one pass may come in the next; the loop turns until it has.
  constexpr int kMostPasses = 5;
  for (auto _ : state) {
    const int before = counter.paints;
    for (int line = 0; line < kLinesPerCatchUp; ++line) {
      list.Append(lines[appended++ % kDistinctLines]);
      list.SetCurrentRow(list.Count() - 1);
      QCoreApplication::processEvents();
    }
    state.PauseTiming();
    std::this_thread::sleep_for(kCatchUpEvery);
    state.ResumeTiming();
    for (int pass = 0; pass < kMostPasses && counter.paints == before; ++pass) {
      QCoreApplication::processEvents();
    }
  }
  const auto timed = static_cast<double>(state.iterations());
  state.counters["lines_per_paint"] =
      counter.paints > 0 ? kLinesPerCatchUp * timed / counter.paints : 0.0;
}
BENCHMARK(LogListAppendPainted)
    ->Arg(1'000)
    ->Arg(1'000'000)
    ->Iterations(100)
    ->Unit(benchmark::kMicrosecond);

// Texts that no line holds: one that no dump line can hold, and hexadecimal numbers that every
// dump line has to be searched for (the numbers of these frames grow by 13 from one to the next).
const char* const kAbsent[] = {"Lost contact", "0 0"};

void LogListFind(benchmark::State& state) {
  const std::vector<std::string> lines = DumpLines();
  window::LogList list;
  const auto fill = static_cast<std::size_t>(state.range(0));
  for (std::size_t i = 0; i < fill; ++i) {
    list.Append(lines[i % kDistinctLines]);
  }
  const QString text = QString::fromLatin1(kAbsent[state.range(1)]);
  state.SetLabel(text.toStdString());
  bool forward = true;
  for (auto _ : state) {
    benchmark::DoNotOptimize(list.Find(text, list.CurrentRow(), forward));
    forward = !forward;
  }
}
BENCHMARK(LogListFind)
    ->Args({1'000'000, 0})
    ->Args({1'000'000, 1})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// What Save as and a copy of everything cost beyond the file itself: a million lines turned into
// time, tab and UTF-8 text.
void LogListWrite(benchmark::State& state) {
  const std::vector<std::string> lines = DumpLines();
  window::LogList list;
  const auto fill = static_cast<std::size_t>(state.range(0));
  for (std::size_t i = 0; i < fill; ++i) {
    list.Append(lines[i % kDistinctLines]);
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    list.WriteRows(0, list.Count() - 1, [&bytes](std::string_view piece) {
      bytes += piece.size();
      return true;
    });
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(LogListWrite)->Arg(1'000'000)->Iterations(5)->Unit(benchmark::kMillisecond);

// The list's scroll bar painted whole, as each time its slider moves while a new log fills (it
// paints in strips, so that no fill wakes Qt's thread pool), and a plain QScrollBar of the same
// size and range for reference.
template <typename Bar>
void PaintScrollBar(benchmark::State& state, Bar& bar) {
  for (auto _ : state) {
    bar.repaint();
  }
}

void LogListScrollBarPaint(benchmark::State& state) {
  const std::vector<std::string> lines = DumpLines();
  window::LogList list;
  Show(list);
  for (std::size_t i = 0; i < 1000; ++i) {
    list.Append(lines[i % kDistinctLines]);
  }
  QCoreApplication::processEvents();
  PaintScrollBar(state, *list.verticalScrollBar());
}
BENCHMARK(LogListScrollBarPaint)->Iterations(500)->Unit(benchmark::kMicrosecond);

void ScrollBarPaint(benchmark::State& state) {
  window::LogList list;
  Show(list);
  QScrollBar* logBar = list.verticalScrollBar();
  QScrollBar bar(Qt::Vertical);
  bar.resize(logBar->size());
  bar.setRange(0, 1000);
  bar.setPageStep(logBar->pageStep());
  bar.setValue(1000);
  bar.show();
  QCoreApplication::processEvents();
  PaintScrollBar(state, bar);
}
BENCHMARK(ScrollBarPaint)->Iterations(500)->Unit(benchmark::kMicrosecond);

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

// Starts Xvfb on a free display and points DISPLAY at it; its process id, or -1.
pid_t StartXvfb() {
  const std::string xvfb = QStandardPaths::findExecutable("Xvfb").toStdString();
  int ready[2];
  if (xvfb.empty() || pipe(ready) != 0) {
    return -1;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    const std::string fd = std::to_string(ready[1]);
    execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
          "-nolisten", "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ready[1]);
  std::string display;
  char c = 0;
  while (pid > 0 && read(ready[0], &c, 1) == 1 && c != '\n') {
    display += c;
  }
  close(ready[0]);
  if (display.empty()) {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    return -1;
  }
  qputenv("DISPLAY", QByteArray::fromStdString(":" + display));
  return pid;
}

int main(int argc, char** argv) {
  pid_t xvfb = -1;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    xvfb = StartXvfb();
    qputenv("QT_QPA_PLATFORM", xvfb > 0 ? "xcb" : "offscreen");
  }
  benchmark::Initialize(&argc, argv);
  int status = 0;
  {
    QApplication app(argc, argv);
    benchmark::AddCustomContext("qt_platform", QGuiApplication::platformName().toStdString());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  }
  if (xvfb > 0) {
    kill(xvfb, SIGTERM);
    waitpid(xvfb, &status, 0);
  }
  return 0;
}
