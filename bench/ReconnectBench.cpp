// SPDX-License-Identifier: GPL-3.0-or-later
// Reconnecting by itself: how soon the window is up again once the box is back, and what the
// window costs while it waits for the box, beside what it costs connected.
//
// vantorel-boxsim runs in a process of its own (bench::Simulator), its port behind a link that
// follows its fresh terminal after a hang-up, and is steered through its console. The window
// (on the platform the bench is started on; offscreen by default) runs in this process on the
// real serial layer and Qt timers, with Reconnect ticked.
//   delay   over several rounds: "hangup", 1.5 to 2.5 s away, "resume", then the time until
//           the window is connected again; and the same with "silent" in place of "hangup"
//   CPU     this process's CPU time (getrusage) as a share of one core over a span: connected,
//           on the box's own scenario; lost after "hangup" (the port is gone, an attempt a
//           second); lost after "silent" (the port opens, the handshake runs and fails)
//
//   reconnect_bench [--rounds N] [--span SECONDS]

#include <unistd.h>
#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "platform/RealSeams.h"
#include "window/LogList.h"
#include "window/Main.h"

namespace {

using bench::Clock;
using namespace std::chrono_literals;

void Say(const std::string& command, int console) {
  const std::string line = command + "\n";
  if (::write(console, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    std::fprintf(stderr, "reconnect_bench: the simulator's console is gone\n");
    std::exit(1);
  }
}

// Runs the event loop until `done` holds or `limit` has passed, looking every 5 ms; whether it
// held.
bool RunUntil(const std::function<bool()>& done, Clock::duration limit) {
  const auto until = Clock::now() + limit;
  while (!done() && Clock::now() < until) {
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return done();
}

// One timer for the whole span, so that the bench itself wakes only once.
void Wait(Clock::duration span) {
  QEventLoop loop;
  QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(span), &loop,
                     &QEventLoop::quit);
  loop.exec();
}

double Median(std::vector<double> values) {
  std::ranges::sort(values);
  return values.empty() ? 0 : values[values.size() / 2];
}

// This process's CPU time over `span` of the event loop, as a share of one core.
double CpuShare(Clock::duration span) {
  const double before = bench::CpuSeconds();
  const auto start = Clock::now();
  Wait(span);
  const std::chrono::duration<double> wall = Clock::now() - start;
  return (bench::CpuSeconds() - before) / wall.count();
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  int rounds = 5;
  int spanSeconds = 30;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--rounds") {
      rounds = std::max(1, std::atoi(argv[i + 1]));
    } else if (flag == "--span") {
      spanSeconds = std::max(1, std::atoi(argv[i + 1]));
    }
  }
  QApplication application(argc, argv);
  bench::Simulator simulator;
  if (!simulator.Running()) {
    std::fprintf(stderr, "reconnect_bench: no simulator\n");
    return 1;
  }
  platform::RealSeams seams;
  window::TForm1 form([&] { return std::make_unique<device::TLDInterface>(seams.Seams()); }, {},
                      [](const QString&, const QString&) {});
  form.cbReconnect->setChecked(true);
  form.cbComm->setEditText(QString::fromStdString(simulator.Port()));
  form.Button2->click();
  const auto up = [&] { return window::Tag(form.Button2) == 1; };
  if (!up()) {
    std::fprintf(stderr, "reconnect_bench: no connection\n");
    return 1;
  }

  const auto span = std::chrono::seconds(spanSeconds);
  for (const char* away : {"hangup", "silent"}) {
    std::vector<double> delays;
    for (int round = 0; round < rounds; ++round) {
      Wait(1s);
      Say(away, simulator.Console());
      if (!RunUntil([&] { return form.Reconnecting(); }, 5s)) {
        std::fprintf(stderr, "reconnect_bench: the loss after %s went unseen in round %d\n", away,
                     round + 1);
        for (int line = std::max(0, form.ListBox1->Count() - 6); line < form.ListBox1->Count();
             ++line) {
          std::fprintf(stderr, "  %s\n", qPrintable(form.ListBox1->Line(line)));
        }
        return 1;
      }
      // Away for 1.5 s to 2.5 s, so that the box comes back at a different moment of the wait
      // between two attempts in each round.
      Wait(1500ms + std::chrono::milliseconds(round * 1000 / rounds));
      Say("resume", simulator.Console());
      const auto back = Clock::now();
      if (!RunUntil(up, 10s)) {
        std::fprintf(stderr, "reconnect_bench: not back after %s\n", away);
        return 1;
      }
      delays.push_back(std::chrono::duration<double, std::milli>(Clock::now() - back).count());
    }
    std::printf(
        "reconnect after %-6s then resume: median %.0f ms, range %.0f..%.0f ms, %d rounds\n", away,
        Median(delays), *std::ranges::min_element(delays), *std::ranges::max_element(delays),
        rounds);
  }

  Wait(2s);
  std::printf("CPU connected, the box's scenario:      %.2f %% of a core over %d s\n",
              100 * CpuShare(span), spanSeconds);
  for (const char* away : {"hangup", "silent"}) {
    Say(away, simulator.Console());
    RunUntil([&] { return form.Reconnecting(); }, 5s);
    Wait(1s);
    std::printf("CPU waiting to reconnect after %-6s:  %.2f %% of a core over %d s\n", away,
                100 * CpuShare(span), spanSeconds);
    Say("resume", simulator.Console());
    RunUntil(up, 10s);
    Wait(2s);
  }
  return 0;
}
