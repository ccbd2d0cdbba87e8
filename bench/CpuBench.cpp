// SPDX-License-Identifier: GPL-3.0-or-later
// The program's CPU time per second while connected and receiving frames, beside the floor of a
// bare 1 ms poll of the same terminal (target: the program at most 1.3 times the floor).
//
// vantorel-boxsim runs as a process of its own, so that its CPU time is not counted, and sends
// its 50.5 frames per second throughout. A feeder process, also on its own, gives input 8 a new
// value every 5 ms through the simulator's console, so that every frame is new, until the last
// figure. In turn, for the same span each:
//   link alone  the device link on the real platform without a window: Qt's event loop, its
//               1 ms timer and the link's own work
//   floor       poll_floor, a C program that polls the terminal every 1 ms and does nothing
//               else; it reports its own CPU time over the polling alone
//   all new     the program's own wiring (app::Program), its window shown on the In/Out page,
//               refreshed for every frame
//   scenario    the same with the feeder stopped: the box's built-in scenario, in which most
//               frames repeat the one before and are dropped unseen
// The figures of the link and the program are this process's own CPU time (RUSAGE_SELF, all
// threads) over the span.
//
//   cpu_bench [seconds]      (default 10 per figure; uses QT_QPA_PLATFORM, offscreen when unset)

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <QApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/Program.h"
#include "bench/BenchSupport.h"
#include "device/Protocol.h"
#include "window/LogList.h"

namespace {

using bench::Child;
using bench::CpuSeconds;
using bench::Simulator;
using bench::Spawn;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// After Connect and after the feeder starts: the first paint and the first log lines are done.
constexpr auto kSettle = 1s;
constexpr double kTargetRatio = 1.3;

struct Floor {
  double cpuSeconds = 0;
  double wallSeconds = 0;
  long long bytes = 0;
  long long wakeups = 0;
};

std::optional<Floor> MeasureFloor(const std::string& port, int seconds) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    return std::nullopt;
  }
  const pid_t pid = Spawn({VANTOREL_POLL_FLOOR, port, std::to_string(seconds)}, -1, out[1]);
  close(out[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; pid > 0 && (n = read(out[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int status = 0;
  Floor floor;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0 ||
      std::sscanf(text.c_str(), "%lf %lf %lld %lld", &floor.cpuSeconds, &floor.wallSeconds,
                  &floor.bytes, &floor.wakeups) != 4) {
    return std::nullopt;
  }
  return floor;
}

void RunEventLoop(std::chrono::milliseconds span) {
  // Not quit(): since Qt 6 it also closes the windows, and the window would be measured hidden
  // from the first span on.
  QTimer::singleShot(span, qApp, [] { QCoreApplication::exit(0); });
  QApplication::exec();
}

struct Load {
  double cpuShare = 0;  // of one core
  double framesPerSecond = 0;
};

// This process's CPU time over `seconds` of its event loop, after a second to settle (the first
// paint, the first log lines), and the frames per second that `accepted` counted meanwhile.
Load MeasureOwnCpu(int seconds, const std::function<long long()>& accepted) {
  RunEventLoop(kSettle);
  const long long frames = accepted();
  const double cpu = CpuSeconds();
  const auto start = Clock::now();
  RunEventLoop(std::chrono::seconds(seconds));
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  return {(CpuSeconds() - cpu) / wall, static_cast<double>(accepted() - frames) / wall};
}

void Report(const char* what, const Load& load, double floorShare) {
  std::printf("  %-40s %5.2f%% of one core, %4.1f frames/s accepted, %.2f times the floor\n", what,
              100 * load.cpuShare, load.framesPerSecond, load.cpuShare / floorShare);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], bench::kFeedFlag) == 0) {
    return bench::Feed(std::atoi(argv[2]), std::atoi(argv[3]));
  }
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

  Simulator simulator;
  if (!simulator.Running()) {
    std::fprintf(stderr, "cpu_bench: %s did not start\n", VANTOREL_BOXSIM);
    return 1;
  }
  QApplication application(argc, argv);
  Child feeder(Spawn({"/proc/self/exe", bench::kFeedFlag, "8", "8"}, -1, simulator.Console()));
  if (!feeder.Running()) {
    std::fprintf(stderr, "cpu_bench: the feeder did not start\n");
    return 1;
  }

  // The link's Connect also wakes the box for the floor, which sends no greeting; a Disconnect
  // leaves the box awake.
  Load linkAlone;
  {
    platform::RealSeams seams;
    device::TLDInterface link(seams.Seams());
    long long frames = 0;
    link.OnData = [&frames] { ++frames; };
    link.SetPortName(simulator.Port());
    link.Connect();
    linkAlone = MeasureOwnCpu(seconds, [&frames] { return frames; });
    if (!link.Connected()) {
      std::fprintf(stderr, "cpu_bench: the link did not reach the simulator\n");
      return 1;
    }
  }
  const std::optional<Floor> floor = MeasureFloor(simulator.Port(), seconds);
  if (!floor) {
    std::fprintf(stderr, "cpu_bench: %s failed\n", VANTOREL_POLL_FLOOR);
    return 1;
  }

  // Every accepted frame adds its dump line to the log, and nothing else does while all is well.
  app::Program program;
  const auto dumpLines = [&program] { return program.Form1.ListBox1->Count(); };
  program.Form1.show();
  program.Form1.PageControl1->setCurrentWidget(program.Form1.TabSheet2);
  program.Form1.cbComm->setEditText(QString::fromStdString(simulator.Port()));
  program.Form1.Button2Click();
  const Load allNew = MeasureOwnCpu(seconds, dumpLines);
  feeder.Stop();
  const Load scenario = MeasureOwnCpu(seconds, dumpLines);
  const bool connected = window::Tag(program.Form1.Button2) == 1;
  program.Form1.Button2Click();
  if (!connected) {
    std::fprintf(stderr, "cpu_bench: the program lost the simulator\n");
    return 1;
  }

  const double floorShare = floor->cpuSeconds / floor->wallSeconds;
  std::printf("CPU time while connected to vantorel-boxsim, %d s each (%s platform):\n", seconds,
              std::getenv("QT_QPA_PLATFORM"));
  std::printf("  %-40s %5.2f%% of one core, %4.0f wake-ups/s, %4.1f frames/s on the line\n",
              "floor (poll_floor, bare 1 ms poll)", 100 * floorShare,
              static_cast<double>(floor->wakeups) / floor->wallSeconds,
              static_cast<double>(floor->bytes) /
                  static_cast<double>(device::protocol::kFrameSize) / floor->wallSeconds);
  Report("link alone (no window), every frame new", linkAlone, floorShare);
  Report("program, every frame new", allNew, floorShare);
  Report("program, built-in scenario", scenario, floorShare);
  std::printf("  (target: the program at most %.1f times the floor)\n", kTargetRatio);
  return 0;
}
