// SPDX-License-Identifier: GPL-3.0-or-later
// What vantorel-boxsim holds while it plays a large recording back (target: a few rows' worth,
// whatever the file's size), and how it answers files that are no recording: a device that reads
// without end, and a row with no end.
//
//   replay_bench [megabytes]   (default 1024: the size of the recording played)

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench/BenchSupport.h"
#include "record/Recording.h"

namespace {

using namespace std::chrono;

// The peak resident memory of process `pid`, in KiB; -1 when it cannot be read.
long PeakKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      long kib = 0;
      status >> kib;
      return kib;
    }
    status.ignore(1 << 16, '\n');
  }
  return -1;
}

// `megabytes` of valid rows, one every 20 ms.
void WriteRecording(const std::string& path, long megabytes) {
  std::ofstream out(path, std::ios::binary);
  out << record::HeaderLine();
  const auto size = static_cast<std::streamoff>(megabytes) << 20;
  record::Row row;
  std::string block;
  for (std::int64_t n = 0; out.tellp() < size; ++n) {
    row.elapsedMs = 20 * n;
    row.inputs[2].value = static_cast<int>(n % 100);
    block += record::RowLine(row);
    if (block.size() > (1 << 20)) {
      out << block;
      block.clear();
    }
  }
  out << block;
}

// Plays `path` for up to `within`; prints the simulator's peak memory while it plays, or how soon
// it refused the file.
void Play(const char* what, const std::string& path, seconds within) {
  const auto started = steady_clock::now();
  const pid_t pid =
      bench::Spawn({VANTOREL_BOXSIM, "--no-announce", "--replay", path, "--speed", "1000"}, -1, -1);
  bench::Child child(pid);
  long peak = -1;
  while (steady_clock::now() < started + within) {
    if (child.Ended()) {
      std::printf("%-24s refused after %lld ms\n", what,
                  static_cast<long long>(
                      duration_cast<milliseconds>(steady_clock::now() - started).count()));
      return;
    }
    peak = std::max(peak, PeakKiB(pid));
    std::this_thread::sleep_for(milliseconds(10));
  }
  std::printf("%-24s playing after %lld s, peak %ld KiB\n", what,
              static_cast<long long>(within.count()), peak);
}

}  // namespace

int main(int argc, char** argv) {
  const long megabytes = argc > 1 ? std::max(1L, std::atol(argv[1])) : 1024;
  char folderPattern[] = "/tmp/replay_bench.XXXXXX";
  const std::filesystem::path folder = ::mkdtemp(folderPattern);
  const std::string big = (folder / "big.csv").string();
  WriteRecording(big, megabytes);
  Play((std::to_string(megabytes) + " MB of rows").c_str(), big, seconds(5));
  Play("/dev/zero", "/dev/zero", seconds(5));
  const std::string endless = (folder / "endless.csv").string();
  {
    std::ofstream out(endless, std::ios::binary);
    out << record::HeaderLine() << std::string(std::size_t{64} << 20, '7');
  }
  Play("a 64 MB row", endless, seconds(5));
  std::filesystem::remove_all(folder);
  return 0;
}
