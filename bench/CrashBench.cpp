// SPDX-License-Identifier: GPL-3.0-or-later
// What a crash loses of a recording (target: at most half a second). The real program records a
// simulated box that plays a recording whose value changes with every frame, so that each frame
// is a row, and is killed with SIGKILL at a moment drawn at random; the age of the newest row in
// the file is the time from its wall clock to the kill. Each round is a fresh program and a fresh
// file.
//
//   crash_bench [rounds]      (default 10; QT_QPA_PLATFORM offscreen when unset)

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "record/Recording.h"
#include "sim/Box.h"
#include "sim/Replay.h"

namespace {

using namespace std::chrono;

// Rows in the file's text so far, by its line ends.
std::size_t RowsIn(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return 0;
  }
  std::size_t ends = 0;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
    ends += c == '\n' ? 1 : 0;
  }
  std::fclose(file);
  return ends > 0 ? ends - 1 : 0;
}

// A box whose every frame is new: In3 steps through 0..99, one step a frame time.
std::unique_ptr<sim::Box> ChangingBox() {
  std::string text = record::HeaderLine();
  for (int n = 0; n < 1000; ++n) {
    record::Row row;
    row.elapsedMs = 20 * n;
    row.inputs[2].value = n % 100;
    text += record::RowLine(row);
  }
  sim::Settings settings;
  return std::make_unique<sim::Box>(
      settings,
      std::make_unique<sim::Replay>(record::RecordingReader::OfText(std::move(text)), 1, true));
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  char folderPattern[] = "/tmp/crash_bench.XXXXXX";
  const std::filesystem::path folder = ::mkdtemp(folderPattern);
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> extraMs(0, 999);
  std::vector<double> ages;
  std::printf("round  rows  newest row's age at the kill (ms)\n");
  for (int round = 1; round <= rounds; ++round) {
    const std::unique_ptr<sim::Box> changing = ChangingBox();
    sim::Box& box = *changing;
    const std::string recording = (folder / ("run" + std::to_string(round) + ".csv")).string();
    const std::string settings = (folder / "vantorel.conf").string();
    const pid_t pid = bench::Spawn({VANTOREL_PROGRAM, "--settings", settings, "--port",
                                    box.Observe().path, "--connect", "--record", recording},
                                   -1, -1);
    if (pid < 0) {
      return 1;
    }
    // A second of rows first, then the kill at a moment the writer's rhythm cannot foresee.
    const auto deadline = steady_clock::now() + seconds(10);
    while (RowsIn(recording) < 50 && steady_clock::now() < deadline) {
      std::this_thread::sleep_for(milliseconds(10));
    }
    std::this_thread::sleep_for(milliseconds(extraMs(random)));
    const auto killedAt =
        record::WallClock(duration_cast<milliseconds>(system_clock::now().time_since_epoch()));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    const record::Reading reading = record::ReadRecordingFile(recording);
    if (!reading.error.empty() || reading.rows.empty()) {
      std::printf("%5d  the file is not whole: %s\n", round, reading.error.c_str());
      return 1;
    }
    const double age = static_cast<double>((killedAt - reading.rows.back().time).count());
    ages.push_back(age);
    std::printf("%5d  %4zu  %6.0f\n", round, reading.rows.size(), age);
  }
  std::filesystem::remove_all(folder);
  std::sort(ages.begin(), ages.end());
  std::printf("median %.0f ms, worst %.0f ms over %d rounds (target: at most 500 ms)\n",
              ages[ages.size() / 2], ages.back(), rounds);
  return ages.back() <= 500 ? 0 : 1;
}
