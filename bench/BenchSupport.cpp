// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/BenchSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <thread>
#include <utility>

// Starts and ends helper processes, feeds paced input lines and works out CPU time and latencies.
// Simulator starts its process through Spawn and keeps the pid in a Child, which reaps it; the
// constructor returns once the port link exists, the process has ended or five seconds have
// passed. Feed stands apart, writing to its own standard output until a write fails.
extern char** environ;

namespace bench {

using namespace std::chrono_literals;

// User plus system time of all threads of this process; children are not counted.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A negative `in` or `out` means /dev/null, and `extraFd` becomes descriptor 3. `args` must not be
// empty, as its first entry is the program. Returns -1 on failure.
pid_t Spawn(const std::vector<std::string>& args, int in, int out, int extraFd, char** env) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in >= 0) {
    posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  if (out >= 0) {
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  if (extraFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, extraFd, 3);
  }
  std::vector<char*> argv;
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned =
      posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env != nullptr ? env : environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

Child& Child::operator=(Child&& other) noexcept {
  std::swap(pid_, other.pid_);
  return *this;
}

bool Child::Ended() {
  // waitpid gives 0 only while the child runs. Once reaped, its pid may be reused, so it is
  // forgotten.
  if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) != 0) {
    pid_ = -1;
  }
  return pid_ <= 0;
}

int Child::Wait() {
  int status = 0;
  const bool ended = pid_ > 0 && waitpid(pid_, &status, 0) == pid_;
  pid_ = -1;
  return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Child::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

int Feed(int first, int last) {
  constexpr long kFeedEveryNs = 5'000'000;
  signal(SIGPIPE, SIG_IGN);
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  for (long step = 0;; ++step) {
    const int input = first + static_cast<int>(step % (last - first + 1));
    // A triangle wave that moves input n by n at each of its turns, so that no two frames in a
    // row carry the same values.
    const long phase = (step * input) % 2046;
    // Phases 0..1023 rise and 1024..2045 fall: 1023 gives 1023, 1024 gives 1022, 2045 gives 1.
    const long value = phase < 1024 ? phase : 2046 - phase;
    const std::string line = "in " + std::to_string(input) + " " + std::to_string(value) + "\n";
    if (write(STDOUT_FILENO, line.data(), line.size()) < 0) {
      return 0;
    }
    // The deadline is absolute, so time spent writing does not add up to drift.
    deadline.tv_nsec += kFeedEveryNs;
    if (deadline.tv_nsec >= 1'000'000'000L) {
      deadline.tv_nsec -= 1'000'000'000L;
      ++deadline.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
  }
}

Simulator::Simulator() {
  char folder[] = "/tmp/cpu_bench.XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    return;
  }
  folder_ = folder;
  port_ = folder_ + "/port";
  int console[2];
  // Close-on-exec keeps the write end out of the child, which could otherwise never see its input
  // end.
  if (pipe2(console, O_CLOEXEC) != 0) {
    return;
  }
  console_ = console[1];
  process_ =
      Child(Spawn({VANTOREL_BOXSIM, "--no-announce", "--sleep-after", "3600", "--link", port_},
                  console[0], -1));
  close(console[0]);
  struct stat info {};
  for (const auto giveUp = Clock::now() + 5s;
       !process_.Ended() && lstat(port_.c_str(), &info) != 0;) {
    if (Clock::now() > giveUp) {
      process_.Stop();
      break;
    }
    std::this_thread::sleep_for(10ms);
  }
}
Simulator::~Simulator() {
  process_.Stop();  // removes its link on the way out
  if (console_ >= 0) {
    close(console_);
  }
  if (!folder_.empty()) {
    unlink(port_.c_str());
    rmdir(folder_.c_str());
  }
}
std::vector<double> LatenciesMs(const std::vector<Sample>& written,
                                const std::vector<Sample>& shown, std::size_t& unmatched) {
  std::vector<double> latencies;
  std::size_t w = 0;
  unmatched = 0;
  for (const Sample& s : shown) {
    // Searches onward from the last match, so skipped values are passed over: written 5, 7, 9 and
    // shown 5, 9 match at 0 and 2. An unmatched sample leaves `w` in place.
    std::size_t look = w;
    while (look < written.size() && written[look].value != s.value) {
      ++look;
    }
    if (look == written.size()) {
      ++unmatched;
      continue;
    }
    latencies.push_back(std::chrono::duration<double, std::milli>(s.at - written[look].at).count());
    w = look + 1;
  }
  return latencies;
}

// Nearest rank, for a sorted, non-empty list and `p` in 0..1: five samples at 0.95 give 4.3, hence
// index 4.
double Percentile(const std::vector<double>& sorted, double p) {
  const auto index = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[index];
}

}  // namespace bench
