// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the whole-program benchmarks share: this process's CPU time, helper
// processes that stop when they go out of scope, vantorel-boxsim in a process of its own with a
// feeder on its console, and the pairing of frames written with values shown.

#include <sys/types.h>
#include <chrono>
#include <string>
#include <vector>

namespace bench {

// This process's user and system time, all threads, in seconds.
double CpuSeconds();

// Starts `args` (a bare name is looked up on PATH) with the given descriptors as its standard input
// and output; -1 is /dev/null. `extraFd`, when given, is handed on as descriptor 3; `env` is the
// environment, this process's own when null. Standard error stays the bench's own, so that a
// failing helper says why. -1 if it failed.
pid_t Spawn(const std::vector<std::string>& args, int in, int out, int extraFd = -1,
            char** env = nullptr);

// A helper process, stopped when it goes out of scope.
class Child {
 public:
  explicit Child(pid_t pid = -1) : pid_(pid) {}
  ~Child() { Stop(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  Child& operator=(Child&& other) noexcept;

  pid_t Pid() const { return pid_; }
  bool Running() const { return pid_ > 0; }
  // Ended by itself already: nothing left to stop.
  bool Ended();
  // Waits for it to end by itself; its exit status, or -1.
  int Wait();
  void Stop();

 private:
  pid_t pid_;
};

// The feeder's flag: a benchmark started with `kFeedFlag FIRST LAST` runs Feed(FIRST, LAST).
inline constexpr char kFeedFlag[] = "--feed";
// Writes "in N VALUE" to standard output (the simulator's console) every 5 ms, well under a
// frame's 19.8 ms, so that every frame finds a value the one before did not carry: N runs over
// the inputs FIRST..LAST (1..8) in turn. Returns when the simulator goes away.
int Feed(int first, int last);

// vantorel-boxsim in a process of its own, so that its CPU time is not counted, its port behind a
// link in a folder of our own, its console on a pipe that a feeder may write to. It never falls
// asleep: a bare poll sends no keep-alive.
class Simulator {
 public:
  Simulator();
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  bool Running() const { return process_.Running(); }
  const std::string& Port() const { return port_; }
  int Console() const { return console_; }

 private:
  std::string folder_;
  std::string port_;
  int console_ = -1;
  Child process_;
};

using Clock = std::chrono::steady_clock;

struct Sample {
  int value;
  Clock::time_point at;
};

// Pairs each value shown with the frame that carried it: both lists are in frame order, and a
// frame the window missed is skipped over on the written side. Milliseconds from write to show.
std::vector<double> LatenciesMs(const std::vector<Sample>& written,
                                const std::vector<Sample>& shown, std::size_t& unmatched);

// `sorted` must not be empty.
double Percentile(const std::vector<double>& sorted, double p);

}  // namespace bench
