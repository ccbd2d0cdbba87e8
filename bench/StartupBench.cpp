// SPDX-License-Identifier: GPL-3.0-or-later
// The program's start: from process start to the window painted for the first time, and the
// memory the program holds at rest once it is up (targets: under 300 ms and under 80 MB).
//
// Each run is a fresh process, so the figures include loading Qt and its platform plugin. The
// parent notes the monotonic clock before it spawns a child; the child builds the program
// exactly as main does, reports the clock at the first paint of its window, lets the event loop
// run for a second and reports its resident memory.
//
//   startup_bench [runs]      (default 10; uses QT_QPA_PLATFORM, offscreen when unset)

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "app/Program.h"

extern char** environ;

namespace {

constexpr char kChildFlag[] = "--child";

long long MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      long kib = 0;
      status >> kib;
      return kib;
    }
    status.ignore(1 << 16, '\n');
  }
  return -1;
}

class FirstPaint : public QObject {
 public:
  long long at = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (at == 0 && event->type() == QEvent::Paint && watched->objectName() == "Form1") {
      at = MonotonicNs();
    }
    return false;
  }
};

int Child(int argc, char** argv) {
  app::PrepareDisplay();
  QApplication application(argc, argv);
  FirstPaint firstPaint;
  application.installEventFilter(&firstPaint);
  app::Program program;
  program.Form1.show();
  QTimer::singleShot(1000, &application, &QCoreApplication::quit);
  QApplication::exec();
  std::printf("%lld %ld\n", firstPaint.at, ResidentKiB());
  return firstPaint.at == 0 ? 1 : 0;
}

struct Run {
  double ms;
  double mib;
};

bool SpawnOne(const char* self, Run& run) {
  int out[2];
  if (pipe(out) != 0)
    return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  // Qt's notes about the offscreen platform would drown the figures.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char* childArgv[] = {const_cast<char*>(self), const_cast<char*>(kChildFlag), nullptr};
  pid_t pid = 0;
  const long long start = MonotonicNs();
  const int spawned = posix_spawn(&pid, self, &actions, nullptr, childArgv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return false;
  }
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  long long paintedAt = 0;
  long kib = 0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      std::sscanf(text.c_str(), "%lld %ld", &paintedAt, &kib) != 2) {
    return false;
  }
  run = {static_cast<double>(paintedAt - start) / 1e6, static_cast<double>(kib) / 1024.0};
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], kChildFlag) == 0) {
    return Child(argc, argv);
  }
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  std::vector<Run> results;
  for (int i = 0; i < runs; ++i) {
    Run run{};
    if (!SpawnOne("/proc/self/exe", run)) {
      std::fprintf(stderr, "run %d failed\n", i + 1);
      return 1;
    }
    results.push_back(run);
  }
  std::sort(results.begin(), results.end(), [](const Run& a, const Run& b) { return a.ms < b.ms; });
  const Run& median = results[results.size() / 2];
  double maxMib = 0;
  for (const Run& r : results)
    maxMib = std::max(maxMib, r.mib);
  std::printf(
      "start-up (%s platform), %d runs: process start to window painted: median %.1f ms, "
      "max %.1f ms (target under 300 ms)\n",
      std::getenv("QT_QPA_PLATFORM"), runs, median.ms, results.back().ms);
  std::printf(
      "memory at rest, one second after start: median %.1f MiB, max %.1f MiB (target under "
      "80 MB)\n",
      median.mib, maxMib);
  return 0;
}
