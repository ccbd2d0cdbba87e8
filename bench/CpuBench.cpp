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
//   listening   the same program with its automation socket open (--listen), no client
//   subscribers the same with ten clients subscribed to every frame, each a process of its own
//               that reads its lines as they come (target: at most 0.5 % of a core more than
//               listening); the two alternate, three times each, so that drift shows as spread
//   send floor  a process of its own that sends a line as long as a frame event to each of ten
//               readers blocked in read, once per frame time, and does nothing else: what the
//               system itself asks for those writes and the wake-ups of the readers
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
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/AutomationServer.h"
#include "app/Program.h"
#include "automation/Protocol.h"
#include "device/Protocol.h"
#include "window/LogList.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr char kFeedFlag[] = "--feed";
constexpr char kSubscribeFlag[] = "--subscribe";
constexpr char kSendFloorFlag[] = "--send-floor";
constexpr long kFrameNs = 19'791'667;  // 19 bytes of 10 bits at 9600 baud
constexpr int kSubscribers = 10;
constexpr int kSubscriberRounds = 3;
constexpr double kTargetExtraShare = 0.005;
// Well under a frame's 19.8 ms, so that every frame finds a value the one before did not carry.
constexpr long kFeedEveryNs = 5'000'000;
// After Connect and after the feeder starts: the first paint and the first log lines are done.
constexpr auto kSettle = 1s;
constexpr double kTargetRatio = 1.3;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Starts `args` with the given descriptors as its standard input and output; -1 is /dev/null.
// Standard error stays the bench's own, so that a failing helper says why.
pid_t Spawn(const std::vector<std::string>& args, int in, int out) {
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
  std::vector<char*> argv;
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

// A helper process, stopped when it goes out of scope.
class Child {
 public:
  explicit Child(pid_t pid = -1) : pid_(pid) {}
  ~Child() { Stop(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  Child& operator=(Child&& other) noexcept {
    std::swap(pid_, other.pid_);
    return *this;
  }

  bool Running() const { return pid_ > 0; }
  // Ended by itself already: nothing left to stop.
  bool Ended() {
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) != 0) {
      pid_ = -1;
    }
    return pid_ <= 0;
  }
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_;
};

// Writes "in 8 VALUE" to the simulator's console every 5 ms until the simulator goes away.
int Feed() {
  signal(SIGPIPE, SIG_IGN);
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  for (int value = 0;; value = (value + 1) % 1024) {  // the inputs' 10-bit values
    const std::string line = "in 8 " + std::to_string(value) + "\n";
    if (write(STDOUT_FILENO, line.data(), line.size()) < 0) {
      return 0;
    }
    deadline.tv_nsec += kFeedEveryNs;
    if (deadline.tv_nsec >= 1'000'000'000L) {
      deadline.tv_nsec -= 1'000'000'000L;
      ++deadline.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
  }
}

// A client of the automation socket at `path` that subscribes to every frame and reads its lines
// as they come, until the program closes the connection.
int Subscribe(const char* path) {
  const int client = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
  if (connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    std::perror("cpu_bench: subscriber");
    return 1;
  }
  const std::string request = R"({"op":"subscribe","events":["frame"]})"
                              "\n";
  if (write(client, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
    return 1;
  }
  char buffer[4096];
  while (read(client, buffer, sizeof buffer) > 0) {
  }
  return 0;
}

// The send floor: prints its own CPU seconds over `seconds` of sending.
int SendFloor(int seconds) {
  const std::string line = automation::FrameEvent({});
  std::vector<int> readers;
  for (int i = 0; i < kSubscribers; ++i) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
      return 1;
    }
    if (fork() == 0) {
      close(pair[0]);
      char buffer[4096];
      while (read(pair[1], buffer, sizeof buffer) > 0) {
      }
      _exit(0);
    }
    close(pair[1]);
    readers.push_back(pair[0]);
  }
  const double cpu = CpuSeconds();
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  const long frames = seconds * 1'000'000'000L / kFrameNs;
  for (long k = 0; k < frames; ++k) {
    for (const int reader : readers) {
      (void)send(reader, line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    }
    deadline.tv_nsec += kFrameNs;
    if (deadline.tv_nsec >= 1'000'000'000L) {
      deadline.tv_nsec -= 1'000'000'000L;
      ++deadline.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
  }
  std::printf("%f\n", CpuSeconds() - cpu);
  for (const int reader : readers) {
    close(reader);
  }
  while (wait(nullptr) > 0) {
  }
  return 0;
}

// vantorel-boxsim in a process of its own, its port behind a link in a folder of our own, its
// console on a pipe that the feeder may write to. It never falls asleep: the floor sends no
// keep-alive.
class Simulator {
 public:
  Simulator() {
    char folder[] = "/tmp/cpu_bench.XXXXXX";
    if (mkdtemp(folder) == nullptr) {
      return;
    }
    folder_ = folder;
    port_ = folder_ + "/port";
    int console[2];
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
  ~Simulator() {
    process_.Stop();  // removes its link on the way out
    if (console_ >= 0) {
      close(console_);
    }
    if (!folder_.empty()) {
      unlink(port_.c_str());
      rmdir(folder_.c_str());
    }
  }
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

std::optional<double> MeasureSendFloor(int seconds) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    return std::nullopt;
  }
  Child floor(Spawn({"/proc/self/exe", kSendFloorFlag, std::to_string(seconds)}, -1, out[1]));
  close(out[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; floor.Running() && (n = read(out[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  double cpu = 0;
  if (std::sscanf(text.c_str(), "%lf", &cpu) != 1) {
    return std::nullopt;
  }
  return cpu / seconds;
}

void RunEventLoop(std::chrono::milliseconds span) {
  QTimer::singleShot(span, qApp, &QCoreApplication::quit);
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
  if (argc == 2 && std::strcmp(argv[1], kFeedFlag) == 0) {
    return Feed();
  }
  if (argc == 3 && std::strcmp(argv[1], kSubscribeFlag) == 0) {
    return Subscribe(argv[2]);
  }
  if (argc == 3 && std::strcmp(argv[1], kSendFloorFlag) == 0) {
    return SendFloor(std::atoi(argv[2]));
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
  Child feeder(Spawn({"/proc/self/exe", kFeedFlag}, -1, simulator.Console()));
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

  // The socket's folder in a scratch runtime folder of the bench's own.
  char runtime[] = "/tmp/cpu_bench-runtime.XXXXXX";
  if (mkdtemp(runtime) == nullptr) {
    return 1;
  }
  setenv("XDG_RUNTIME_DIR", runtime, 1);
  std::vector<Load> listening;
  std::vector<Load> subscribed;
  {
    app::AutomationServer server(program.Form1);
    if (const std::string why = server.Listen(); !why.empty()) {
      std::fprintf(stderr, "cpu_bench: %s\n", why.c_str());
      return 1;
    }
    const std::string path = server.Where().toStdString();
    for (int round = 0; round < kSubscriberRounds; ++round) {
      listening.push_back(MeasureOwnCpu(seconds, dumpLines));
      std::vector<std::unique_ptr<Child>> subscribers;
      for (int i = 0; i < kSubscribers; ++i) {
        subscribers.push_back(
            std::make_unique<Child>(Spawn({"/proc/self/exe", kSubscribeFlag, path}, -1, -1)));
      }
      subscribed.push_back(MeasureOwnCpu(seconds, dumpLines));
      if (server.Clients() != kSubscribers) {
        std::fprintf(stderr, "cpu_bench: %zu of %d subscribers served\n", server.Clients(),
                     kSubscribers);
        return 1;
      }
    }
  }
  rmdir((std::string(runtime) + "/vantorel-automation").c_str());
  rmdir(runtime);
  const std::optional<double> sendFloor = MeasureSendFloor(seconds);
  if (!sendFloor) {
    std::fprintf(stderr, "cpu_bench: the send floor failed\n");
    return 1;
  }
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
  std::vector<double> extra;
  for (int round = 0; round < kSubscriberRounds; ++round) {
    const auto r = static_cast<std::size_t>(round);
    Report("program listening, no client", listening[r], floorShare);
    Report("program listening, ten subscribers", subscribed[r], floorShare);
    extra.push_back(subscribed[r].cpuShare - listening[r].cpuShare);
  }
  std::sort(extra.begin(), extra.end());
  std::printf(
      "  ten subscribers cost %.2f %% of one core more (median of %d; from %.2f to %.2f; "
      "target at most %.1f %%)\n",
      100 * extra[extra.size() / 2], kSubscriberRounds, 100 * extra.front(), 100 * extra.back(),
      100 * kTargetExtraShare);
  std::printf("  %-40s %5.2f%% of one core, the system's own share of those sends\n",
              "send floor (ten readers, a line a frame)", 100 * *sendFloor);
  Report("program, built-in scenario", scenario, floorShare);
  std::printf("  (target: the program at most %.1f times the floor)\n", kTargetRatio);
  return 0;
}
