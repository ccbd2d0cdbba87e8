// SPDX-License-Identifier: GPL-3.0-or-later
// The handshake on the real platform over a pseudo-terminal.
//
//   ConnectAnswered   a box that answers at once: from Connect until OnConnect (target: median
//                     at most 60 ms)
//   ConnectSilent     a box that never answers: Connect from call to return (five attempts of
//                     200 ms, so 1000..1050 ms) and the process CPU time it takes (target: under
//                     50 ms; the handshake waits for bytes, it does not spin)
//   WaitingReadAfterHangUp  a read that may wait 100 ms on a port whose far end has hung up:
//                     CPU time near zero, since such a port polls ready at once

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "device/LD70909.h"
#include "device/Protocol.h"
#include "platform/SerialPort.h"
#include "tests/support/PtyBox.h"
#include "tests/support/RealLink.h"

namespace {

using Clock = std::chrono::steady_clock;

using support::RealLink;

void ConnectAnswered(benchmark::State& state) {
  support::PtyBox box(device::ByteString{'$', '$', '$'});
  RealLink real(box.SlavePath());
  Clock::time_point connectedAt;
  real.link->OnConnect = [&] { connectedAt = Clock::now(); };
  for (auto _ : state) {
    const auto start = Clock::now();
    real.link->Connect();
    if (!real.link->Connected()) {
      state.SkipWithError("the answering box was not reached");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(connectedAt - start).count());
    real.link->Disconnect();
  }
}
BENCHMARK(ConnectAnswered)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(50)
    ->ComputeStatistics("max",
                        [](const std::vector<double>& v) {
                          return *std::max_element(v.begin(), v.end());
                        })
    ->ReportAggregatesOnly(true);

void ConnectSilent(benchmark::State& state) {
  support::PtyBox box;
  RealLink real(box.SlavePath());
  for (auto _ : state) {
    real.link->Connect();
    if (real.link->Connected()) {
      state.SkipWithError("the silent box answered");
      break;
    }
  }
  state.counters["greetings"] =
      benchmark::Counter(box.Greetings(), benchmark::Counter::kAvgIterations);
}
BENCHMARK(ConnectSilent)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void WaitingReadAfterHangUp(benchmark::State& state) {
  support::PtyBox box;
  auto port = platform::CreateSerialPort();
  if (!port->Open(box.SlavePath()).opened || !port->ReadSettings() || !port->ApplyLineSettings() ||
      !port->ApplyTimeouts()) {
    state.SkipWithError("the port could not be set up");
    return;
  }
  box.CloseMaster();
  std::array<std::uint8_t, 1> byte{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(port->Read(byte, 100));
  }
}
BENCHMARK(WaitingReadAfterHangUp)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  // The link's timers are QTimers: they need an application object even where no tick is awaited.
  QCoreApplication app(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
